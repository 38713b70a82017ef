import { describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { type ServedPage, useBrowserAndPage } from "./harness";
import { openEditor, storeOfMap } from "./painting_helpers";

let browser: Browser;
let server: ServedPage;

useBrowserAndPage((b, s) => ((browser = b), (server = s)));

/** Ids by text: n0 Plans; n1 Trips (folded) → n2 Lisbon (folded) → n3 Alfama, n4 Belem; n5 Porto; n6 Errands → n7 Milk. */
const STORE = storeOfMap("classic", (add) => {
  const root = add(null, { text: "Plans" });
  const trips = add(root, { text: "Trips", folded: true });
  const lisbon = add(trips, { text: "Lisbon", folded: true });
  add(lisbon, { text: "Alfama" });
  add(lisbon, { text: "Belem" });
  add(trips, { text: "Porto" });
  add(add(root, { text: "Errands" }), { text: "Milk" });
});
const [TRIPS, LISBON, ALFAMA, ERRANDS, MILK] = ["n1", "n2", "n3", "n6", "n7"];

/** The map's undo snapshot text, read whole: what the history must give back. */
const mapText = (page: Page) =>
  page.evaluate(() => {
    const m = window.__mm!.currentMap()!;
    return JSON.stringify({ name: m.name, rootId: m.rootId, nodes: m.nodes });
  });

/** What a person sees of the state the steps touch. */
const seen = (page: Page) =>
  page.evaluate(
    ([trips, lisbon, alfama, errands, milk]) => {
      const nodes = window.__mm!.currentMap()!.nodes;
      return {
        folded: [nodes[trips]!.folded, nodes[lisbon]!.folded],
        texts: [nodes[errands]!.text, nodes[milk]!.text],
        selected: window.__mm!.selected,
        alfamaDrawn: !!document.querySelector(`#nodes .node[data-id="${alfama}"]`),
      };
    },
    [TRIPS, LISBON, ALFAMA, ERRANDS, MILK],
  );

async function select(page: Page, id: string): Promise<void> {
  await page.evaluate((i) => {
    window.__mm!.setSelected(i);
    document.getElementById("canvas")!.focus();
  }, id);
}

async function rename(page: Page, id: string, text: string): Promise<void> {
  await select(page, id);
  await page.keyboard.press("F2");
  await page.fill("#nodeEditor", text);
  await page.keyboard.press("Enter");
}

async function command(page: Page, keys: string): Promise<string | null> {
  await page.evaluate(() => document.getElementById("canvas")!.focus());
  await page.keyboard.press(keys);
  return page.evaluate(() => document.getElementById("toast")!.textContent);
}

/** Every way the editor reaches a node inside a folded branch, opening the branch. */
const REVEALS: [string, (page: Page) => Promise<void>][] = [
  [
    "the arrow keys",
    async (page) => {
      // Right from a folded node with nothing beyond it goes to its first child.
      await select(page, TRIPS);
      await page.keyboard.press("ArrowRight");
      expect(await page.evaluate(() => window.__mm!.selected)).toBe(LISBON);
      await page.keyboard.press("ArrowRight");
    },
  ],
  [
    "a node row of the command palette",
    async (page) => {
      await page.keyboard.press("Control+k");
      await page.fill("#palSearch", "Alfama");
      await page.click(`#palList .pal-row:has-text("Alfama")`);
    },
  ],
  [
    "a find result",
    async (page) => {
      await page.click("#bSettings");
      await page.click('[data-settings="find"]');
      await page.fill("#findInput", "alfama");
      await page.click("#findResults .map-row");
      await page.click("#findClose");
    },
  ],
  [
    "a node row of the library",
    async (page) => {
      // The active map's row stands open already.
      for (const key of [`all:m1:${TRIPS}`, `all:m1:${TRIPS}:${LISBON}`]) await page.click(`[data-tkey="${key}"] [data-twisty]`);
      await page.dblclick(`[data-tkey="all:m1:${TRIPS}:${LISBON}:${ALFAMA}"] .map-name`);
    },
  ],
];

describe("opening a folded branch to reach a node inside it", () => {
  it.each(REVEALS)("by %s is no undo step, and no undo or redo of another step folds the branch again", async (_name, reveal) => {
    const { page, context, errors } = await openEditor(browser, server.url, { stored: STORE, context: { reducedMotion: "reduce" } });
    await rename(page, MILK, "Oat milk");
    await rename(page, ERRANDS, "Chores");
    expect(await command(page, "Control+z")).toBe("Undone");
    // The renamed errands wait on the redo list while the branch opens.
    await reveal(page);
    const opened = { folded: [false, false], selected: ALFAMA, alfamaDrawn: true };
    expect(await seen(page)).toEqual({ ...opened, texts: ["Errands", "Oat milk"] });

    expect(await command(page, "Control+Shift+z")).toBe("Redone");
    expect(await seen(page)).toEqual({ ...opened, texts: ["Chores", "Oat milk"] });
    const top = await mapText(page);
    expect(await command(page, "Control+z")).toBe("Undone");
    expect(await seen(page)).toEqual({ ...opened, texts: ["Errands", "Oat milk"] });
    expect(await command(page, "Control+z")).toBe("Undone");
    expect(await seen(page)).toEqual({ ...opened, texts: ["Errands", "Milk"] });
    expect(await command(page, "Control+z")).toBe("Nothing to undo");
    expect(await seen(page)).toEqual({ ...opened, texts: ["Errands", "Milk"] });

    // Redoing both steps gives back the very map they were undone from.
    expect(await command(page, "Control+Shift+z")).toBe("Redone");
    expect(await command(page, "Control+Shift+z")).toBe("Redone");
    expect(await mapText(page)).toBe(top);
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe("reaching into a folded branch during a drag", () => {
  it("leaves the branch open when the drag is undone", async () => {
    const { page, context, errors } = await openEditor(browser, server.url, { stored: STORE, context: { reducedMotion: "reduce" } });
    await select(page, TRIPS);
    const at = await page.evaluate((id) => {
      const r = document.querySelector(`#nodes .node[data-id="${id}"] .node-hit`)!.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    }, TRIPS);
    const hint = () => page.evaluate((id) => JSON.stringify(window.__mm!.currentMap()!.nodes[id]!.viewHints), TRIPS);
    const placed = await hint();
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await page.mouse.move(at.x + 30, at.y + 40, { steps: 4 });
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    await page.mouse.up();
    expect(await hint()).not.toBe(placed);
    expect(await seen(page)).toMatchObject({ folded: [false, false], selected: ALFAMA });
    expect(await command(page, "Control+z")).toBe("Undone");
    expect(await hint()).toBe(placed);
    expect(await seen(page)).toEqual({ folded: [false, false], texts: ["Errands", "Milk"], selected: ALFAMA, alfamaDrawn: true });
    expect(errors).toEqual([]);
    await context.close();
  });
});
