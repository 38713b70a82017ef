import { describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { type ServedPage, useBrowserAndPage } from "./harness";
import { openEditor, type Opened } from "./painting_helpers";

let browser: Browser;
let server: ServedPage;

useBrowserAndPage((b, s) => ((browser = b), (server = s)));

async function open(opts: Parameters<typeof openEditor>[2] = {}): Promise<Opened> {
  return openEditor(browser, server.url, opts);
}

/** The id of the demo node with `text` in the active map. */
function nodeId(page: Page, text: string): Promise<string> {
  return page.evaluate((t) => Object.values(window.__mm!.currentMap()!.nodes).find((n) => n.text === t)!.id, text);
}

function hidden(page: Page, id: string): Promise<boolean> {
  return page.evaluate((i) => document.getElementById(i)!.hidden, id);
}

describe("settings menu and theme", () => {
  it("opens above its button, runs About, and keeps itself open for theme choices", async () => {
    const { page, context, errors } = await open();
    await page.click("#bSettings");
    const geo = await page.evaluate(() => {
      const m = document.getElementById("settingsMenu")!.getBoundingClientRect();
      const b = document.getElementById("bSettings")!.getBoundingClientRect();
      return { menuBottom: m.bottom, buttonTop: b.top, left: m.left, buttonLeft: b.left };
    });
    expect(geo.menuBottom).toBeLessThanOrEqual(geo.buttonTop);
    expect(Math.round(geo.left)).toBe(Math.round(Math.max(8, geo.buttonLeft)));
    const entries = await page.$$eval("#settingsMenu [data-settings]", (els) => els.map((e) => e.textContent));
    expect(entries).toEqual(["Quick entry", "Find node", "Export JSON", "Export Markdown", "Import…", "About this concept", "Reset demo data"]);

    const state = () =>
      page.evaluate(() => ({
        attr: document.documentElement.getAttribute("data-theme"),
        stored: localStorage.getItem("orbitnotes.theme"),
        checked: Array.from(document.querySelectorAll("#settingsMenu [data-theme-choice]"))
          .filter((b) => b.getAttribute("aria-checked") === "true")
          .map((b) => b.getAttribute("data-theme-choice")),
        checks: document.querySelectorAll("#settingsMenu .mi-check use").length,
        open: !document.getElementById("settingsMenu")!.hidden,
        mapBg: getComputedStyle(document.documentElement).getPropertyValue("--map-bg").trim(),
        // The painted tints depend on the theme: a changed attribute shows the map was repainted.
        tints: Array.from(document.querySelectorAll("#nodes > .node")).map((n) => n.getAttribute("style")).join("|"),
      }));
    const before = await state();
    expect(before).toMatchObject({ attr: "light", stored: null, checked: ["system"], checks: 1, open: true });

    await page.click('[data-theme-choice="dark"]');
    const dark = await state();
    expect(dark).toMatchObject({ attr: "dark", stored: "dark", checked: ["dark"], checks: 1, open: true });
    expect(dark.mapBg).not.toBe(before.mapBg);
    expect(dark.tints).not.toBe(before.tints);

    await page.click('[data-theme-choice="system"]');
    expect(await state()).toMatchObject({ attr: "light", stored: "system", checked: ["system"], open: true });

    await page.click('[data-settings="about"]');
    expect(await hidden(page, "settingsMenu")).toBe(true);
    expect(await hidden(page, "aboutOverlay")).toBe(false);
    await page.click("#bAboutClose");
    expect(await hidden(page, "aboutOverlay")).toBe(true);

    // A second click on the button closes it; so does a press elsewhere.
    await page.click("#bSettings");
    await page.click("#bSettings");
    expect(await hidden(page, "settingsMenu")).toBe(true);
    await page.click("#bSettings");
    await page.mouse.click(700, 500);
    expect(await hidden(page, "settingsMenu")).toBe(true);
    expect(errors).toEqual([]);
    await context.close();
  });

  it.each([
    ["nothing stored, system light", null, "light", "light"],
    ["nothing stored, system dark", null, "dark", "dark"],
    ["light while the system is dark", "light", "dark", "light"],
    ["an unknown value follows the system", "sepia", "dark", "dark"],
  ] as const)("theme with %s", async (_name, stored, scheme, want) => {
    const { page, context } = await open({ context: { colorScheme: scheme } });
    if (stored !== null) {
      await page.evaluate((v) => localStorage.setItem("orbitnotes.theme", v), stored);
      await page.reload();
    }
    const got = await page.evaluate(() => ({
      attr: document.documentElement.getAttribute("data-theme"),
      checked: document.querySelector('#settingsMenu [aria-checked="true"]')?.getAttribute("data-theme-choice"),
    }));
    expect(got.attr).toBe(want);
    expect(got.checked).toBe(stored === "light" ? "light" : "system");
    await context.close();
  });

  it("follows the system appearance while the choice is System, and a change made in another page", async () => {
    const { page, context } = await open();
    await page.emulateMedia({ colorScheme: "dark" });
    await page.waitForFunction(() => document.documentElement.getAttribute("data-theme") === "dark");
    const other = await context.newPage();
    await other.goto(server.url);
    await other.evaluate(() => localStorage.setItem("orbitnotes.theme", "light"));
    await page.waitForFunction(() => document.documentElement.getAttribute("data-theme") === "light");
    expect(await page.evaluate(() => document.querySelector('#settingsMenu [aria-checked="true"]')?.getAttribute("data-theme-choice"))).toBe("light");
    await context.close();
  });

  it("Soft has no effect while the system asks for more contrast", async () => {
    const { page, context } = await open({ context: { contrast: "more" } });
    await page.evaluate(() => {
      localStorage.setItem("orbitnotes.contrast", "soft");
      window.dispatchEvent(new StorageEvent("storage", { key: "orbitnotes.contrast" }));
    });
    expect(await page.evaluate(() => document.documentElement.className)).toContain("contrast-crisp");
    await page.emulateMedia({ contrast: "no-preference" });
    await page.waitForFunction(() => document.documentElement.classList.contains("contrast-soft"));
    // The view pop-over's Crisp reaches the same choice.
    await page.click("#bViewMenu");
    await page.click('[data-view-menu="contrast-crisp"]');
    expect(await page.evaluate(() => [document.documentElement.className, localStorage.getItem("orbitnotes.contrast")])).toEqual([expect.stringContaining("contrast-crisp"), "crisp"]);
    expect(await page.evaluate(() => document.documentElement.classList.contains("contrast-soft"))).toBe(false);
    await context.close();
  });
});

describe("colour menu", () => {
  it("names the colours, marks the stored one, previews on hover and applies a swatch", async () => {
    const { page, context } = await open();
    const id = await nodeId(page, "Places");
    await page.evaluate((i) => window.__mm!.setSelected(i), id);
    await page.click("#bColor");
    const menu = await page.evaluate(() => ({
      head: document.querySelector("#colorMenu .cm-title")?.textContent,
      name: document.getElementById("cmName")?.textContent,
      swatches: document.querySelectorAll("#colorMenu .cm-swatch").length,
      on: Array.from(document.querySelectorAll("#colorMenu .cm-swatch.on")).map((s) => s.getAttribute("title")),
      footer: document.querySelector('#colorMenu [data-color="inherit"]')?.textContent,
      nodeId: document.getElementById("colorMenu")!.dataset.nodeId,
    }));
    expect(menu).toEqual({ head: "Branch color", name: "Teal", swatches: 16, on: ["Teal"], footer: "Inherit from parent", nodeId: id });
    await page.hover('#colorMenu [title="Coral"]');
    expect(await page.textContent("#cmName")).toBe("Coral");
    await page.mouse.move(5, 5);
    expect(await page.textContent("#cmName")).toBe("Coral");
    await page.click('#colorMenu [title="Plum"]');
    expect(await hidden(page, "colorMenu")).toBe(true);
    expect(await page.evaluate((i) => window.__mm!.currentMap()!.nodes[i].color, id)).toBe("#9B59B6");
    await page.click("#bColor");
    expect(await page.textContent("#cmName")).toBe("Plum");
    await page.click('#colorMenu [data-color="inherit"]');
    expect(await page.evaluate((i) => window.__mm!.currentMap()!.nodes[i].color, id)).toBe(null);
    await context.close();
  });

  it("titles the root Cover accent with Default grey, counts a highlighted set, and opens above near the bottom", async () => {
    const { page, context } = await open();
    const root = await page.evaluate(() => window.__mm!.currentMap()!.rootId);
    await page.evaluate((r) => window.__mm!.setSelected(r), root);
    await page.click("#bColor");
    expect(await page.evaluate(() => [document.querySelector("#colorMenu .cm-title")?.textContent, document.getElementById("cmName")?.textContent, document.querySelector('#colorMenu [data-color="inherit"]')?.textContent])).toEqual([
      "Cover accent",
      "Default grey",
      "Default grey",
    ]);
    await page.mouse.click(700, 500);
    expect(await hidden(page, "colorMenu")).toBe(true);

    // With its anchor at the bottom of the window the menu opens above it.
    await page.evaluate(() => {
      const b = document.getElementById("bColor")!;
      b.style.position = "fixed";
      b.style.top = innerHeight - 40 + "px";
      b.style.left = "600px";
    });
    await page.click("#bColor");
    const geo = await page.evaluate(() => {
      const m = document.getElementById("colorMenu")!.getBoundingClientRect();
      const b = document.getElementById("bColor")!.getBoundingClientRect();
      return { gap: Math.round(b.top - m.bottom), inside: m.top >= 8 };
    });
    expect(geo).toEqual({ gap: 8, inside: true });
    await context.close();
  });
});

describe("confirmation sheet", () => {
  it("asks the reset question, keeps Tab inside, cancels with Enter on Cancel and Escape, accepts once", async () => {
    const { page, context } = await open();
    // The first-run tip arrives a moment after boot; let it land so it cannot replace the reset's toast.
    await expect.poll(() => page.textContent("#toast")).toMatch(/^Tip: /);
    const mapName = () => page.evaluate(() => window.__mm!.currentMap()!.name);
    const root = await page.evaluate(() => window.__mm!.currentMap()!.rootId);
    await page.evaluate((r) => {
      const map = window.__mm!.currentMap()!;
      map.nodes[r].text = "Changed";
      window.__mm!.noteNodeWrite(r);
      map.name = "Changed";
    }, root);
    await page.click("#bSettings");
    await page.click('[data-settings="reset"]');
    const sheet = await page.evaluate(() => ({
      title: document.querySelector("#confirmOverlay h2")?.textContent,
      text: document.querySelector("#confirmOverlay p")?.textContent,
      buttons: Array.from(document.querySelectorAll("#confirmOverlay button")).map((b) => [b.id, b.className, b.textContent]),
      focus: document.activeElement?.id,
    }));
    expect(sheet).toEqual({
      title: "Reset demo data?",
      text: "This restores the four sample maps and discards every change stored in this browser. It cannot be undone.",
      buttons: [
        ["bResetCancel", "btn", "Cancel"],
        ["bResetConfirm", "btn primary", "Reset"],
      ],
      focus: "bResetConfirm",
    });
    const focused = () => page.evaluate(() => document.activeElement?.id);
    await page.keyboard.press("Tab");
    expect(await focused()).toBe("bResetCancel");
    await page.keyboard.press("Tab");
    expect(await focused()).toBe("bResetConfirm");
    await page.keyboard.press("Shift+Tab");
    expect(await focused()).toBe("bResetCancel");
    // Keys meant for the map do nothing while the sheet is up.
    await page.keyboard.press("Delete");
    expect(await hidden(page, "confirmOverlay")).toBe(false);
    await page.keyboard.press("Enter");
    expect(await hidden(page, "confirmOverlay")).toBe(true);
    expect(await mapName()).toBe("Changed");
    expect(await focused()).toBe("canvas");

    await page.click("#bSettings");
    await page.click('[data-settings="reset"]');
    await page.keyboard.press("Escape");
    expect(await hidden(page, "confirmOverlay")).toBe(true);
    expect(await mapName()).toBe("Changed");

    // A backdrop press cancels; the action can no longer run.
    await page.click("#bSettings");
    await page.click('[data-settings="reset"]');
    await page.mouse.click(5, 5);
    expect(await hidden(page, "confirmOverlay")).toBe(true);
    await page.evaluate(() => document.getElementById("bResetConfirm")!.click());
    expect(await mapName()).toBe("Changed");

    await page.click("#bSettings");
    await page.click('[data-settings="reset"]');
    await page.keyboard.down("Enter");
    await page.keyboard.down("Enter");
    await page.keyboard.up("Enter");
    expect(await hidden(page, "confirmOverlay")).toBe(true);
    expect(await mapName()).toBe("Kyoto in autumn");
    expect(await page.textContent("#toast")).toBe("Demo data restored");
    expect(await page.evaluate(() => window.__mm!.store.maps[window.__mm!.store.activeMapId].id === window.__mm!.currentMap()!.id)).toBe(true);
    expect(await focused()).toBe("canvas");
    await context.close();
  });

  it("asks before deleting from the context menu and shows the node's text as text", async () => {
    const { page, context } = await open();
    const id = await nodeId(page, "Photos");
    await page.evaluate((i) => {
      const mm = window.__mm!;
      mm.currentMap()!.nodes[i].text = '<img src=x onerror="window.__pwned=1">';
      mm.noteNodeWrite(i);
      mm.setSelected(i);
    }, id);
    const box = await page.locator(`#nodes > .node[data-id="${id}"]`).boundingBox();
    await page.mouse.click(box!.x + box!.width / 2, box!.y + box!.height / 2, { button: "right" });
    await page.click('#ctxMenu [data-ctx="delete"]');
    const sheet = await page.evaluate(() => ({
      title: document.querySelector("#confirmOverlay h2")?.textContent,
      imgs: document.querySelectorAll("#confirmOverlay img").length,
      text: document.querySelector("#confirmOverlay p")?.textContent,
      confirm: document.getElementById("bResetConfirm")?.textContent,
    }));
    expect(sheet.title).toBe("Delete node?");
    expect(sheet.imgs).toBe(0);
    expect(sheet.text).toContain('<img src=x onerror="window.__pwned=1">');
    expect(sheet.confirm).toBe("Delete");
    await page.keyboard.press("Enter");
    expect(await page.evaluate((i) => i in window.__mm!.currentMap()!.nodes, id)).toBe(false);
    expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
    await context.close();
  });
});

describe("Escape closes one layer at a time", () => {
  it("in the fixed order, then leaves the key alone", async () => {
    const { page, context } = await open();
    const photos = await nodeId(page, "Photos");
    await page.evaluate(() => window.__mm!.setFocusMode(true));
    await page.evaluate(() => {
      const click = (sel: string) => (document.querySelector(sel) as HTMLElement).click();
      click('[data-settings="about"]');
      click('[data-settings="reset"]');
      const row = document.querySelector('#allList .tree-row[data-map]') as HTMLElement;
      row.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 40, clientY: 200 }));
      document.getElementById("paletteOverlay")!.hidden = false;
      document.getElementById("findOverlay")!.hidden = false;
      document.getElementById("settingsMenu")!.hidden = false;
    });
    const layers = () =>
      page.evaluate(() => {
        const open = (id: string) => !document.getElementById(id)!.hidden;
        const out: string[] = [];
        if (open("libMenu")) out.push("library row menu");
        if (open("confirmOverlay")) out.push("confirmation");
        if (open("aboutOverlay")) out.push("about");
        if (open("paletteOverlay")) out.push("palette");
        if (open("findOverlay")) out.push("find");
        if (open("settingsMenu")) out.push("menus");
        if (document.querySelector(".node-editor")) out.push("rename");
        if (document.getElementById("win")!.classList.contains("focus")) out.push("focus mode");
        if (window.__mm!.selected) out.push("selection");
        return out;
      });
    const closeAll = async (order: string[]) => {
      await expect.poll(layers).toEqual(order);
      const closed: string[] = [];
      for (let i = 0; i < order.length; i++) {
        const before = await layers();
        await page.keyboard.press("Escape");
        // Each press closes exactly one layer; wait for it before the next press.
        await expect.poll(async () => (await layers()).length).toBe(before.length - 1);
        const after = await layers();
        closed.push(...before.filter((l) => !after.includes(l)));
      }
      expect(closed).toEqual(order);
    };
    await closeAll(["library row menu", "confirmation", "about", "palette", "find", "menus", "focus mode", "selection"]);
    // A rename (it closes when its field loses the focus, so it is opened last) comes before focus mode.
    await page.evaluate(() => window.__mm!.setFocusMode(true));
    await page.evaluate((i) => window.__mm!.setSelected(i), photos);
    const box = await page.locator(`#nodes > .node[data-id="${photos}"]`).boundingBox();
    await page.mouse.click(box!.x + box!.width / 2, box!.y + box!.height / 2, { button: "right" });
    await page.click('#ctxMenu [data-ctx="rename"]');
    await page.keyboard.type("Changed");
    await closeAll(["rename", "focus mode", "selection"]);
    // Nothing left: Escape keeps its default.
    const prevented = await page.evaluate(() => {
      const e = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
      document.getElementById("canvas")!.dispatchEvent(e);
      return e.defaultPrevented;
    });
    expect(prevented).toBe(false);
    // The rename was cancelled, not applied.
    expect(await page.evaluate((i) => window.__mm!.currentMap()!.nodes[i].text, photos)).toBe("Photos");
    await context.close();
  });
});

