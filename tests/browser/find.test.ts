import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { useDemoEditorEach } from "./harness";

let page: Page;

useDemoEditorEach((p) => (page = p));

const shown = (id: string) => page.evaluate((i) => !document.getElementById(i)!.hidden, id);

async function settings(entry: "find" | "quickentry"): Promise<void> {
  await page.click("#bSettings");
  await page.click(`[data-settings="${entry}"]`);
}

function idOf(text: string): Promise<string> {
  return page.evaluate((t) => Object.values(window.__mm!.currentMap()!.nodes).find((x) => x.text === t)!.id, text);
}

describe("quick entry", () => {
  it("builds a map named by its one top line, opens it in a new tab at its root in map mode, and saves at once", async () => {
    await page.click('#viewSeg [data-view="outline"]');
    await settings("quickentry");
    expect(await page.evaluate(() => [document.activeElement?.id, (document.getElementById("quickEntryText") as HTMLTextAreaElement).value])).toEqual(["quickEntryText", ""]);
    await page.fill("#quickEntryText", "Trip to Lisbon\n  Flights\n\n\tPlaces\n      Alfama");
    const tabsBefore = await page.evaluate(() => window.__mm!.store.openTabs.length);
    await page.click("#qeCreate");
    const made = await page.evaluate(() => {
      const mm = window.__mm!;
      const map = mm.currentMap()!;
      const kids = (id: string) => Object.values(map.nodes).filter((n) => n.parent === id).sort((a, b) => a.order - b.order);
      const tree = (id: string): unknown[] => kids(id).map((n) => [n.text, tree(n.id)]);
      const stored = JSON.parse(localStorage.getItem("orbitnotes.unified.v3") ?? "{}");
      return {
        name: map.name,
        root: map.nodes[map.rootId].text,
        tree: tree(map.rootId),
        view: map.view,
        tabs: mm.store.openTabs.length,
        activeTab: document.querySelector("#tabstrip .tab.active .tab-name")?.textContent,
        selectedIsRoot: mm.selected === map.rootId,
        outline: document.getElementById("canvas")!.classList.contains("outline-on"),
        sheet: !document.getElementById("quickEntryOverlay")!.hidden,
        saved: !!stored.maps?.[map.id],
        toast: document.getElementById("toast")!.textContent,
      };
    });
    expect(made).toEqual({
      name: "Trip to Lisbon",
      root: "Trip to Lisbon",
      tree: [
        ["Flights", []],
        ["Places", [["Alfama", []]]],
      ],
      view: "organic",
      tabs: tabsBefore + 1,
      activeTab: "Trip to Lisbon",
      selectedIsRoot: true,
      outline: false,
      sheet: false,
      saved: true,
      toast: "Map created",
    });
  });

  it("several top lines make a Quick map with them as main branches", async () => {
    await settings("quickentry");
    await page.fill("#quickEntryText", "Alpha\nBeta");
    await page.click("#qeCreate");
    const made = await page.evaluate(() => {
      const map = window.__mm!.currentMap()!;
      return [map.name, Object.values(map.nodes).filter((n) => n.parent === map.rootId).map((n) => n.text)];
    });
    expect(made).toEqual(["Quick map", ["Alpha", "Beta"]]);
  });

  it("an empty field says Nothing to create and keeps the sheet; Cancel and the backdrop close it and drop the text", async () => {
    await settings("quickentry");
    await page.fill("#quickEntryText", "  \n\t\n");
    const maps = await page.evaluate(() => Object.keys(window.__mm!.store.maps).length);
    await page.click("#qeCreate");
    expect(await page.textContent("#toast")).toBe("Nothing to create");
    expect(await shown("quickEntryOverlay")).toBe(true);
    expect(await page.evaluate(() => Object.keys(window.__mm!.store.maps).length)).toBe(maps);

    await page.fill("#quickEntryText", "Draft");
    await page.click("#qeCancel");
    expect(await shown("quickEntryOverlay")).toBe(false);
    expect(await page.evaluate(() => document.activeElement?.id)).toBe("canvas");
    await settings("quickentry");
    expect(await page.inputValue("#quickEntryText")).toBe("");
    await page.click("#quickEntryOverlay h2");
    expect(await shown("quickEntryOverlay")).toBe(true);
    await page.mouse.click(20, 880);
    expect(await shown("quickEntryOverlay")).toBe(false);
  });

  it("while the sheet is open the map keys do nothing, even with the focus off the text field", async () => {
    await settings("quickentry");
    await page.click("#quickEntryOverlay h2");
    expect(await page.evaluate(() => document.activeElement === document.body)).toBe(true);
    const count = () => page.evaluate(() => Object.keys(window.__mm!.currentMap()!.nodes).length);
    const before = await count();
    await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    expect(await count()).toBe(before);
  });
});

