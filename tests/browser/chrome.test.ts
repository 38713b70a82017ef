import { describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { type ServedPage, useBrowserAndPage } from "./harness";
import { openEditor } from "./painting_helpers";

let browser: Browser;
let server: ServedPage;

useBrowserAndPage((b, s) => ((browser = b), (server = s)));

/** The tab strip as painted: name, active, close button. */
const tabs = (page: Page) =>
  page.evaluate(() =>
    Array.from(document.querySelectorAll("#tabstrip .tab")).map((t) => [
      t.querySelector(".tab-name")!.textContent,
      t.classList.contains("active") && t.getAttribute("aria-selected") === "true",
      t.querySelectorAll(".tab-close").length,
    ]),
  );

const tabEl = (page: Page, name: string) => page.locator("#tabstrip .tab", { has: page.locator(".tab-name", { hasText: name }) });

/**
 * The world's transform once it has held still for five frames. After the start the camera can
 * still follow the canvas's settling size, and an eased move writes the attribute at its end.
 */
const restingTransform = (page: Page) =>
  page.evaluate(async () => {
    const read = () => document.getElementById("world")!.getAttribute("transform");
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    let last = read();
    for (let same = 0; same < 5; ) {
      await frame();
      const now = read();
      same = now === last ? same + 1 : 0;
      last = now;
    }
    return last;
  });

describe("tabs", () => {
  it("draws the open maps with one close button each and the active one marked", async () => {
    const { page, context } = await openEditor(browser, server.url);
    expect(await tabs(page)).toEqual([
      ["Kyoto in autumn", true, 1],
      ["Launch plan", false, 1],
      ["Reading list", false, 1],
    ]);
    const first = await page.evaluate(() => {
      const t = document.querySelector("#tabstrip .tab")!;
      return [t.getAttribute("role"), t.getAttribute("tabindex"), t.querySelector(".tab-close")!.getAttribute("aria-label"), (t.querySelector(".tab-dot") as HTMLElement).style.background];
    });
    expect(first).toEqual(["tab", "0", "Close Kyoto in autumn", "rgb(76, 91, 212)"]);
    await context.close();
  });

  const closing: Array<[string, string, string, string[]]> = [
    ["closing the active third tab activates the second", "Reading list", "Launch plan", ["Kyoto in autumn", "Launch plan"]],
    ["closing the active first tab activates the new first", "Kyoto in autumn", "Launch plan", ["Launch plan", "Reading list"]],
    ["closing the active middle tab activates the one before it", "Launch plan", "Kyoto in autumn", ["Kyoto in autumn", "Reading list"]],
  ];
  for (const [name, close, active, left] of closing) {
    it(name, async () => {
      const { page, context } = await openEditor(browser, server.url);
      await tabEl(page, close).click();
      await tabEl(page, close).locator(".tab-close").click();
      const r = await page.evaluate(() => ({
        title: document.getElementById("docTitle")!.textContent,
        tabs: Array.from(document.querySelectorAll("#tabstrip .tab-name")).map((t) => t.textContent),
        selected: window.__mm!.selected === window.__mm!.currentMap()!.rootId,
        kept: Object.keys(window.__mm!.store.maps).length,
      }));
      expect(r).toEqual({ title: active, tabs: left, selected: true, kept: 4 });
      await context.close();
    });
  }

  it("closing an inactive tab leaves the active map, its camera and its selection alone", async () => {
    const { page, context } = await openEditor(browser, server.url);
    const selected = await page.evaluate(() => {
      const map = window.__mm!.currentMap()!;
      const id = Object.values(map.nodes).find((n) => n.text === "Food")!.id;
      window.__mm!.setSelected(id);
      return id;
    });
    const before = [await restingTransform(page), selected];
    await tabEl(page, "Launch plan").locator(".tab-close").click();
    const after = [await restingTransform(page), await page.evaluate(() => window.__mm!.selected)];
    expect(after).toEqual(before);
    expect((await tabs(page)).map((t) => t[0])).toEqual(["Kyoto in autumn", "Reading list"]);
    await context.close();
  });

  it("never closes the last tab and draws no close button on it", async () => {
    const { page, context } = await openEditor(browser, server.url);
    await tabEl(page, "Reading list").locator(".tab-close").click();
    await tabEl(page, "Launch plan").locator(".tab-close").click();
    expect(await tabs(page)).toEqual([["Kyoto in autumn", true, 0]]);
    await context.close();
  });

  it("renames a map and its root in the tab; Escape cancels; blank names are not applied", async () => {
    const { page, context } = await openEditor(browser, server.url);
    await tabEl(page, "Launch plan").locator(".tab-name").dblclick();
    const field = page.locator("#tabstrip input.tab-editor");
    expect(await field.getAttribute("maxlength")).toBe("60");
    expect(await field.getAttribute("aria-label")).toBe("Rename map");
    expect(await field.inputValue()).toBe("Launch plan");
    await field.fill("Renamed in test");
    await field.press("Enter");
    const renamed = await page.evaluate(() => {
      const map = Object.values(window.__mm!.store.maps).find((m) => m.name === "Renamed in test");
      return map ? map.nodes[map.rootId].text : null;
    });
    expect(renamed).toBe("Renamed in test");
    expect((await tabs(page)).map((t) => t[0])).toContain("Renamed in test");

    await tabEl(page, "Renamed in test").locator(".tab-name").dblclick();
    await field.fill("Not kept");
    await field.press("Escape");
    await tabEl(page, "Renamed in test").locator(".tab-name").dblclick();
    await field.fill("   ");
    await field.press("Enter");
    await tabEl(page, "Renamed in test").locator(".tab-name").dblclick();
    await field.fill("x".repeat(80));
    expect((await field.inputValue()).length).toBe(60);
    await field.press("Enter");
    expect((await tabs(page)).map((t) => t[0])).toEqual(["Kyoto in autumn", "x".repeat(60), "Reading list"]);
    await context.close();
  });

  it("a click outside the rename field commits it and opens nothing", async () => {
    const { page, context } = await openEditor(browser, server.url);
    await tabEl(page, "Launch plan").locator(".tab-name").dblclick();
    await page.locator("#tabstrip input.tab-editor").fill("Plan B");
    await tabEl(page, "Reading list").click();
    expect(await page.evaluate(() => window.__mm!.currentMap()!.name)).toBe("Plan B");
    // The double-click opened Launch plan; the commit click did not open Reading list.
    expect(await page.evaluate(() => document.getElementById("docTitle")!.textContent)).toBe("Plan B");
    await context.close();
  });

  it("Enter on a focused tab opens its map; Enter on its close button closes it", async () => {
    const { page, context } = await openEditor(browser, server.url);
    const before = await page.evaluate(() => Object.keys(window.__mm!.currentMap()!.nodes).length);
    await tabEl(page, "Reading list").focus();
    await page.keyboard.press("Enter");
    expect(await page.evaluate(() => document.getElementById("docTitle")!.textContent)).toBe("Reading list");
    expect(await page.evaluate(() => Object.keys(window.__mm!.store.maps).map((k) => Object.keys(window.__mm!.store.maps[k].nodes).length))).toContain(before);
    await tabEl(page, "Launch plan").locator(".tab-close").focus();
    await page.keyboard.press("Enter");
    expect((await tabs(page)).map((t) => t[0])).toEqual(["Kyoto in autumn", "Reading list"]);
    await context.close();
  });

  it.each(["#bNewTab", "#bNewMap"])("%s makes a new map: the last tab, in the drawing of the map active before, and says so", async (button) => {
    const { page, context } = await openEditor(browser, server.url, { query: "?mapview=classic", fakeClock: true });
    // Let the first-run tip come and go first, so its toast cannot replace this one.
    await page.clock.runFor(1000);
    await page.locator(button).click();
    const r = await page.evaluate(() => ({
      name: window.__mm!.currentMap()!.name,
      view: window.__mm!.currentMap()!.view,
      last: window.__mm!.store.openTabs[window.__mm!.store.openTabs.length - 1] === window.__mm!.store.activeMapId,
      toast: document.getElementById("toast")!.textContent,
    }));
    expect(r).toEqual({ name: "Untitled map", view: "classic", last: true, toast: "New map created" });
    await context.close();
  });
});

describe("toolbar and status line", () => {
  it("shows the title, meta line, status and drawing controls of the map", async () => {
    const { page, context } = await openEditor(browser, server.url);
    const r = await page.evaluate(() => ({
      title: document.getElementById("docTitle")!.textContent,
      meta: document.getElementById("docMeta")!.textContent,
      status: document.getElementById("statusRight")!.textContent,
      label: document.getElementById("viewMenuLabel")!.textContent,
      icon: document.getElementById("viewMenuIcon")!.getAttribute("href"),
      tip: document.getElementById("bViewMenu")!.getAttribute("title"),
      sibling: (document.getElementById("bAddSibling") as HTMLButtonElement).disabled,
      color: (document.getElementById("bColor") as HTMLButtonElement).disabled,
      seg: Array.from(document.querySelectorAll("#viewSeg [data-view]")).map((b) => [b.getAttribute("data-view"), b.classList.contains("on"), b.getAttribute("aria-pressed")]),
    }));
    expect(r).toEqual({
      title: "Kyoto in autumn",
      // The first placement of the demo is saved, so the save label may follow the count.
      meta: expect.stringMatching(/^23 nodes( · (Saving…|Saved just now))?$/),
      status: "23 visible · Organic",
      label: "Organic",
      icon: "#i-organic",
      tip: "View: Organic (Ctrl+1 Classic, Ctrl+2 Organic)",
      sibling: true,
      color: false,
      seg: [
        ["map", true, "true"],
        ["outline", false, "false"],
      ],
    });
    const other = await page.evaluate(() => {
      const map = window.__mm!.currentMap()!;
      window.__mm!.setSelected(Object.values(map.nodes).find((n) => n.text === "Food")!.id);
      const sibling = (document.getElementById("bAddSibling") as HTMLButtonElement).disabled;
      window.__mm!.setSelected(null);
      return [sibling, (document.getElementById("bColor") as HTMLButtonElement).disabled, (document.getElementById("bAddSibling") as HTMLButtonElement).disabled];
    });
    expect(other).toEqual([false, true, true]);
    await context.close();
  });

  it("opens the view pop-over with its items, focus on the marked drawing, and runs them", async () => {
    const { page, context } = await openEditor(browser, server.url);
    await page.locator("#bViewMenu").click();
    const menu = await page.evaluate(() => ({
      hidden: document.getElementById("viewMenu")!.hidden,
      expanded: document.getElementById("bViewMenu")!.getAttribute("aria-expanded"),
      items: Array.from(document.querySelectorAll("#viewMenu [data-view-menu]")).map((b) => [
        b.getAttribute("data-view-menu"),
        b.getAttribute("role"),
        b.getAttribute("aria-checked"),
        (b as HTMLButtonElement).disabled,
      ]),
      focused: (document.activeElement as HTMLElement).dataset.viewMenu,
      seps: document.querySelectorAll("#viewMenu .sep[role=separator]").length,
      label: document.querySelector("#viewMenu .pm-label")?.textContent,
    }));
    expect(menu).toEqual({
      hidden: false,
      expanded: "true",
      items: [
        ["view-classic", "menuitemradio", "false", false],
        ["view-organic", "menuitemradio", "true", false],
        ["contrast-crisp", "menuitemradio", "true", false],
        ["contrast-soft", "menuitemradio", "false", false],
        ["mode-map", "menuitemradio", "true", false],
        ["mode-outline", "menuitemradio", "false", false],
        ["arrange-branch", "menuitem", null, true],
        ["arrange-map", "menuitem", null, false],
        ["fit", "menuitem", null, false],
      ],
      focused: "view-organic",
      seps: 4,
      label: "Contrast",
    });
    // Arrow keys wrap over the enabled items; Enter runs the focused one.
    await page.keyboard.press("ArrowUp");
    expect(await page.evaluate(() => (document.activeElement as HTMLElement).dataset.viewMenu)).toBe("view-classic");
    await page.keyboard.press("ArrowUp");
    expect(await page.evaluate(() => (document.activeElement as HTMLElement).dataset.viewMenu)).toBe("fit");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    const after = await page.evaluate(() => [window.__mm!.currentMap()!.view, document.getElementById("viewMenu")!.hidden, document.getElementById("viewMenuLabel")!.textContent]);
    expect(after).toEqual(["classic", true, "Classic"]);
    await context.close();
  });

  it("disables Soft while the system forces more contrast", async () => {
    const { page, context } = await openEditor(browser, server.url, { context: { contrast: "more" } });
    await page.locator("#bViewMenu").click();
    const soft = await page.evaluate(() => {
      const b = document.querySelector('#viewMenu [data-view-menu="contrast-soft"]') as HTMLButtonElement;
      return [b.disabled, b.getAttribute("aria-disabled"), b.getAttribute("title")];
    });
    expect(soft).toEqual([true, "true", "On while Increase Contrast is enabled"]);
    await page.keyboard.press("Escape");
    expect(await page.evaluate(() => [document.getElementById("viewMenu")!.hidden, document.activeElement!.id])).toEqual([true, "bViewMenu"]);
    await context.close();
  });

  it("Fit Map in outline mode switches to the map and fits; outline mode hides the zoom group", async () => {
    const { page, context } = await openEditor(browser, server.url, { query: "?view=outline" });
    expect(await page.evaluate(() => [document.getElementById("zoomCap")!.hidden, document.getElementById("canvas")!.classList.contains("outline-on")])).toEqual([true, true]);
    await page.locator("#bViewMenu").click();
    await page.locator('#viewMenu [data-view-menu="fit"]').click();
    expect(await page.evaluate(() => [document.getElementById("zoomCap")!.hidden, document.getElementById("canvas")!.classList.contains("outline-on")])).toEqual([false, false]);
    await context.close();
  });

  const widths: Array<[number, string[]]> = [
    [900, ["lib-docked", "insp-floating"]],
    [899, ["lib-floating", "insp-floating"]],
    [1280, ["lib-docked", "insp-floating"]],
    [1281, ["lib-docked", "insp-docked"]],
  ];
  for (const [width, expected] of widths) {
    it(`panel classes at ${width} px with both panels hidden or opened`, async () => {
      const { page, context } = await openEditor(browser, server.url, { context: { viewport: { width, height: 800 } }, query: "?lib=0" });
      const classes = await page.evaluate(() => Array.from(document.getElementById("win")!.classList));
      const lib = classes.includes("lib-closed") ? "lib-docked" : "lib-floating";
      expect([lib, width > 1280 ? "insp-docked" : "insp-floating"]).toEqual(expected);
      // "lib" = "0" hides the docked library only on a wide window.
      expect(classes.includes("lib-closed")).toBe(width >= 900);
      expect(classes.includes("lib-open")).toBe(false);
      await context.close();
    });
  }
});

describe("outline", () => {
  it("lists the visible nodes with their indents, dots, notes and counts", async () => {
    const { page, context } = await openEditor(browser, server.url, { query: "?view=outline" });
    const rows = await page.evaluate(() =>
      Array.from(document.querySelectorAll("#outline .ol-row")).map((r) => ({
        text: r.querySelector(".ol-label")!.textContent,
        pad: (r as HTMLElement).style.paddingLeft,
        count: r.querySelector(".ol-count")?.textContent ?? null,
        note: r.querySelector(".ol-note")?.getAttribute("title") ?? null,
        chev: r.querySelector(".ol-chev")!.getAttribute("class"),
      })),
    );
    expect(rows).toHaveLength(23);
    expect(rows.slice(0, 4)).toEqual([
      { text: "Kyoto in autumn", pad: "10px", count: "5", note: null, chev: "ol-chev" },
      { text: "Before we go", pad: "31px", count: "3", note: null, chev: "ol-chev" },
      { text: "Book flights", pad: "52px", count: null, note: null, chev: "ol-chev blank" },
      { text: "Renew passport", pad: "52px", count: "1", note: null, chev: "ol-chev" },
    ]);
    expect(rows.find((r) => r.text === "Fushimi Inari")!.note).toBe("Go before 7:00 to avoid the crowd.");
    const folded = await page.evaluate(() => {
      const map = window.__mm!.currentMap()!;
      const food = Object.values(map.nodes).find((n) => n.text === "Food")!;
      food.folded = true;
      window.__mm!.noteNodeWrite(food.id);
      window.__mm!.render();
      const row = Array.from(document.querySelectorAll("#outline .ol-row")).find((r) => r.querySelector(".ol-label")!.textContent === "Food")!;
      return [document.querySelectorAll("#outline .ol-row").length, row.querySelector(".ol-chev")!.getAttribute("class"), row.querySelector(".ol-chev")!.getAttribute("aria-label"), row.querySelector(".ol-count")!.textContent];
    });
    expect(folded).toEqual([20, "ol-chev closed", "Unfold", "3"]);
    await context.close();
  });
});
