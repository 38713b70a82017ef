import { describe, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { emitHost, installChromeScript } from "./chrome_fixture";
import { CHROME_ANSWERS, hostCalls, installFakeHost, seedStoreOnce, useContextPerTest } from "./harness";

const browserTests = useContextPerTest();

function node(id: string, parent: string | null, order = 0) {
  return { id, text: id, note: "", parent, color: null, folded: false, shape: null, viewHints: {}, created: 1, modified: 1, order };
}

/** A store of maps m1..mN (root "r<i>" with one child), all open, the given one active. */
function storeText(count: number, active: string, extra: { trash?: string[] } = {}): string {
  const maps: Record<string, unknown> = {};
  for (let i = 1; i <= count; i++) {
    const id = `m${i}`;
    maps[id] = { id, name: `Map ${i}`, created: 1, modified: 10 + i, rootId: `r${i}`, nodes: { [`r${i}`]: node(`r${i}`, null), [`c${i}`]: node(`c${i}`, `r${i}`) }, view: "classic" };
  }
  const trash = extra.trash ?? [];
  if (trash.length) for (const id of trash) (maps[id] as { trashedAt?: number }).trashedAt = 5;
  const openTabs = Object.keys(maps).filter((id) => !trash.includes(id));
  return JSON.stringify({ version: 1, activeMapId: active, openTabs, favorites: [], trash, maps });
}

/** Records the dispatcher's answers and the toasts, from the page's start. */
async function recordAnswers(ctx: BrowserContext): Promise<void> {
  await ctx.addInitScript(() => {
    const w = window as unknown as { __finishes: unknown[]; __states: unknown[] };
    w.__finishes = [];
    w.__states = [];
    window.addEventListener("opalwright:app-menu-finish", (e) => w.__finishes.push((e as CustomEvent).detail));
    window.addEventListener("opalwright:app-menu-state", (e) => w.__states.push((e as CustomEvent).detail));
  });
}

async function openRecorded(stored: string): Promise<Page> {
  const context = await browserTests.open({ viewport: { width: 1440, height: 900 } });
  await recordAnswers(context);
  await seedStoreOnce(context, stored);
  const page = await context.newPage();
  await page.goto(browserTests.server.url);
  await page.waitForFunction(() => !!window.__mm?.currentMap());
  return page;
}

const command = (page: Page, id: string) => page.evaluate((c) => window.dispatchEvent(new CustomEvent("opalwright:app-menu-command", { detail: c })), id);
const finishes = (page: Page) => page.evaluate(() => (window as unknown as { __finishes: unknown[] }).__finishes);
const lastState = (page: Page) =>
  page.evaluate(() => {
    const s = (window as unknown as { __states: Array<{ enabled: string[]; checked: string[]; activeId: string; tabs: unknown[] }> }).__states;
    return s[s.length - 1];
  });
const active = (page: Page) => page.evaluate(() => window.__mm!.store.activeMapId);

describe("the native menu path", () => {
  it("a host menu command reaches the dispatcher and the state it publishes reaches sync_app_menu; quit is answered through finish_app_action", async () => {
    const context = await browserTests.open({ viewport: { width: 1440, height: 900 } });
    await installFakeHost(context, {
      ...CHROME_ANSWERS,
      finish_app_action: "() => null",
    });
    await installChromeScript(context);
    await seedStoreOnce(context, storeText(2, "m1"));
    const page = await context.newPage();
    await page.goto(browserTests.server.url);
    type Sync = { command: string; args: { snapshot?: { activeId: string; tabs: Array<{ id: string; name: string }>; enabled: string[] } } };
    const syncs = async () => ((await hostCalls(page)) as Sync[]).filter((c) => c.command === "sync_app_menu").map((c) => c.args.snapshot!);

    // The relay connects, asks for the state, and the page's answer goes to the host.
    await expect.poll(async () => (await syncs()).some((s) => s.activeId === "m1")).toBe(true);
    const first = (await syncs()).find((s) => s.activeId === "m1")!;
    expect(first.tabs).toEqual([
      { id: "m1", name: "Map 1" },
      { id: "m2", name: "Map 2" },
    ]);
    expect(first.enabled).toEqual(expect.arrayContaining(["quit", "new-map", "next-tab", "open-map"]));

    await emitHost(page, "app-menu-command", "open-map:m2");
    await expect.poll(async () => (await syncs()).at(-1)?.activeId).toBe("m2");
    expect(await active(page)).toBe("m2");

    await emitHost(page, "app-menu-command", "quit");
    await expect.poll(async () => (await hostCalls(page)).filter((c) => c.command === "finish_app_action").map((c) => c.args)).toEqual([{ action: "quit" }]);
  });
});

describe("document commands", () => {
  it("close-tab with one tab finishes close-window and keeps the tab; with two it closes the current one", async () => {
    const page = await openRecorded(storeText(2, "m2"));
    await command(page, "close-tab");
    expect(await page.evaluate(() => window.__mm!.store.openTabs)).toEqual(["m1"]);
    expect(await active(page)).toBe("m1");
    expect(await finishes(page)).toEqual([]);
    await command(page, "close-tab");
    expect(await finishes(page)).toEqual(["close-window"]);
    expect(await page.evaluate(() => window.__mm!.store.openTabs)).toEqual(["m1"]);
  });

  it("the keyboard's close shortcut runs the same command: one tab finishes close-window", async () => {
    const page = await openRecorded(storeText(1, "m1"));
    await page.focus("#canvas");
    await page.keyboard.press("Control+w");
    await expect.poll(() => finishes(page)).toEqual(["close-window"]);
  });

  it("with page storage refusing the save: save shows the window without a Saved toast, an export still downloads", async () => {
    const page = await openRecorded(storeText(1, "m1"));
    await page.evaluate(() => {
      const texts: string[] = [];
      (window as unknown as { __toasts: string[] }).__toasts = texts;
      const toast = document.getElementById("toast")!;
      new MutationObserver(() => texts.push(toast.textContent ?? "")).observe(toast, { childList: true, characterData: true, subtree: true });
      Storage.prototype.setItem = () => {
        throw new DOMException("full", "QuotaExceededError");
      };
    });
    await command(page, "save");
    expect(await finishes(page)).toEqual(["show-window"]);
    const toasts = await page.evaluate(() => (window as unknown as { __toasts: string[] }).__toasts);
    expect(toasts).not.toContain("Saved locally");

    const download = page.waitForEvent("download");
    await command(page, "export-json");
    expect((await download).suggestedFilename()).toBe("Map-1.json");
    expect(await finishes(page)).toEqual(["show-window"]);
  });

  it("open-map of a trashed or unknown map opens nothing but publishes again", async () => {
    const page = await openRecorded(storeText(2, "m1", { trash: ["m2"] }));
    for (const id of ["m2", "nope"]) {
      const before = await page.evaluate(() => (window as unknown as { __states: unknown[] }).__states.length);
      await command(page, "open-map:" + id);
      expect(await active(page)).toBe("m1");
      expect(await page.evaluate(() => window.__mm!.store.trash)).toEqual(["m2"]);
      expect(await page.evaluate(() => (window as unknown as { __states: unknown[] }).__states.length)).toBeGreaterThan(before);
    }
  });

  it("next-tab on the last tab opens the first; previous-tab on the first opens the last", async () => {
    const page = await openRecorded(storeText(3, "m3"));
    await command(page, "next-tab");
    expect(await active(page)).toBe("m1");
    await command(page, "previous-tab");
    expect(await active(page)).toBe("m3");
    expect((await lastState(page)).activeId).toBe("m3");
  });
});

describe("the menu's history items", () => {
  it("follow edits made with the keyboard: Undo after a typed child, Redo after undoing it", async () => {
    const page = await openRecorded(storeText(1, "m1"));
    await page.click("#canvas", { position: { x: 40, y: 40 } });
    expect((await lastState(page)).enabled).not.toContain("undo");
    await page.keyboard.press("Tab");
    await page.keyboard.type("A");
    await page.keyboard.press("Enter");
    await expect.poll(async () => (await lastState(page)).enabled).toContain("undo");
    await page.keyboard.press("Control+z");
    await expect.poll(async () => (await lastState(page)).enabled).toContain("redo");
  });
});

describe("text fields and the menu", () => {
  it("with the palette's field focused, undo undoes the typed text, not the map, and no map command is enabled", async () => {
    const page = await openRecorded(storeText(1, "m1"));
    // One map change, so the map has something to undo.
    await page.evaluate(() => window.__mm!.addChild("r1"));
    const nodesBefore = await page.evaluate(() => Object.keys(window.__mm!.currentMap()!.nodes).length);
    await page.evaluate(() => window.__mm!.openPalette());
    expect(await page.evaluate(() => document.activeElement?.id)).toBe("palSearch");
    const fresh = await lastState(page);
    expect(fresh.enabled).not.toContain("undo");
    await page.keyboard.type("abc");
    await expect.poll(async () => (await lastState(page)).enabled).toContain("undo");
    const typed = await lastState(page);
    expect(typed.enabled.filter((id) => ["child", "sibling", "library", "view-classic", "arrange-map", "new-map"].includes(id))).toEqual([]);

    await command(page, "undo");
    // The field steps back through its own typing (how much one step takes is the browser's).
    const left = await page.evaluate(() => (document.getElementById("palSearch") as HTMLInputElement).value);
    expect(left.length < 3 && "abc".startsWith(left)).toBe(true);
    expect(await page.evaluate(() => Object.keys(window.__mm!.currentMap()!.nodes).length)).toBe(nodesBefore);
  });
});

describe("the menu state as the focus moves", () => {
  const mapItems = (state: { enabled: string[] }) => state.enabled.filter((id) => ["child", "sibling", "view-classic"].includes(id));

  it("greys the map items while a text field has the focus, and enables them again once the focus has left every field", async () => {
    const page = await openRecorded(storeText(1, "m1"));
    await page.focus("#canvas");
    expect(mapItems(await lastState(page))).not.toEqual([]);
    // The focus moves from the canvas into the library's search field: the state published last is the field's.
    await page.focus("#mapSearch");
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    expect(mapItems(await lastState(page))).toEqual([]);
    // The focus leaves for no element: no focusin follows, so the settled state is published afterwards.
    await page.evaluate(() => (document.activeElement as HTMLElement).blur());
    await expect.poll(async () => mapItems(await lastState(page))).not.toEqual([]);
  });
});

describe("opening sheets and inspector sections", () => {
  it("opens the palette, find and quick entry, and brings the inspector's help or a node's note into view out of focus mode", async () => {
    const page = await openRecorded(storeText(1, "m1"));
    const openSheets = () =>
      page.evaluate(() => ["paletteOverlay", "findOverlay", "quickEntryOverlay"].filter((id) => !document.getElementById(id)!.hidden));
    await command(page, "palette");
    expect(await openSheets()).toEqual(["paletteOverlay"]);
    // While a sheet is open the other sheet commands are refused.
    await command(page, "find");
    expect(await openSheets()).toEqual(["paletteOverlay"]);
    await page.keyboard.press("Escape");
    await command(page, "find");
    expect(await openSheets()).toEqual(["findOverlay"]);
    await page.keyboard.press("Escape");
    await command(page, "quick-entry");
    expect(await openSheets()).toEqual(["quickEntryOverlay"]);
    await page.evaluate(() => (document.getElementById("quickEntryOverlay")!.hidden = true));
    // The keyboard's global shortcuts run the same commands.
    await page.evaluate(() => document.getElementById("canvas")!.focus());
    await page.keyboard.press("Control+k");
    expect(await openSheets()).toEqual(["paletteOverlay"]);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Control+f");
    expect(await openSheets()).toEqual(["findOverlay"]);
    await page.keyboard.press("Escape");

    await page.evaluate(() => window.__mm!.setFocusMode(true));
    await command(page, "help");
    const help = await page.evaluate(() => ({
      focus: document.getElementById("win")!.classList.contains("focus"),
      tab: document.querySelector("#inspSeg .on")?.getAttribute("data-mode"),
      rows: document.querySelectorAll("#inspBody kbd").length > 0,
    }));
    expect(help).toEqual({ focus: false, tab: "help", rows: true });

    await page.evaluate(() => window.__mm!.setSelected("c1"));
    await page.evaluate(() => document.getElementById("canvas")!.focus());
    await command(page, "note");
    expect(await page.evaluate(() => [document.activeElement?.id, document.querySelector("#inspSeg .on")?.getAttribute("data-mode")])).toEqual(["inspNote", "props"]);
  });
});
