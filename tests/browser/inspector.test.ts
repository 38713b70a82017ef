import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { useDemoEditorEach } from "./harness";

let page: Page;

useDemoEditorEach((p) => (page = p));

type Hint = { x: number; y: number; side: number; pinned?: boolean; rel?: { x: number; y: number } };
type Node = { id: string; text: string; note: string; color: string | null; shape: string | null; parent: string | null; viewHints: Record<string, Hint> };
type Mm = {
  store: { favorites: string[]; activeMapId: string };
  currentMap(): { id: string; rootId: string; name: string; view: string; nodes: Record<string, Node> };
  selected: string | null;
  setSelected(id: string | null): void;
  undo(): void;
  render(): void;
  noteNodeWrite(id: string): void;
};

function idOf(text: string): Promise<string> {
  return page.evaluate((t) => {
    const mm = (window as unknown as { __mm: Mm }).__mm;
    const n = Object.values(mm.currentMap().nodes).find((x) => x.text === t);
    if (!n) throw new Error("no node " + t);
    return n.id;
  }, text);
}

async function select(text: string | null): Promise<string | null> {
  const id = text === null ? null : await idOf(text);
  await page.evaluate((i) => (window as unknown as { __mm: Mm }).__mm.setSelected(i), id);
  return id;
}

function node(id: string): Promise<Node> {
  return page.evaluate((i) => (window as unknown as { __mm: Mm }).__mm.currentMap().nodes[i], id);
}

function mapName(): Promise<string> {
  return page.evaluate(() => (window as unknown as { __mm: Mm }).__mm.currentMap().name);
}

function text(selector: string): Promise<string | null> {
  return page.evaluate((s) => document.querySelector(s)?.textContent ?? null, selector);
}

/** Undoes once and returns the toast it showed. */
async function undoOnce(): Promise<string | null> {
  await page.evaluate(() => (window as unknown as { __mm: Mm }).__mm.undo());
  return text("#toast");
}

/** Moves the focus to the canvas, as leaving the inspector does. */
function leaveField(): Promise<void> {
  return page.evaluate(() => document.getElementById("canvas")!.focus());
}

async function clickNodeOnCanvas(label: string): Promise<void> {
  const id = await idOf(label);
  const at = await page.evaluate((i) => {
    const g = document.querySelector(`#stage .node[data-id="${i}"]`)!;
    const r = (g.querySelector(".node-hit") ?? g).getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  }, id);
  await page.mouse.click(at.x, at.y);
}

describe("inspector editing: one undo step per visit", () => {
  it("ten letters typed into the note, with a re-render in between, undo as one step", async () => {
    const id = (await select("Fushimi Inari"))!;
    const before = (await node(id)).note;
    await page.click("#inspNote");
    await page.keyboard.press("End");
    await page.keyboard.type("abcde");
    // A re-render while the field has focus keeps the field, its caret and the visit.
    await page.evaluate(() => (window as unknown as { __mm: Mm }).__mm.render());
    expect(await page.evaluate(() => document.activeElement?.id)).toBe("inspNote");
    await page.keyboard.type("fghij");
    expect((await node(id)).note).toBe(before + "abcdefghij");
    await leaveField();
    expect(await undoOnce()).toBe("Undone");
    expect((await node(id)).note).toBe(before);
    expect(await undoOnce()).toBe("Nothing to undo");
  });

  it("a visit that changes nothing records nothing", async () => {
    await select("Food");
    await page.click("#inspTitle");
    await page.click("#inspNote");
    await leaveField();
    expect(await undoOnce()).toBe("Nothing to undo");
  });

  it("clearing the root's title leaves its text empty and names the map Untitled map, everywhere", async () => {
    const map = await page.evaluate(() => (window as unknown as { __mm: Mm }).__mm.currentMap());
    await page.fill("#inspTitle", "");
    expect((await node(map.rootId)).text).toBe("");
    expect(await mapName()).toBe("Untitled map");
    expect(await text("#docTitle")).toBe("Untitled map");
    expect(await text("#tabstrip .tab.active .tab-name")).toBe("Untitled map");
    expect(await page.evaluate(() => document.activeElement?.id)).toBe("inspTitle");
    await leaveField();
    expect(await undoOnce()).toBe("Undone");
    expect(await mapName()).toBe(map.name);
    expect(await page.inputValue("#inspTitle")).toBe(map.name);
  });

  it.each([
    [52, "8 left", true],
    [50, "10 left", true],
    [49, "", false],
  ])("with %i characters in the title the counter reads %j", async (n, counter, warn) => {
    await select("Food");
    await page.fill("#inspTitle", "x".repeat(n));
    expect(await text("#titleCount")).toBe(counter);
    expect(await page.evaluate(() => document.getElementById("titleWrap")!.classList.contains("warn"))).toBe(warn);
  });

  it("the title field holds at most 60 characters, and an untrimmed text is kept as typed", async () => {
    const id = (await select("Food"))!;
    await page.fill("#inspTitle", "");
    await page.keyboard.type(" " + "y".repeat(64));
    expect((await node(id)).text).toBe(" " + "y".repeat(59));
    expect(await text("#titleCount")).toBe("0 left");
  });

  it.each([
    ["typing", "XY", "Nothing to undo"],
    ["not typing", "", "Nothing to undo"],
  ])("selecting another node while the title has focus (%s) commits at most one step", async (_name, typed) => {
    const id = (await select("Places"))!;
    await page.click("#inspTitle");
    await page.keyboard.press("End");
    if (typed) await page.keyboard.type(typed);
    await clickNodeOnCanvas("Food");
    expect(await page.evaluate(() => (window as unknown as { __mm: Mm }).__mm.selected)).toBe(await idOf("Food"));
    expect(await page.inputValue("#inspTitle")).toBe("Food");
    expect((await node(id)).text).toBe("Places" + typed);
    if (typed) {
      expect(await undoOnce()).toBe("Undone");
      expect((await node(id)).text).toBe("Places");
    }
    expect(await undoOnce()).toBe("Nothing to undo");
  });
});

