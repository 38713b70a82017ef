import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { type ServedPage, useBrowserAndPage } from "./harness";

let browser: Browser;
let server: ServedPage;
let context: BrowserContext;
let page: Page;

useBrowserAndPage((b, s) => ((browser = b), (server = s)));

async function start(width = 1440): Promise<void> {
  context = await browser.newContext({ viewport: { width, height: 900 }, reducedMotion: "reduce" });
  page = await context.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => document.querySelectorAll("#stage .node").length === 23);
  // The first-run tip would overwrite the toasts the tests read: let it show first.
  await page.waitForFunction(() => document.getElementById("toast")?.textContent?.startsWith("Tip:"));
}

beforeEach(async () => {
  await start();
});
afterEach(async () => {
  await context?.close();
});

/** The id of the active map's node with `text`. */
function idOf(text: string): Promise<string> {
  return page.evaluate((t) => {
    const n = Object.values(window.__mm!.currentMap()!.nodes).find((x) => x.text === t);
    if (!n) throw new Error("no node " + t);
    return n.id;
  }, text);
}

const paletteOpen = () => page.evaluate(() => !document.getElementById("paletteOverlay")!.hidden);

async function openPalette(): Promise<void> {
  await page.click("#bPalette");
  await expect.poll(paletteOpen).toBe(true);
}

/** The list as lines: "# Title" for a section head, the row's label otherwise. */
const listLines = () =>
  page.$$eval("#palList > *", (els) => els.map((e) => (e.classList.contains("pal-sec") ? "# " + e.textContent : (e.querySelector(".pal-label")?.textContent ?? e.textContent))));

/** The sections as [title, row count]. */
async function sections(): Promise<[string, number][]> {
  const out: [string, number][] = [];
  for (const line of await listLines()) {
    if (line!.startsWith("# ")) out.push([line!.slice(2), 0]);
    else out[out.length - 1][1]++;
  }
  return out;
}

const highlighted = () =>
  page.$$eval("#palList .pal-row", (rows) => rows.map((r, i) => (r.classList.contains("sel") && r.getAttribute("aria-selected") === "true" ? i : -1)).filter((i) => i >= 0));

async function search(text: string): Promise<void> {
  await page.fill("#palSearch", text);
}

