import { describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { type ServedPage, useBrowserAndPage } from "./harness";
import { openEditor, type Opened } from "./painting_helpers";

let browser: Browser;
let server: ServedPage;

useBrowserAndPage((b, s) => ((browser = b), (server = s)));

function open(opts: Parameters<typeof openEditor>[2] = {}): Promise<Opened> {
  return openEditor(browser, server.url, opts);
}

/** The sections as shown: each container's row keys, the All-maps count and the empty notes. */
function panel(page: Page) {
  return page.evaluate(() => {
    const keys = (id: string) => Array.from(document.querySelectorAll(`#${id} .tree-row:not(.node-row)`)).map((r) => r.getAttribute("data-tkey")!.split(":")[0] + ":" + r.querySelector(".map-name")!.textContent);
    return {
      results: keys("searchResults"),
      resultsHead: document.querySelector("#searchResults .sec")?.textContent ?? "",
      recents: keys("recentBlock"),
      favorites: keys("favBlock"),
      all: keys("allList"),
      count: document.getElementById("allCount")!.textContent,
      trash: keys("trashList"),
      trashNote: document.querySelector("#trashList .lib-empty")?.textContent ?? "",
    };
  });
}

function focusedKey(page: Page): Promise<string | null> {
  return page.evaluate(() => (document.activeElement as HTMLElement | null)?.dataset?.tkey ?? document.activeElement?.id ?? null);
}

describe("library sections", () => {
  it("lists the demo's recents, all maps with their count and an empty Trash, and searches by name", async () => {
    const { page, context, errors } = await open();
    const shown = await panel(page);
    expect(shown.recents.length).toBeGreaterThan(0);
    expect(shown.recents.length).toBeLessThanOrEqual(4);
    expect(shown.all).toHaveLength(4);
    expect(shown.count).toBe("4");
    expect(shown.trashNote).toBe("Trash is empty");
    expect(shown.favorites).toEqual(await page.evaluate(() => window.__mm!.store.favorites.map((id) => "fav:" + window.__mm!.store.maps[id].name)));
    // The active map is expanded once into its nodes in All maps, and is the active row.
    const active = await page.evaluate(() => {
      const row = document.querySelector("#allList .map-row.active")!;
      return [row.getAttribute("aria-expanded"), row.getAttribute("tabindex"), document.querySelectorAll('#allList .node-row[aria-level="2"]').length];
    });
    expect(active).toEqual(["true", "0", 5]);

    // A re-render with nothing changed leaves the rows in place (a press on one is not lost).
    expect(
      await page.evaluate(() => {
        const row = document.querySelector("#allList .tree-row")!;
        window.__mm!.render();
        return row.isConnected;
      }),
    ).toBe(true);

    await page.fill("#mapSearch", "kyo");
    expect(await panel(page)).toMatchObject({
      results: ["res:Kyoto in autumn"],
      resultsHead: "Results1",
      recents: [],
      favorites: [],
      all: [],
      count: "",
      trashNote: "Trash is empty",
    });
    await page.fill("#mapSearch", "zzz");
    expect(await page.textContent("#searchResults")).toBe("No maps found.");
    await page.fill("#mapSearch", "");
    expect((await panel(page)).all).toHaveLength(4);
    expect(errors).toEqual([]);
    await context.close();
  });

  it("lists only the first four tab maps under Recents", async () => {
    const { page, context } = await open();
    await page.click("#bNewMap");
    await page.evaluate(() => {
      const s = window.__mm!.store;
      s.openTabs = Object.keys(s.maps);
      window.__mm!.render();
    });
    const names = await page.evaluate(() => window.__mm!.store.openTabs.slice(0, 4).map((id) => window.__mm!.store.maps[id].name));
    expect((await panel(page)).recents).toEqual(names.map((n) => "rec:" + n));
    await context.close();
  });
});

describe("tree keys", () => {
  it("expands, walks, selects with Space, leaves with Enter", async () => {
    const { page, context } = await open();
    const second = await page.evaluate(() => document.querySelectorAll("#allList .map-row:not(.node-row)")[1].getAttribute("data-tkey")!);
    await page.evaluate((k) => (document.querySelector(`[data-tkey="${k}"]`) as HTMLElement).focus(), second);
    const expanded = () => page.evaluate((k) => document.querySelector(`[data-tkey="${k}"]`)!.getAttribute("aria-expanded"), second);
    expect(await expanded()).toBe("false");
    await page.keyboard.press("ArrowRight");
    expect(await expanded()).toBe("true");
    expect(await focusedKey(page)).toBe(second);
    await page.keyboard.press("ArrowRight");
    const child = (await focusedKey(page))!;
    expect(child.startsWith(second + ":")).toBe(true);
    await page.keyboard.press("ArrowLeft");
    expect(await focusedKey(page)).toBe(second);
    await page.keyboard.press("ArrowLeft");
    expect(await expanded()).toBe("false");

    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Space");
    const nodeId = child.split(":").pop()!;
    expect(await page.evaluate(() => [window.__mm!.currentMap()!.id, window.__mm!.selected])).toEqual([second.split(":")[1], nodeId]);
    expect(await focusedKey(page)).toBe(child);
    expect(await page.evaluate((k) => document.querySelector(`[data-tkey="${k}"]`)!.classList.contains("active"), child)).toBe(true);
    await page.keyboard.press("Enter");
    expect(await focusedKey(page)).toBe("canvas");

    // Home and End reach the ends; Escape leaves the tree.
    await page.evaluate((k) => (document.querySelector(`[data-tkey="${k}"]`) as HTMLElement).focus(), child);
    await page.keyboard.press("End");
    expect(await focusedKey(page)).toBe(await page.evaluate(() => Array.from(document.querySelectorAll("#libScroll .tree-row")).at(-1)!.getAttribute("data-tkey")));
    await page.keyboard.press("Home");
    expect(await focusedKey(page)).toBe(await page.evaluate(() => document.querySelector("#libScroll .tree-row")!.getAttribute("data-tkey")));
    await page.keyboard.press("Escape");
    expect(await focusedKey(page)).toBe("canvas");
    await context.close();
  });
});

describe("Trash", () => {
  it("Delete on the only live map trashes it and opens a fresh Untitled map; Enter restores; deleting for good", async () => {
    const { page, context } = await open();
    // The first-run tip comes 600 ms after start; let it pass so the toasts below are ours.
    await page.waitForFunction(() => document.getElementById("toast")!.textContent!.startsWith("Tip"));
    // Keep one live map.
    const keep = await page.evaluate(() => {
      const s = window.__mm!.store;
      const ids = Object.keys(s.maps);
      for (const id of ids) if (id !== s.activeMapId) delete s.maps[id];
      s.openTabs = [s.activeMapId];
      window.__mm!.render();
      return s.activeMapId;
    });
    await page.evaluate((k) => (document.querySelector(`#allList [data-tkey="all:${k}"]`) as HTMLElement).focus(), keep);
    await page.keyboard.press("Delete");
    expect(await page.evaluate(() => [document.querySelector("#confirmOverlay h2")?.textContent, document.querySelector("#confirmOverlay p")?.textContent, document.getElementById("bResetConfirm")?.textContent])).toEqual([
      "Delete \u201CKyoto in autumn\u201D?",
      "The map moves to Trash. You can restore it from there.",
      "Move to Trash",
    ]);
    await page.click("#bResetConfirm");
    // The stamp is in the live store and in what was saved, and restoring takes it out of both:
    // a map still stamped goes back into Trash when the store is next composed.
    const stamped = (k: string) =>
      page.evaluate((id) => ["trashedAt" in window.__mm!.store.maps[id], "trashedAt" in JSON.parse(localStorage.getItem("orbitnotes.unified.v3")!).maps[id]], k);
    expect(await stamped(keep)).toEqual([true, true]);
    const after = await page.evaluate(() => {
      const s = window.__mm!.store;
      const active = s.maps[s.activeMapId];
      return { trash: s.trash.length, name: active.name, tabs: s.openTabs.map((id) => s.maps[id].name), nodes: Object.keys(active.nodes).length, toast: document.getElementById("toast")!.textContent };
    });
    expect(after).toEqual({ trash: 1, name: "Untitled map", tabs: ["Untitled map"], nodes: 1, toast: "\u201CKyoto in autumn\u201D moved to Trash" });
    expect(await focusedKey(page)).toBe("trash:" + keep);
    expect((await panel(page)).trash).toEqual(["trash:Kyoto in autumn"]);

    await page.keyboard.press("Enter");
    expect(await page.evaluate(() => [window.__mm!.store.trash.length, window.__mm!.currentMap()!.name, document.getElementById("toast")!.textContent])).toEqual([0, "Kyoto in autumn", "\u201CKyoto in autumn\u201D restored"]);
    expect(await stamped(keep)).toEqual([false, false]);

    // Back to Trash from the row menu, then deleted for good from the Trash row's menu.
    await page.evaluate((k) => {
      const row = document.querySelector(`#allList [data-tkey="all:${k}"]`) as HTMLElement;
      row.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 60, clientY: 300 }));
    }, keep);
    expect(await page.$$eval("#libMenu [data-lib]", (els) => els.map((e) => e.textContent))).toEqual(["Open map", "Add to Favorites", "Delete map…"]);
    await page.click('#libMenu [data-lib="delmap"]');
    await page.keyboard.press("Enter");
    await page.evaluate((k) => {
      const row = document.querySelector(`#trashList [data-tkey="trash:${k}"]`) as HTMLElement;
      row.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 60, clientY: 300 }));
    }, keep);
    await page.click('#libMenu [data-lib="forever"]');
    expect(await page.textContent("#confirmOverlay h2")).toBe("Delete \u201CKyoto in autumn\u201D permanently?");
    await page.click("#bResetConfirm");
    expect(await page.evaluate((k) => [k in window.__mm!.store.maps, window.__mm!.store.trash.includes(k), document.getElementById("toast")!.textContent], keep)).toEqual([false, false, "Map deleted"]);
    expect((await panel(page)).trashNote).toBe("Trash is empty");
    await context.close();
  });
});

