import { afterEach, describe, expect, it } from "vitest";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { installChromeScript } from "./chrome_fixture";
import { installFakeHost, type ServedPage, useBrowserAndPage } from "./harness";

let browser: Browser;
let server: ServedPage;
let context: BrowserContext | null = null;

useBrowserAndPage((b, s) => ((browser = b), (server = s)));
afterEach(async () => {
  await context?.close();
  context = null;
});

/** A store with `count` maps, all open as tabs, the second one active; each root has one coloured child. */
function storeWithTabs(count: number): string {
  const maps: Record<string, unknown> = {};
  const ids: string[] = [];
  for (let i = 0; i < count; i++) {
    const id = `m${i}`;
    const name = `Quarterly planning workshop ${i + 1}`;
    const node = (nid: string, text: string, parent: string | null, color: string | null) => ({
      id: nid, text, note: "", parent, color, folded: false, shape: null, viewHints: {}, created: 1, modified: 1, order: 0,
    });
    maps[id] = { id, name, created: 1, modified: 1, rootId: "r", view: "classic", nodes: { r: node("r", name, null, null), k: node("k", "Goals", "r", "#0f766e") } };
    ids.push(id);
  }
  return JSON.stringify({ version: 1, activeMapId: "m1", openTabs: ids, favorites: [], trash: [], maps });
}

/** The editor with the chrome sheet as the host adds it, on a store of `count` open tabs. */
async function openWithTabs(count: number, width: number): Promise<Page> {
  context = await browser.newContext({ viewport: { width, height: 800 } });
  await installFakeHost(context, {
    menu_accelerators: "() => ({})",
    interface_scale: "() => 100",
    native_traffic_lights: "() => null",
    sync_app_menu: "() => null",
    sync_map_scale: "() => null",
    sync_contrast: "() => null",
  });
  await context.addInitScript((stored: string) => {
    if (sessionStorage.getItem("seeded")) return;
    sessionStorage.setItem("seeded", "1");
    localStorage.setItem("orbitnotes.unified.v3", stored);
  }, storeWithTabs(count));
  await installChromeScript(context);
  const page = await context.newPage();
  await page.goto(server.url);
  await page.waitForFunction((n) => document.querySelectorAll("#tabstrip .tab").length === n && !!document.getElementById("host-app-chrome"), count);
  return page;
}

interface TabBox {
  left: number;
  right: number;
  dot: { left: number; right: number; width: number };
  name: { left: number; right: number; clipped: boolean };
  close: { left: number; right: number; visible: boolean } | null;
}

/** Every tab's box and the boxes of its dot, name and close button, as laid out. */
const tabBoxes = (page: Page): Promise<TabBox[]> =>
  page.evaluate(() =>
    Array.from(document.querySelectorAll<HTMLElement>("#tabstrip .tab")).map((tab) => {
      const box = (el: Element) => el.getBoundingClientRect();
      const t = box(tab);
      const dot = box(tab.querySelector(".tab-dot")!);
      const nameEl = tab.querySelector<HTMLElement>(".tab-name")!;
      const name = box(nameEl);
      const closeEl = tab.querySelector(".tab-close");
      const close = closeEl ? box(closeEl) : null;
      return {
        left: t.left,
        right: t.right,
        dot: { left: dot.left, right: dot.right, width: dot.width },
        name: { left: name.left, right: name.right, clipped: nameEl.scrollWidth > nameEl.clientWidth && getComputedStyle(nameEl).textOverflow === "ellipsis" },
        close: close && closeEl ? { left: close.left, right: close.right, visible: getComputedStyle(closeEl).visibility === "visible" } : null,
      };
    }),
  );

const EPS = 0.5;

describe("tab strip with many tabs", () => {
  for (const count of [6, 16]) {
    it(`keeps ${count} tabs apart: each name ellipsises inside its own tab and no close button lies on a name`, async () => {
      const page = await openWithTabs(count, 1280);
      const tabs = await tabBoxes(page);
      expect(tabs).toHaveLength(count);
      for (const [i, tab] of tabs.entries()) {
        // Dot, name and close button lie inside the tab, in that order, without overlapping.
        expect(tab.dot.width).toBeGreaterThan(0);
        expect(tab.dot.left).toBeGreaterThanOrEqual(tab.left - EPS);
        expect(tab.name.left).toBeGreaterThanOrEqual(tab.dot.right - EPS);
        expect(tab.name.right).toBeLessThanOrEqual((tab.close?.left ?? tab.right) + EPS);
        expect(tab.close!.right).toBeLessThanOrEqual(tab.right + EPS);
        // The long names do not fit: they are cut with an ellipsis, not drawn over the next tab.
        expect(tab.name.clipped).toBe(true);
        if (i > 0) expect(tab.left).toBeGreaterThanOrEqual(tabs[i - 1]!.right - EPS);
      }
    });
  }

  it("shows the close button only on the active, the hovered and the focused tab", async () => {
    const page = await openWithTabs(6, 1280);
    const visible = async () => (await tabBoxes(page)).map((t) => t.close!.visible);
    await page.mouse.move(5, 790);
    expect(await visible()).toEqual([false, true, false, false, false, false]);
    await page.hover("#tabstrip .tab:nth-child(4) .tab-name");
    expect(await visible()).toEqual([false, true, false, true, false, false]);
    await page.mouse.move(5, 790);
    await page.focus("#tabstrip .tab:nth-child(6)");
    expect(await visible()).toEqual([false, true, false, false, false, true]);
  });
});
