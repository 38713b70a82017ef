import { describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { type ServedPage, useBrowserAndPage } from "./harness";
import { openEditor, type View } from "./painting_helpers";

let browser: Browser;
let server: ServedPage;

useBrowserAndPage((b, s) => ((browser = b), (server = s)));

/** A generated map of `count` nodes in `view`: colours, a pinned branch, a folded node with children, a bent branch. */
function library(count: number, view: View): string {
  const stamp = 1772400000000;
  const nodes: Record<string, Record<string, unknown>> = {};
  const node = (id: string, parent: string | null, order: number, extra: Record<string, unknown> = {}) =>
    (nodes[id] = { id, text: "Node " + id, note: "", parent, color: null, folded: false, shape: null, viewHints: {}, created: stamp, modified: stamp, order, ...extra });
  node("n0", null, 0, { text: "Root" });
  for (let i = 1; i < count; i++) node("n" + i, i <= 6 ? "n0" : "n" + Math.ceil((i - 6) / 3), i, i === 2 ? { color: "#9B59B6" } : {});
  nodes.n3.viewHints = { classic: { x: 300, y: 200, side: 1, pinned: true, rel: { x: 300, y: 200 } }, organic: { x: 260, y: -180, side: 1, bend: 24 } };
  nodes.n5.folded = true;
  const map = { id: "m", name: "Generated", created: stamp, modified: stamp, rootId: "n0", nodes, view };
  return JSON.stringify({ version: 1, activeMapId: "m", openTabs: ["m"], favorites: [], trash: [], maps: { m: map } });
}

/** The map's undo snapshot text, read whole: exactly what the history must give back. */
const mapText = (page: Page) =>
  page.evaluate(() => {
    const m = window.__mm!.currentMap()!;
    return JSON.stringify({ name: m.name, rootId: m.rootId, nodes: m.nodes });
  });

/** A seeded random number source in [0, 1). */
function seeded(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

type Step = (page: Page, rnd: () => number) => Promise<void>;

/** A press, a move of `dx` and a release on the selected node's group: a drag of it. */
async function dragSelected(page: Page, dx: number, dy: number): Promise<void> {
  const box = await page.evaluate(() => {
    const g = document.querySelector(`#stage .node[data-id="${window.__mm!.selected}"]`);
    const r = g?.getBoundingClientRect();
    return r && r.width > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;
  });
  if (!box) return;
  await page.mouse.move(box.x, box.y);
  await page.mouse.down();
  for (let i = 1; i <= 4; i++) {
    await page.mouse.move(box.x + (dx * i) / 4, box.y + (dy * i) / 4);
    await page.clock.runFor(20);
  }
  await page.mouse.up();
}

/**
 * Selects a node drawn now, picked at random. (The arrow keys may select a node of a folded
 * branch, which unfolds its parents without an undo step and in the snapshots from before as
 * well, so the states this run expects back would change: `reveal_undo.test.ts` covers that.)
 */
const selectShown: Step = async (page, rnd) => {
  await page.evaluate((r) => {
    const shown = [...window.__mm!.visibleIds()];
    window.__mm!.setSelected(shown[Math.floor(r * shown.length)]!);
    document.getElementById("canvas")!.focus();
  }, rnd());
};

const keys =
  (...pressed: string[]): Step =>
  async (page) => {
    for (const key of pressed) {
      await page.keyboard.press(key);
      await page.clock.runFor(30);
    }
  };

/**
 * Every edit a person makes from the keyboard and the pointer, and moves of the selection
 * between them, each with the undo steps it records when it changes the map (naming a new
 * node is a step of its own; a move of the selection changes nothing).
 */
const STEPS: [string, Step, number][] = [
  ["add a child", keys("Tab", "Escape"), 1],
  ["add a child and name it", keys("Tab", "Z", "e", "d", "Enter"), 2],
  ["add a sibling", keys("Enter", "Escape"), 1],
  ["add a sibling in front", keys("Shift+Enter", "Escape"), 1],
  ["rename", keys("F2", "Q", "Enter"), 1],
  ["fold or unfold", keys(" "), 1],
  ["cycle the colour", keys("Control+Alt+c"), 1],
  [
    "delete",
    async (page, rnd) => {
      await keys("Delete")(page, rnd);
      // A branch with children asks first; a leaf goes at once.
      if (await page.evaluate(() => !document.getElementById("confirmOverlay")!.hidden)) await keys("Enter")(page, rnd);
    },
    1,
  ],
  ["drag", (page, rnd) => dragSelected(page, Math.round((rnd() - 0.5) * 400), Math.round((rnd() - 0.5) * 300)), 1],
  ["select another node", selectShown, 0],
  ["select another node", selectShown, 0],
  ["select the parent", keys("ArrowLeft"), 0],
];

describe("undo and redo after every edit", () => {
  it.each<[View, number]>([
    ["classic", 7],
    ["organic", 11],
  ])("give back exactly the whole map before and after it, over a seeded run of edits in %s", async (view, seed) => {
    const { page, context, errors } = await openEditor(browser, server.url, { stored: library(90, view), fakeClock: true });
    await page.clock.runFor(1500);
    await page.evaluate(() => {
      window.__mm!.setSelected("n2");
      document.getElementById("canvas")!.focus();
    });
    const rnd = seeded(seed);
    // What each undo from the end must give back, the last one last.
    const undone: string[] = [];
    for (let i = 0; i < 70; i++) {
      const [name, step, records] = STEPS[Math.floor(rnd() * STEPS.length)]!;
      const before = await mapText(page);
      await step(page, rnd);
      // The glides end and the delayed save runs.
      await page.clock.runFor(800);
      const after = await mapText(page);
      if (after === before) continue;
      expect(records, `step ${i}: ${name} changed the map`).toBeGreaterThan(0);
      // The states between the steps the edit recorded, the last one first.
      const between: string[] = [];
      for (let k = 0; k < records; k++) {
        await keys("Control+z")(page, rnd);
        await page.clock.runFor(800);
        between.push(await mapText(page));
      }
      expect(between.pop(), `undo of step ${i}: ${name}`).toBe(before);
      for (let k = 0; k < records; k++) {
        await keys("Control+Shift+z")(page, rnd);
        await page.clock.runFor(800);
      }
      expect(await mapText(page), `redo of step ${i}: ${name}`).toBe(after);
      await page.evaluate(() => document.getElementById("canvas")!.focus());
      undone.push(before, ...between.reverse());
    }
    expect(undone.length).toBeGreaterThan(15);
    // Then all the way back: every state the edits started from, in turn.
    while (undone.length) {
      await keys("Control+z")(page, rnd);
      await page.clock.runFor(800);
      expect(await mapText(page), `undo back over ${undone.length} steps`).toBe(undone.pop());
    }
    expect(errors).toEqual([]);
    await context.close();
    // A run of some 70 edits, each with its undo and redo and the glides between them played
    // out on the fake clock: about 30 s alone, and twice that while other suites share the
    // machine, so it gets more time than a plain browser test.
  }, 150_000);
});
