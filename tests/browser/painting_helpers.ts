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