describe("node toolbar", () => {
  it("shows for the hovered node, keeps itself while the pointer moves onto it, hides 300 ms after leaving both", async () => {
    const { page, context } = await open();
    const id = await nodeId(page, "Renew passport");
    const node = page.locator(`#nodes > .node[data-id="${id}"] .node-body`);
    await node.hover();
    const tools = () =>
      page.evaluate(() => {
        const t = document.getElementById("nodeTools")!;
        return { show: t.classList.contains("show"), label: t.getAttribute("aria-label"), pos: t.dataset.pos, fold: !(t.querySelector('[data-act="fold"]') as HTMLElement).hidden };
      });
    expect(await tools()).toEqual({ show: true, label: "Actions for Renew passport", pos: expect.stringMatching(/above|below/), fold: true });
    const bar = await page.locator("#nodeTools").boundingBox();
    await page.mouse.move(bar!.x + bar!.width / 2, bar!.y + bar!.height / 2, { steps: 4 });
    expect((await tools()).show).toBe(true);
    await page.mouse.move(5, 5);
    await page.waitForFunction(() => !document.getElementById("nodeTools")!.classList.contains("show"));
    // Leaving the node alone also hides it, after the delay.
    await node.hover();
    await page.mouse.move(5, 5);
    expect((await tools()).show).toBe(true);
    await page.waitForFunction(() => !document.getElementById("nodeTools")!.classList.contains("show"));

    // A leaf's toolbar has no fold button.
    await page.locator(`#nodes > .node[data-id="${await nodeId(page, "Photos")}"] .node-body`).hover();
    expect(await tools()).toMatchObject({ show: true, label: "Actions for Photos", fold: false });
    await context.close();
  });

  it.each([
    ["rename", "opens the rename editor"],
    ["child", "adds a child and renames it"],
    ["color", "opens the colour menu"],
    ["fold", "folds the branch"],
  ])("%s %s", async (act) => {
    const { page, context, errors } = await open();
    const id = await nodeId(page, "Renew passport");
    await page.locator(`#nodes > .node[data-id="${id}"] .node-body`).hover();
    const count = await page.evaluate(() => Object.keys(window.__mm!.currentMap()!.nodes).length);
    await page.click(`#nodeTools [data-act="${act}"]`);
    const after = await page.evaluate((i) => {
      const map = window.__mm!.currentMap()!;
      return {
        count: Object.keys(map.nodes).length,
        folded: map.nodes[i].folded,
        editor: !!document.querySelector(".node-editor"),
        colorMenu: !document.getElementById("colorMenu")!.hidden && document.getElementById("colorMenu")!.dataset.nodeId === i,
        newText: Object.values(map.nodes).find((n) => n.parent === i && n.text === "New idea") ? true : false,
        // The toolbar steps aside while a rename is open.
        toolsDuringRename: document.querySelector(".node-editor") ? document.getElementById("nodeTools")!.classList.contains("show") : null,
      };
    }, id);
    const want = {
      rename: { count, folded: false, editor: true, colorMenu: false, newText: false, toolsDuringRename: false },
      child: { count: count + 1, folded: false, editor: true, colorMenu: false, newText: true, toolsDuringRename: false },
      color: { count, folded: false, editor: false, colorMenu: true, newText: false, toolsDuringRename: null },
      fold: { count, folded: true, editor: false, colorMenu: false, newText: false, toolsDuringRename: null },
    }[act];
    expect(after).toEqual(want);
    expect(errors).toEqual([]);
    await context.close();
  });

  it("hides once a drag moves and stays hidden while the drag repaints and pans the map, then the next hover shows it", async () => {
    const { page, context } = await open();
    const id = await nodeId(page, "Renew passport");
    const body = page.locator(`#nodes > .node[data-id="${id}"] .node-body`);
    await body.hover();
    const shown = () => page.evaluate(() => document.getElementById("nodeTools")!.classList.contains("show"));
    expect(await shown()).toBe(true);
    const box = (await body.boundingBox())!;
    await page.mouse.down();
    for (let i = 1; i <= 6; i++) {
      await page.mouse.move(box.x + box.width / 2 + i * 8, box.y + box.height / 2 + i * 3);
      // Each step repaints the map; a camera change in between re-places the toolbar as well.
      await page.evaluate(() => window.__mm!.render());
      expect(await shown()).toBe(false);
    }
    await page.mouse.up();
    await page.mouse.move(5, 5);
    await body.hover();
    await expect.poll(shown).toBe(true);
    await context.close();
  });

  it("never shows in outline mode or focus mode", async () => {
    const { page, context } = await open();
    const id = await nodeId(page, "Food");
    await page.evaluate(() => window.__mm!.setFocusMode(true));
    await page.evaluate((i) => window.__mm!.hover(i), id);
    expect(await page.evaluate(() => document.getElementById("nodeTools")!.classList.contains("show"))).toBe(false);
    await page.evaluate(() => window.__mm!.setFocusMode(false));
    await context.close();
    const outline = await open({ query: "?view=outline" });
    await outline.page.evaluate((i) => window.__mm!.hover(i), id);
    expect(await outline.page.evaluate(() => document.getElementById("nodeTools")!.classList.contains("show"))).toBe(false);
    await outline.context.close();
  });
});