describe("row menu", () => {
  it("favours a map, stays inside the window near the corner, and Escape returns to its row", async () => {
    const { page, context } = await open();
    const key = await page.evaluate(() => document.querySelector("#allList .map-row:not(.node-row)")!.getAttribute("data-tkey")!);
    const row = page.locator(`#allList [data-tkey="${key}"]`);
    await row.click({ button: "right" });
    expect(await page.evaluate(() => document.activeElement?.getAttribute("data-lib"))).toBe("open");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    const name = await page.evaluate((k) => window.__mm!.store.maps[k.split(":")[1]].name, key);
    expect((await panel(page)).favorites.at(-1)).toBe("fav:" + name);
    expect(await focusedKey(page)).toBe(key);

    await page.evaluate((k) => {
      const r = document.querySelector(`[data-tkey="${k}"]`) as HTMLElement;
      r.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: innerWidth - 2, clientY: innerHeight - 2 }));
    }, key);
    const box = await page.evaluate(() => {
      const r = document.getElementById("libMenu")!.getBoundingClientRect();
      return { right: innerWidth - r.right, bottom: innerHeight - r.bottom };
    });
    // Whole-pixel placement of a menu whose height may be fractional.
    for (const gap of [box.right, box.bottom]) {
      expect(gap).toBeGreaterThan(7.4);
      expect(gap).toBeLessThan(9);
    }
    expect(await page.$$eval("#libMenu [data-lib]", (els) => els.map((e) => e.textContent))).toContain("Remove from Favorites");
    await page.keyboard.press("Escape");
    expect(await page.evaluate(() => document.getElementById("libMenu")!.hidden)).toBe(true);
    expect(await focusedKey(page)).toBe(key);

    // A node row's menu; "Show on map" selects the node and leaves the tree.
    const nodeKey = await page.evaluate(() => document.querySelector("#allList .node-row")!.getAttribute("data-tkey")!);
    await page.locator(`[data-tkey="${nodeKey}"]`).click({ button: "right" });
    expect(await page.$$eval("#libMenu [data-lib]", (els) => els.map((e) => e.getAttribute("data-lib")))).toEqual(["show", "rename", "child", "fold", "delnode"]);
    await page.click('#libMenu [data-lib="show"]');
    expect(await page.evaluate(() => window.__mm!.selected)).toBe(nodeKey.split(":").pop());
    expect(await focusedKey(page)).toBe("canvas");
    // A press elsewhere closes an open row menu.
    await page.locator(`[data-tkey="${nodeKey}"]`).click({ button: "right" });
    await page.mouse.click(800, 500);
    expect(await page.evaluate(() => document.getElementById("libMenu")!.hidden)).toBe(true);
    await context.close();
  });
});

