/**
 * How the editor looks inside the host's chrome, as laid out: tabs keep
 * their names apart, contents stay inside their pills and bars, fields read,
 * and toolbars end with a button.
 */
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { installChromeScript } from "./chrome_fixture";
import { CHROME_ANSWERS, installFakeHost, seedStoreOnce, useContextPerTest } from "./harness";

const browserTests = useContextPerTest();

/**
 * The editor with the chrome sheet as the host adds it: on the demo seed, or
 * on `stored` (a store text put into page storage before the page loads).
 */
async function open(options: { stored?: string; width?: number } = {}): Promise<Page> {
  const context = await browserTests.open({ viewport: { width: options.width ?? 1440, height: 900 }, reducedMotion: "reduce" });
  await installFakeHost(context, CHROME_ANSWERS);
  if (options.stored !== undefined) await seedStoreOnce(context, options.stored);
  await installChromeScript(context);
  const page = await context.newPage();
  await page.goto(browserTests.server.url);
  await page.waitForFunction(() => document.querySelectorAll("#stage .node").length > 0 && !!document.getElementById("host-app-chrome"));
  return page;
}

const nodeId = (page: Page, text: string) =>
  page.evaluate((t) => Object.values(window.__mm!.currentMap()!.nodes).find((n) => n.text === t)!.id, text);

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

/** The WCAG contrast ratio of two computed rgb() colours. */
function contrast(a: string, b: string): number {
  const lum = (c: string) => {
    const [r, g, bl] = (c.match(/[\d.]+/g) ?? []).slice(0, 3).map((v) => {
      const x = Number(v) / 255;
      return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
    }) as [number, number, number];
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x) as [number, number];
  return (hi + 0.05) / (lo + 0.05);
}

describe("looks inside the host's chrome", () => {
  it("keeps the view-menu button's icon, label and chevron inside its pill, with labels and as icons alone", async () => {
    const page = await open();
    const overflow = (icons: boolean) =>
      page.evaluate((asIcons) => {
        document.querySelector(".tb")!.classList.toggle("toolbar-icons", asIcons);
        const pill = document.getElementById("bViewMenu")!.closest(".cap")!.getBoundingClientRect();
        const parts = Array.from(document.querySelectorAll("#bViewMenu > *")).filter((el) => getComputedStyle(el).position !== "absolute");
        return parts.map((el) => {
          const box = el.getBoundingClientRect();
          return Math.max(0, pill.left - box.left, box.right - pill.right);
        });
      }, icons);
    expect(await overflow(false)).toEqual([0, 0, 0]);
    expect(await overflow(true)).toEqual([0, 0]);
  });

  it("shows the tab rename field as a field of its own, its selected text in the accent colours", async () => {
    const page = await open();
    await page.dblclick("#tabstrip .tab.active .tab-name");
    const colours = await page.evaluate(() => {
      const field = document.querySelector("#tabstrip input.tab-editor")!;
      const sel = getComputedStyle(field, "::selection");
      const own = getComputedStyle(field);
      // The accent colours as computed colours, through a probe element.
      const probe = document.createElement("span");
      probe.style.color = "var(--accent-ink)";
      probe.style.backgroundColor = "var(--accent)";
      document.body.appendChild(probe);
      const accent = getComputedStyle(probe);
      const out = { selText: sel.color, selBack: sel.backgroundColor, text: own.color, back: own.backgroundColor, accentInk: accent.color, accent: accent.backgroundColor };
      probe.remove();
      return out;
    });
    expect([colours.selBack, colours.selText]).toEqual([colours.accent, colours.accentInk]);
    expect(contrast(colours.selText, colours.selBack)).toBeGreaterThanOrEqual(4.5);
    // An opaque field whose own text reads, whatever colour the tab around it has.
    expect(colours.back).toMatch(/^rgb\(/);
    expect(contrast(colours.text, colours.back)).toBeGreaterThanOrEqual(4.5);
    expect(contrast(colours.selBack, colours.back)).toBeGreaterThanOrEqual(3);
  });

  it("ends a leaf's node toolbar with its colour button, and names the fold button after what it does", async () => {
    const page = await open();
    const lastShown = async (text: string) => {
      const id = await nodeId(page, text);
      await page.mouse.move(5, 5);
      await page.locator(`#nodes > .node[data-id="${id}"] .node-body`).hover();
      await page.waitForFunction(() => document.getElementById("nodeTools")!.classList.contains("show"));
      return page.evaluate(() => {
        const shown = Array.from(document.querySelectorAll<HTMLElement>("#nodeTools > *")).filter((el) => getComputedStyle(el).display !== "none");
        const last = shown[shown.length - 1]!;
        return { last: last.dataset.act ?? last.className, label: last.getAttribute("aria-label"), tip: last.dataset.tip ?? null };
      });
    };
    expect(await lastShown("Book flights")).toEqual({ last: "color", label: "Branch color", tip: "Branch color" });
    expect(await lastShown("Renew passport")).toEqual({ last: "fold", label: "Fold", tip: "Fold · Space" });
    await page.evaluate(() => {
      const renew = Object.values(window.__mm!.currentMap()!.nodes).find((n) => n.text === "Renew passport")!;
      renew.folded = true;
      window.__mm!.noteNodeWrite(renew.id);
      window.__mm!.render();
    });
    expect(await lastShown("Renew passport")).toEqual({ last: "fold", label: "Unfold", tip: "Unfold · Space" });
  });

  it("renames a new map's root over its label: the text where the label stood, its line just under it", async () => {
    const page = await open();
    // A new map opens the rename on its one-line root inside a tall Organic shape.
    await page.click("#bNewTab");
    await page.waitForFunction(() => !!document.getElementById("nodeEditor"));
    const rootId = await page.evaluate(() => window.__mm!.currentMap()!.rootId);
    const facts = await page.evaluate((id) => {
      const node = document.querySelector(`#nodes > .node[data-id="${id}"]`)!;
      const label = node.querySelector(".node-label")!.getBoundingClientRect();
      const el = document.getElementById("nodeEditor") as HTMLTextAreaElement;
      const box = el.getBoundingClientRect();
      const style = getComputedStyle(el);
      const pad = parseFloat(style.paddingTop);
      const lh = parseFloat(style.lineHeight);
      const rows = Math.round((el.clientHeight - pad - parseFloat(style.paddingBottom)) / lh);
      const lines = Array.from(node.querySelectorAll(".sel-underline, .c-underline")).filter((u) => getComputedStyle(u).visibility !== "hidden");
      return { labelCy: label.top + label.height / 2, labelBottom: label.bottom, firstRowCy: box.top + pad + lh / 2, rows, line: box.bottom, painted: lines.length };
    }, rootId);
    expect(facts.rows).toBe(1);
    expect(Math.abs(facts.firstRowCy - facts.labelCy)).toBeLessThanOrEqual(3);
    // The field's own line lies just under the text, not at the foot of the shape; no painted line besides it.
    expect(facts.line - facts.labelBottom).toBeLessThanOrEqual(14);
    expect(facts.painted).toBe(0);
  });
});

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
      const page = await open({ stored: storeWithTabs(count), width: 1280 });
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
    const page = await open({ stored: storeWithTabs(6), width: 1280 });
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