describe("context menu", () => {
  async function rightClick(page: Page, text: string | null, at?: { x: number; y: number }): Promise<string[]> {
    if (text === null) {
      const c = await page.locator("#canvas").boundingBox();
      await page.mouse.click(at?.x ?? c!.x + 20, at?.y ?? c!.y + c!.height - 60, { button: "right" });
    }
    else {
      const box = await page.locator(`#nodes > .node[data-id="${await nodeId(page, text)}"] .node-body`).boundingBox();
      await page.mouse.click(box!.x + box!.width / 2, box!.y + box!.height / 2, { button: "right" });
    }
    return page.$$eval("#ctxMenu [data-ctx]", (els) => els.map((e) => e.textContent ?? ""));
  }

  it.each([
    ["Kyoto in autumn", ["Rename", "Add child", "Color…", "Fold"]],
    ["Places", ["Rename", "Add child", "Add sibling", "Color…", "Fold", "Arrange branch", "Delete"]],
    ["Photos", ["Rename", "Add child", "Add sibling", "Color…", "Delete"]],
    [null, ["New map", "Fit view", "Arrange map", "Switch to Classic"]],
  ])("over %s offers %j", async (text, want) => {
    const { page, context } = await open();
    expect(await rightClick(page, text)).toEqual(want);
    await context.close();
  });

  it("stays 8 px inside the window near the corner, and Color… opens next to where the entry was", async () => {
    const { page, context } = await open();
    await rightClick(page, "Places");
    const sel = await page.evaluate(() => window.__mm!.selected);
    expect(sel).toBe(await nodeId(page, "Places"));
    await page.mouse.click(5, 5);
    expect(await hidden(page, "ctxMenu")).toBe(true);
    await page.evaluate(() => {
      // Over the canvas, near the bottom-right corner of the window.
      const stage = document.getElementById("stage")!;
      stage.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: innerWidth - 3, clientY: innerHeight - 3 }));
    });
    const rect = await page.evaluate(() => {
      const r = document.getElementById("ctxMenu")!.getBoundingClientRect();
      return { right: innerWidth - r.right, bottom: innerHeight - r.bottom };
    });
    for (const gap of [rect.right, rect.bottom]) {
      expect(gap).toBeGreaterThan(7.4);
      expect(gap).toBeLessThan(9);
    }
    await page.mouse.click(5, 5);

    await rightClick(page, "Places");
    const entry = await page.locator('#ctxMenu [data-ctx="color"]').boundingBox();
    await page.click('#ctxMenu [data-ctx="color"]');
    const menu = await page.locator("#colorMenu").boundingBox();
    expect(await hidden(page, "ctxMenu")).toBe(true);
    expect(Math.abs(menu!.x + menu!.width / 2 - (entry!.x + entry!.width / 2))).toBeLessThan(2);
    const below = Math.round(menu!.y - (entry!.y + entry!.height));
    const above = Math.round(entry!.y - (menu!.y + menu!.height));
    expect([below, above]).toContain(8);
    await context.close();
  });

  it("switches the drawing and makes a new map from the canvas menu", async () => {
    const { page, context } = await open();
    await rightClick(page, null);
    await page.click('#ctxMenu [data-ctx="other-view"]');
    await page.waitForFunction(() => window.__mm!.currentMap()!.view === "classic");
    await rightClick(page, null);
    await page.click('#ctxMenu [data-ctx="newmap"]');
    expect(await page.evaluate(() => window.__mm!.currentMap()!.name)).toBe("Untitled map");
    await context.close();
  });
});

