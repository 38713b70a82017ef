/** Shared set-up of the drawing tests: a page over the built editor, optionally with a stored store. */
import type { Browser, BrowserContext, BrowserContextOptions, Page } from "playwright-core";
import { seedStoreOnce } from "./harness";

export interface OpenOptions {
  /** Text put under the store key before the page first loads. */
  stored?: string;
  /** Query string appended to the address ("?view=outline"). */
  query?: string;
  /**
   * Install Playwright's fake clock before the page loads; "held" leaves it
   * paused, so that no frame has run when the page is handed back.
   */
  fakeClock?: boolean | "held";
  /** Runs in the page before its own scripts. */
  initScript?: () => void;
  context?: BrowserContextOptions;
}

export interface Opened {
  context: BrowserContext;
  page: Page;
  errors: string[];
}

/** Opens the editor in a fresh context and waits for the first fit (or, with a fake clock, for the script and, unless held, 100 ms). */
export async function openEditor(browser: Browser, url: string, opts: OpenOptions = {}): Promise<Opened> {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, ...opts.context });
  if (opts.stored !== undefined) await seedStoreOnce(context, opts.stored);
  if (opts.initScript) await context.addInitScript(opts.initScript);
  if (opts.fakeClock) {
    // Installed and paused: time moves only when a test runs the clock.
    const start = new Date("2026-03-02T10:00:00Z").getTime();
    await context.clock.install({ time: start });
    await context.clock.pauseAt(start + 1000);
  }
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(url + (opts.query ?? ""));
  if (opts.fakeClock === "held") return { context, page, errors };
  if (opts.fakeClock) await page.clock.runFor(100);
  // The start is over once the map was fitted; a page that starts in the outline is not fitted (the
  // map view refresh waits for the map), so there the boot's two frames are enough.
  else
    await page.waitForFunction(
      () =>
        document.getElementById("zoomLabel")?.textContent !== "100%" ||
        !window.__mm?.currentMap() ||
        document.getElementById("canvas")?.classList.contains("outline-on"),
    );
  return { context, page, errors };
}

export type View = "classic" | "organic";

export interface NodeFacts {
  text?: string;
  folded?: boolean;
  shape?: string;
  hint?: Record<string, unknown>;
}

/** Builds a map's tree: `add` puts a node under `parent` (null: the root) and returns its id. */
export type MapBuilder = (add: (parent: string | null, facts?: NodeFacts) => string) => void;

/** A stored store holding one open map in `view`, its nodes put in by `build`. */
export function storeOfMap(view: View, build: MapBuilder): string {
  const stamp = 1766300000000;
  const nodes: Record<string, Record<string, unknown>> = {};
  const childCount = new Map<string | null, number>();
  let next = 0;
  let root = "";
  const add = (parent: string | null, facts: NodeFacts = {}) => {
    const id = "n" + next++;
    const order = childCount.get(parent) ?? 0;
    childCount.set(parent, order + 1);
    nodes[id] = {
      id, text: facts.text ?? "Node " + id.slice(1), note: "", parent, color: null, folded: facts.folded ?? false,
      shape: facts.shape ?? null, viewHints: facts.hint ? { [view]: facts.hint } : {}, created: stamp, modified: stamp, order,
    };
    if (!parent) root = id;
    return id;
  };
  build(add);
  const map = { id: "m1", name: "Map", created: stamp, modified: stamp, rootId: root, nodes, view };
  return JSON.stringify({ version: 1, activeMapId: "m1", openTabs: ["m1"], favorites: [], trash: [], maps: { m1: map } });
}

/** `count` nodes: a root, 8 main branches, then 5 children per node breadth first. */
export const generatedTree = (count: number): MapBuilder => (add) => {
  const queue = [add(null)];
  for (let made = 1; made < count; ) {
    const kids = made === 1 ? 8 : 5;
    const parent = queue.shift() as string;
    for (let i = 0; i < kids && made < count; i++, made++) queue.push(add(parent));
  }
};