describe("inspector rendering", () => {
  it("the document form: no inherit swatch, the Cover accent caption, counts and drawings", async () => {
    await select(null);
    const doc = await page.evaluate(() => {
      const body = document.getElementById("inspBody")!;
      return {
        heads: Array.from(body.querySelectorAll(".isec-h")).map((h) => h.textContent),
        swatches: body.querySelectorAll("[data-color]").length,
        inherit: body.querySelectorAll('[data-color="inherit"]').length,
        captions: Array.from(body.querySelectorAll(".icap")).map((c) => c.textContent),
        titleLabel: document.getElementById("inspTitle")!.getAttribute("aria-label"),
        noteLabel: document.getElementById("inspNote")!.getAttribute("aria-label"),
        placeholder: document.getElementById("inspNote")!.getAttribute("placeholder"),
        shapesLabel: body.querySelector('[role="radiogroup"] [data-shape]')?.parentElement?.getAttribute("aria-label"),
        shapes: Array.from(body.querySelectorAll("[data-shape]")).map((b) => b.getAttribute("data-shape")),
        details: Array.from(body.querySelectorAll(".irow")).map((r) => [r.children[0].textContent, r.children[1].textContent]),
        drawings: Array.from(body.querySelectorAll("[data-map-view]")).map((b) => [b.getAttribute("title"), b.getAttribute("aria-checked")]),
        modes: Array.from(body.querySelectorAll("[data-insp-view]")).map((b) => b.getAttribute("aria-checked")),
        arrange: body.querySelector('[data-arrange="map"]')?.textContent,
      };
    });
    expect(doc.heads).toEqual(["Document", "Cover accent", "Centre shape", "Note", "Details", "View"]);
    expect(doc.swatches).toBe(16);
    expect(doc.inherit).toBe(0);
    expect(doc.captions).toEqual([
      "23 nodes in this map",
      "Cover accent",
      "Default: pill in Classic, soft shape in Organic",
      "Each view keeps its own positions. Arrange clears pins in this view.",
    ]);
    expect(doc).toMatchObject({ titleLabel: "Map title", noteLabel: "Document note", placeholder: "Add a note…", shapesLabel: "Centre shape" });
    expect(doc.shapes).toEqual(["", "frame", "oval", "rect", "underline", "none"]);
    expect(doc.details.map((d) => d[0])).toEqual(["Nodes", "Created", "Modified", "Pinned in Organic"]);
    expect(doc.details[0][1]).toBe("23");
    expect(doc.details[3][1]).toBe("0");
    expect(doc.drawings).toEqual([
      ["Classic (Ctrl+1)", "false"],
      ["Organic (Ctrl+2)", "true"],
    ]);
    expect(doc.modes).toEqual(["true", "false"]);
    expect(doc.arrange).toBe("Arrange mapShift+Ctrl+L");
  });

  it("the swatch caption names the colour with its tints, idea or ideas", async () => {
    const caption = () => text("#inspBody .iswatches + .icap");
    await select("Food");
    expect(await caption()).toBe("Coral · tints 3 ideas");
    await select("Fushimi Inari");
    expect(await caption()).toBe("Inherited from parent");
    expect(await page.evaluate(() => document.querySelector('#inspBody [data-color="inherit"]')!.classList.contains("on"))).toBe(true);
    await page.click('#inspBody [data-color="#4C5BD4"]');
    const id = await idOf("Fushimi Inari");
    expect((await node(id)).color).toBe("#4C5BD4");
    expect(await caption()).toBe("Indigo · tints 1 idea");
    await page.click('#inspBody [data-color="inherit"]');
    expect((await node(id)).color).toBe(null);
    expect(await undoOnce()).toBe("Undone");
    expect(await caption()).toBe("Indigo · tints 1 idea");
  });

  it("shape choices set and clear the shape; the node form names its parent", async () => {
    const id = (await select("Arashiyama"))!;
    expect(await text("#inspBody .isec .icap")).toBe("Child of Places");
    await page.click('#inspBody [data-shape="oval"]');
    expect((await node(id)).shape).toBe("oval");
    expect(await page.evaluate(() => document.querySelector('#inspBody [data-shape="oval"]')!.getAttribute("aria-checked"))).toBe("true");
    expect(await text("#inspBody .ishapes + .icap")).toBe("Oval in both views");
    await page.click('#inspBody [data-shape=""]');
    expect((await node(id)).shape).toBe(null);
    expect(await text("#inspBody .ishapes + .icap")).toBe("Default: frame in Classic, word on the branch in Organic");
  });

  it("Arrange branch is offered for a leaf only while it is pinned in the drawing shown", async () => {
    const offered = () => page.evaluate(() => !!document.querySelector('#inspBody [data-arrange="branch"]'));
    const position = () => page.evaluate(() => Array.from(document.querySelectorAll("#inspBody .irow")).find((r) => r.children[0].textContent!.startsWith("Position in"))?.children[1].textContent);
    await select("Places");
    expect(await offered()).toBe(true);
    const leaf = (await select("Arashiyama"))!;
    expect(await offered()).toBe(false);
    expect(await position()).toBe("Automatic");
    const pin = (view: string) =>
      page.evaluate(
        ({ i, v }) => {
          const mm = (window as unknown as { __mm: Mm }).__mm;
          const n = mm.currentMap().nodes[i];
          const h = n.viewHints[v] ?? { x: 40, y: 10, side: 1 };
          n.viewHints[v] = { ...h, pinned: true, rel: { x: h.x + 60, y: h.y } };
          mm.noteNodeWrite(i);
          mm.render();
        },
        { i: leaf, v: view },
      );
    await pin("classic");
    expect(await offered()).toBe(false);
    await pin("organic");
    expect(await offered()).toBe(true);
    expect(await position()).toBe("Pinned");
    await page.click('#inspBody [data-arrange="branch"]');
    expect((await node(leaf)).viewHints.organic?.pinned).toBeUndefined();
    expect(await offered()).toBe(false);
  });

  it("the favourite switch changes the favourites and the library at once, and is not undoable", async () => {
    const mapId = await page.evaluate(() => (window as unknown as { __mm: Mm }).__mm.currentMap().id);
    const favs = () => page.evaluate(() => [...(window as unknown as { __mm: Mm }).__mm.store.favorites]);
    const inLibrary = () => page.evaluate((i) => !!document.querySelector(`#libScroll [data-tkey="fav:${i}"]`), mapId);
    const before = await favs();
    expect(before).not.toContain(mapId);
    await page.click("#inspBody [data-favorite]");
    expect(await favs()).toEqual([...before, mapId]);
    expect(await inLibrary()).toBe(true);
    const saved = () => page.evaluate(() => JSON.parse(localStorage.getItem("orbitnotes.unified.v3")!).favorites as string[]);
    // Saved after the quiet period.
    await expect.poll(saved).toContain(mapId);
    expect(await page.evaluate(() => document.querySelector("#inspBody [data-favorite]")!.getAttribute("aria-checked"))).toBe("true");
    expect(await undoOnce()).toBe("Nothing to undo");
    expect(await favs()).toEqual([...before, mapId]);
    await page.click("#inspBody [data-favorite]");
    expect(await favs()).toEqual(before);
    expect(await inLibrary()).toBe(false);
    await expect.poll(saved).not.toContain(mapId);
  });

  it("the view buttons switch the canvas mode and the drawing", async () => {
    await page.click('#inspBody [data-map-view="classic"]');
    await page.waitForFunction(() => (window as unknown as { __mm: Mm }).__mm.currentMap().view === "classic");
    await page.waitForFunction(() => document.querySelector('#inspBody [data-map-view="classic"]')?.getAttribute("aria-checked") === "true");
    expect(await text("#inspBody .irow:last-child .irow-l")).toBe("Pinned in Classic");
    await page.click('#inspBody [data-insp-view="outline"]');
    expect(await page.evaluate(() => document.getElementById("canvas")!.classList.contains("outline-on"))).toBe(true);
    expect(await page.evaluate(() => document.querySelector('#inspBody [data-insp-view="outline"]')!.getAttribute("aria-checked"))).toBe("true");
    await select("Food");
    await page.click('#inspBody [data-insp-view="map"]');
    expect(await page.evaluate(() => document.getElementById("canvas")!.classList.contains("outline-on"))).toBe(false);
  });

  it("user texts go in as text", async () => {
    const hostile = '<img src=x onerror="window.__hit=1"><b>b</b>';
    const id = (await select("Places"))!;
    await page.fill("#inspTitle", hostile);
    await select("Arashiyama");
    expect(await text("#inspBody .isec .icap")).toBe("Child of " + hostile);
    await page.evaluate((i) => (window as unknown as { __mm: Mm }).__mm.setSelected(i), id);
    await page.fill("#inspNote", hostile);
    await page.evaluate(() => (window as unknown as { __mm: Mm }).__mm.render());
    expect((await node(id)).note).toBe(hostile);
    expect(await page.inputValue("#inspNote")).toBe(hostile);
    expect(await page.evaluate(() => document.querySelectorAll("#inspBody img, #inspBody b").length)).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { __hit?: number }).__hit)).toBeUndefined();
  });

  it("the Help tab lists the keys, each in its own key cap, and the mouse gestures", async () => {
    await page.click('#inspSeg [data-mode="help"]');
    const help = await page.evaluate(() => {
      const body = document.getElementById("inspBody")!;
      return {
        tabs: Array.from(document.querySelectorAll("#inspSeg [data-mode]")).map((b) => [b.getAttribute("data-mode"), b.getAttribute("aria-selected"), b.classList.contains("on")]),
        heads: Array.from(body.querySelectorAll(".isec-h")).map((h) => h.textContent),
        rows: Array.from(body.querySelectorAll(".help-row")).map((r) => [Array.from(r.querySelectorAll("kbd")).map((k) => k.textContent), r.querySelector(".help-label")!.textContent]),
        note: body.querySelector(".help-note")!.textContent,
        noteKeys: Array.from(body.querySelectorAll(".help-note kbd")).map((k) => k.textContent),
      };
    });
    expect(help.tabs).toEqual([
      ["props", "false", false],
      ["help", "true", true],
    ]);
    expect(help.heads).toEqual(["Keyboard", "Mouse"]);
    expect(help.rows).toHaveLength(21);
    expect(help.rows).toContainEqual([["↑", "↓", "←", "→"], "Move through the map"]);
    expect(help.rows).toContainEqual([["Ctrl", "Alt", "L"], "Arrange branch"]);
    expect(help.rows).toContainEqual([["Ctrl", "\\"], "Focus mode"]);
    expect(help.rows[13]).toEqual([["Hover node"], "Node actions"]);
    expect(help.rows[20]).toEqual([["Drag canvas"], "Pan the canvas"]);
    expect(help.note).toBe("Shortcuts work whenever the map has focus. Press Ctrl+K to search commands, nodes and maps.");
    expect(help.noteKeys).toEqual(["Ctrl+K"]);
    // The tab stays when the selection changes, and the Properties tab comes back on a click.
    await select("Food");
    expect(await page.evaluate(() => document.querySelectorAll("#inspBody .help-row").length)).toBe(21);
    await page.click('#inspSeg [data-mode="props"]');
    expect(await page.inputValue("#inspTitle")).toBe("Food");
  });

  it("without a map the body says No map open", async () => {
    await page.evaluate(() => {
      const mm = (window as unknown as { __mm: Mm }).__mm;
      mm.store.activeMapId = "";
      mm.render();
    });
    expect(await page.evaluate(() => Array.from(document.querySelectorAll("#inspBody .isec-h")).map((h) => h.textContent))).toEqual(["No map open"]);
    expect(await page.evaluate(() => document.querySelectorAll("#inspBody input, #inspBody textarea, #inspBody button").length)).toBe(0);
  });
});