describe("side panels and focus mode", () => {
  it.each([
    // Below 900 px the library floats and closes the inspector overlay.
    [899, "#bInspector", "#bLibToggle", { libOpen: true, inspOpen: false, libClosed: false, inspClosed: false }, "true"],
    // Docked library; the press on its toggle is outside the floating inspector, which closes.
    [1000, "#bInspector", "#bLibToggle", { libOpen: false, inspOpen: false, libClosed: true, inspClosed: false }, "false"],
    [1000, "#bLibToggle", "#bInspector", { libOpen: false, inspOpen: true, libClosed: true, inspClosed: false }, "false"],
    [1440, null, "#bLibToggle", { libOpen: false, inspOpen: false, libClosed: true, inspClosed: false }, "false"],
    // The inspector floats up to 1280 px inclusive (its button opens the overlay) and docks above it
    // (its button hides the docked panel).
    [1280, null, "#bInspector", { libOpen: false, inspOpen: true, libClosed: false, inspClosed: false }, "true"],
    [1281, null, "#bInspector", { libOpen: false, inspOpen: false, libClosed: false, inspClosed: true }, "true"],
  ] as const)("at %i px, %s then %s", async (width, first, second, want, expanded) => {
    const { page, context } = await open({ context: { viewport: { width, height: 800 } } });
    if (first) await page.click(first);
    await page.click(second);
    const got = await page.evaluate(() => {
      const c = document.getElementById("win")!.classList;
      return { libOpen: c.contains("lib-open"), inspOpen: c.contains("insp-open"), libClosed: c.contains("lib-closed"), inspClosed: c.contains("insp-closed") };
    });
    expect(got).toEqual(want);
    expect(await page.getAttribute("#bLibToggle", "aria-expanded")).toBe(expanded);
    await context.close();
  });

  it("focus mode hides the sheets, and the choice of a theme holds when storage refuses it", async () => {
    const { page, context } = await open();
    await page.click("#bSettings");
    await page.click('[data-settings="about"]');
    await page.evaluate(() => window.__mm!.setFocusMode(true));
    expect(await hidden(page, "aboutOverlay")).toBe(true);
    expect(await page.evaluate(() => [document.getElementById("win")!.classList.contains("focus"), document.activeElement?.id])).toEqual([true, "canvas"]);
    await page.evaluate(() => window.__mm!.setFocusMode(false));

    await page.evaluate(() => {
      Storage.prototype.setItem = () => {
        throw new DOMException("quota", "QuotaExceededError");
      };
    });
    await page.click("#bSettings");
    await page.click('[data-theme-choice="dark"]');
    expect(
      await page.evaluate(() => [
        document.documentElement.getAttribute("data-theme"),
        document.querySelector('#settingsMenu [aria-checked="true"]')?.getAttribute("data-theme-choice"),
        localStorage.getItem("orbitnotes.theme"),
      ]),
    ).toEqual(["dark", "dark", null]);
    await context.close();
  });
});