describe("tree pointer", () => {
  it("the twisty toggles, a click selects in place, a double click on a node leaves the tree", async () => {
    const { page, context } = await open();
    const key = await page.evaluate(() => document.querySelectorAll("#allList .map-row:not(.node-row)")[1].getAttribute("data-tkey")!);
    const expanded = () => page.getAttribute(`[data-tkey="${key}"]`, "aria-expanded");
    await page.click(`[data-tkey="${key}"] [data-twisty]`);
    expect(await expanded()).toBe("true");
    await page.click(`[data-tkey="${key}"] [data-twisty]`);
    expect(await expanded()).toBe("false");
    // A double click on an expandable map row opens the map, as its clicks did, and keeps the focus in the tree.
    await page.dblclick(`[data-tkey="${key}"] .map-name`);
    expect(await page.evaluate(() => window.__mm!.currentMap()!.id)).toBe(key.split(":")[1]);
    expect(await focusedKey(page)).toBe(key);
    await page.click(`[data-tkey="${key}"] [data-twisty]`);
    const nodeKey = await page.evaluate((k) => document.querySelector(`[data-parent="${k}"]`)!.getAttribute("data-tkey")!, key);
    await page.click(`[data-tkey="${nodeKey}"] .map-name`);
    expect(await page.evaluate(() => window.__mm!.selected)).toBe(nodeKey.split(":").pop());
    expect(await focusedKey(page)).toBe(nodeKey);
    await page.dblclick(`[data-tkey="${nodeKey}"] .map-name`);
    expect(await focusedKey(page)).toBe("canvas");

    // The panel's own context menu is suppressed, except over the search field.
    const suppressed = await page.evaluate(() =>
      ["libScroll", "mapSearch"].map((id) => {
        const e = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
        document.getElementById(id)!.dispatchEvent(e);
        return e.defaultPrevented;
      }),
    );
    expect(suppressed).toEqual([true, false]);
    await context.close();
  });
});