describe("command palette lists", () => {
  it("an empty query lists the 17 actions, the first 10 nodes and the 4 maps, highlighted on the first row", async () => {
    await openPalette();
    expect(await page.evaluate(() => document.activeElement?.id)).toBe("palSearch");
    expect(await sections()).toEqual([
      ["Actions", 17],
      ["Go to node", 10],
      ["Maps", 4],
    ]);
    expect(await highlighted()).toEqual([0]);
    const rows = await page.$$eval("#palList .pal-row", (els) =>
      els.map((e) => ({
        role: e.getAttribute("role"),
        index: e.getAttribute("data-index"),
        dot: !!e.querySelector(".pdot"),
        icon: e.querySelector("use")?.getAttribute("href") ?? null,
        sub: e.querySelector(".pal-sub")?.textContent ?? null,
        keys: Array.from(e.querySelectorAll(".pal-keys kbd")).map((k) => k.textContent),
      })),
    );
    expect(rows.map((r) => r.index)).toEqual(rows.map((_, i) => String(i)));
    expect(rows.every((r) => r.role === "option")).toBe(true);
    expect(rows[0]).toMatchObject({ dot: false, icon: "#i-child", keys: ["Tab"] });
    expect(rows[8]).toMatchObject({ icon: "#i-arrange", keys: ["Shift", "Ctrl", "L"] });
    expect(rows[11]).toMatchObject({ icon: "#i-inspector", keys: [] });
    // Node rows: a dot and the parent's text ("Root" for the root); map rows: a dot and a date.
    expect(rows[17]).toMatchObject({ dot: true, icon: null, sub: "Root" });
    expect(rows[18]).toMatchObject({ dot: true, sub: "Kyoto in autumn" });
    expect(rows[27]).toMatchObject({ dot: true, sub: "Today" });
    const lines = await listLines();
    expect(lines.slice(-4)).toEqual(["Kyoto in autumn", "Launch plan", "Reading list", "Home renovation"]);
  });

  it('"fold" finds Toggle fold and every node whose text or note holds it, in any case', async () => {
    await page.evaluate(() => {
      const nodes = Object.values(window.__mm!.currentMap()!.nodes);
      nodes.find((n) => n.text === "Layers")!.text = "Folding jacket";
      nodes.find((n) => n.text === "Camera")!.note = "Bring the tripod, it unFOLDs";
    });
    await openPalette();
    await search("FoLd");
    expect(await listLines()).toEqual(["# Actions", "Toggle fold", "# Nodes", "Folding jacket", "Camera"]);
  });

  it("a query that matches nothing offers one Create row; running it adds the node as typed and opens its editor", async () => {
    const photos = await idOf("Photos");
    await page.evaluate((id) => window.__mm!.setSelected(id), photos);
    await openPalette();
    await search("  Zebra Crossing ");
    expect(await listLines()).toEqual(["# Create", "Create “Zebra Crossing”"]);
    expect(await page.textContent("#palList .pal-sub")).toBe("as a child of Photos");
    await page.keyboard.press("Enter");
    expect(await paletteOpen()).toBe(false);
    await page.waitForSelector(".node-editor");
    const added = await page.evaluate(() => {
      const map = window.__mm!.currentMap()!;
      const n = map.nodes[window.__mm!.selected!];
      return { text: n.text, parent: map.nodes[n.parent!].text, editor: (document.querySelector(".node-editor") as HTMLInputElement).value };
    });
    expect(added).toEqual({ text: "Zebra Crossing", parent: "Photos", editor: "Zebra Crossing" });
  });

  it("a query that matches only actions offers Create after them", async () => {
    await openPalette();
    await search("view");
    expect(await listLines()).toEqual(["# Actions", "Classic view", "Organic view", "Outline view", "Map view", "# Create", "Create “view”"]);
  });

  it("typing puts the highlight back on the first row; the arrows stop at either end", async () => {
    await openPalette();
    await search("inspector");
    expect(await listLines()).toEqual(["# Actions", "Toggle inspector", "# Create", "Create “inspector”"]);
    for (let i = 0; i < 4; i++) await page.keyboard.press("ArrowDown");
    expect(await highlighted()).toEqual([1]);
    for (let i = 0; i < 3; i++) await page.keyboard.press("ArrowUp");
    expect(await highlighted()).toEqual([0]);
    await search("");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    expect(await highlighted()).toEqual([2]);
    await page.keyboard.type("a");
    expect(await highlighted()).toEqual([0]);
    // The field keeps its text and the focus: the arrows never move the map selection.
    expect(await page.evaluate(() => [document.activeElement?.id, (document.getElementById("palSearch") as HTMLInputElement).value])).toEqual(["palSearch", "a"]);
  });

  it("no rows at all says so, and Enter then does nothing", async () => {
    await page.evaluate(() => {
      // No open map: the node and create rows need one.
      const s = window.__mm!.store as unknown as { activeMapId: string };
      s.activeMapId = "";
      window.__mm!.render();
    });
    await openPalette();
    await search("qqqq");
    expect(await page.$$eval("#palList > *", (els) => els.map((e) => [e.className, e.textContent]))).toEqual([["pal-empty", "No commands found."]]);
    await page.keyboard.press("Enter");
    expect(await paletteOpen()).toBe(true);
  });

  it("a map in Trash is never listed", async () => {
    await page.evaluate(() => {
      const s = window.__mm!.store;
      const id = Object.keys(s.maps).find((k) => s.maps[k].name === "Home renovation")!;
      s.trash.push(id);
    });
    await openPalette();
    expect((await listLines()).slice(-3)).toEqual(["Kyoto in autumn", "Launch plan", "Reading list"]);
    await search("renovation");
    expect(await listLines()).toEqual(["# Create", "Create “renovation”"]);
  });
});

describe("closing the palette", () => {
  it("Escape in the search field closes only the palette", async () => {
    const photos = await idOf("Photos");
    await page.evaluate((id) => {
      window.__mm!.setSelected(id);
      window.__mm!.setFocusMode(true);
      window.__mm!.openPalette();
    }, photos);
    await expect.poll(paletteOpen).toBe(true);
    await search("kyo");
    await page.keyboard.press("Escape");
    const after = await page.evaluate(() => ({
      open: !document.getElementById("paletteOverlay")!.hidden,
      field: (document.getElementById("palSearch") as HTMLInputElement).value,
      rows: document.querySelectorAll("#palList > *").length,
      focus: document.getElementById("win")!.classList.contains("focus"),
      selected: window.__mm!.selected,
      active: document.activeElement?.id,
    }));
    expect(after).toEqual({ open: false, field: "", rows: 0, focus: true, selected: photos, active: "canvas" });
  });

  it("a press on the backdrop closes it, a press on the palette does not", async () => {
    await openPalette();
    await page.click("#paletteOverlay .pal-foot");
    expect(await paletteOpen()).toBe(true);
    await page.mouse.click(20, 880);
    expect(await paletteOpen()).toBe(false);
  });
});