describe("find", () => {
  const results = () =>
    page.$$eval("#findResults > *", (els) =>
      els.map((e) => (e.classList.contains("lib-empty") ? e.textContent : [e.querySelector(".map-name")?.textContent, e.querySelector(".map-time")?.textContent])),
    );
  const ring = () => page.evaluate(() => document.querySelectorAll("#nodes .find-ring").length);

  it("lists the first 20 nodes for an empty query, a note match with the start of its note, or No matches.", async () => {
    const note = "Order the matcha set two weeks before we fly out";
    await page.evaluate((n) => {
      const camera = Object.values(window.__mm!.currentMap()!.nodes).find((x) => x.text === "Camera")!;
      camera.note = n;
      window.__mm!.noteNodeWrite(camera.id);
    }, note);
    await settings("find");
    expect(await page.evaluate(() => document.activeElement?.id)).toBe("findInput");
    const all = await results();
    expect(all).toHaveLength(20);
    expect(all[0]).toEqual(["Kyoto in autumn", ""]);
    await page.fill("#findInput", "MATCHA");
    expect(await results()).toEqual([["Camera", note.slice(0, 30)]]);
    expect(await page.evaluate(() => (document.querySelector("#findResults .map-row") as HTMLElement).dataset.find)).toBe(await idOf("Camera"));
    await page.fill("#findInput", "zzz");
    expect(await results()).toEqual(["No matches."]);
  });

  it("a result in a folded branch unfolds it, selects the node and rings it; the sheet stays; Close drops the ring", async () => {
    const places = await idOf("Places");
    await page.evaluate((id) => {
      window.__mm!.currentMap()!.nodes[id].folded = true;
      window.__mm!.noteNodeWrite(id);
      window.__mm!.render();
    }, places);
    const saved = () => page.evaluate(() => localStorage.getItem("orbitnotes.unified.v3"));
    const before = await saved();
    await settings("find");
    await page.fill("#findInput", "torii");
    await page.click("#findResults .map-row");
    const torii = await idOf("Torii gates");
    const after = await page.evaluate(
      ([p, t]) => ({
        folded: window.__mm!.currentMap()!.nodes[p].folded,
        selected: window.__mm!.selected,
        drawn: !!document.querySelector(`#nodes .node[data-id="${t}"]`),
        sheet: !document.getElementById("findOverlay")!.hidden,
      }),
      [places, torii],
    );
    expect(after).toEqual({ folded: false, selected: torii, drawn: true, sheet: true });
    expect(await ring()).toBe(1);
    // The unfolding waits for the next change to be saved.
    expect(await saved()).toBe(before);

    // Enter takes the first result of the current query.
    await page.fill("#findInput", "kaiseki");
    await page.keyboard.press("Enter");
    expect(await page.evaluate(() => window.__mm!.selected)).toBe(await idOf("Kaiseki dinner"));
    expect(await ring()).toBe(1);

    await page.click("#findClose");
    expect(await shown("findOverlay")).toBe(false);
    expect(await ring()).toBe(0);
  });

  it("Escape in the field closes only the find sheet; a press outside the sheet closes it too", async () => {
    const photos = await idOf("Photos");
    await page.evaluate((id) => window.__mm!.setSelected(id), photos);
    await settings("find");
    await page.fill("#findInput", "photos");
    await page.keyboard.press("Enter");
    await page.keyboard.press("Escape");
    expect(await shown("findOverlay")).toBe(false);
    expect(await page.evaluate(() => [window.__mm!.selected, document.activeElement?.id])).toEqual([photos, "canvas"]);
    expect(await ring()).toBe(0);

    await settings("find");
    await page.click("#findOverlay h2");
    expect(await shown("findOverlay")).toBe(true);
    await page.mouse.click(20, 880);
    expect(await shown("findOverlay")).toBe(false);
  });
});