describe("running palette rows", () => {
  it("a node row selects the node, opening its folded branch; a map row opens the map", async () => {
    const places = await idOf("Places");
    await page.evaluate((id) => {
      window.__mm!.currentMap()!.nodes[id].folded = true;
      window.__mm!.noteNodeWrite(id);
      window.__mm!.render();
    }, places);
    await openPalette();
    await search("torii");
    await page.click("#palList .pal-row");
    const picked = await page.evaluate(() => {
      const map = window.__mm!.currentMap()!;
      return { selected: map.nodes[window.__mm!.selected!].text, visible: window.__mm!.visibleIds().has(window.__mm!.selected!) };
    });
    expect(picked).toEqual({ selected: "Torii gates", visible: true });
    expect(await paletteOpen()).toBe(false);

    await openPalette();
    await search("home");
    expect(await listLines()).toEqual(["# Maps", "Home renovation"]);
    await page.keyboard.press("Enter");
    await expect.poll(() => page.textContent("#tabstrip .tab.active .tab-name")).toBe("Home renovation");
  });

  it("actions act on the primary, falling back to the root", async () => {
    const run = async (query: string) => {
      await openPalette();
      await search(query);
      await page.keyboard.press("Enter");
    };
    // No selection: a new child goes under the root and its editor opens.
    await page.evaluate(() => window.__mm!.setSelected(null));
    await run("new child");
    await page.waitForSelector(".node-editor");
    expect(await page.evaluate(() => window.__mm!.currentMap()!.nodes[window.__mm!.selected!].parent)).toBe(await page.evaluate(() => window.__mm!.currentMap()!.rootId));
    await page.keyboard.press("Escape");

    await page.evaluate(() => window.__mm!.setSelected(null));
    await run("delete node");
    await expect.poll(() => page.textContent("#toast")).toBe("The root node cannot be deleted");

    const food = await idOf("Food");
    await page.evaluate((id) => window.__mm!.setSelected(id), food);
    await run("toggle fold");
    expect(await page.evaluate((id) => window.__mm!.currentMap()!.nodes[id].folded, food)).toBe(true);

    await run("outline view");
    expect(await page.evaluate(() => document.getElementById("canvas")!.classList.contains("outline-on"))).toBe(true);
    await run("map view");
    expect(await page.evaluate(() => document.getElementById("canvas")!.classList.contains("outline-on"))).toBe(false);

    await run("classic");
    await expect.poll(() => page.evaluate(() => window.__mm!.currentMap()!.view)).toBe("classic");

    await run("quick entry");
    expect(await page.evaluate(() => [!document.getElementById("quickEntryOverlay")!.hidden, document.activeElement?.id])).toEqual([true, "quickEntryText"]);
  });

  it("the inspector action shows and hides the inspector", async () => {
    const shown = () => page.evaluate(() => !document.getElementById("win")!.classList.contains("insp-closed"));
    const before = await shown();
    await openPalette();
    await search("inspector");
    await page.keyboard.press("Enter");
    await expect.poll(shown).toBe(!before);
  });
});

describe("the library action's label", () => {
  it("reads Show library after the library was hidden on a wide window", async () => {
    await openPalette();
    await search("library");
    expect(await listLines()).toEqual(["# Actions", "Hide library", "# Create", "Create “library”"]);
    await page.keyboard.press("Enter");
    expect(await page.evaluate(() => document.getElementById("win")!.classList.contains("lib-closed"))).toBe(true);
    await openPalette();
    await search("library");
    expect((await listLines())[1]).toBe("Show library");
  });

  it("reads Show library on a narrow window while the library overlay is closed, Hide library while it is open", async () => {
    await context.close();
    await start(800);
    await openPalette();
    await search("library");
    expect((await listLines())[1]).toBe("Show library");
    await page.keyboard.press("Enter");
    expect(await page.evaluate(() => document.getElementById("win")!.classList.contains("lib-open"))).toBe(true);
    await page.evaluate(() => window.__mm!.openPalette());
    await search("library");
    expect((await listLines())[1]).toBe("Hide library");
  });
});
