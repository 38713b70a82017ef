import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { bundleForPage, useBrowserAndPage } from "./harness";
import { MEASURE_BUNDLE_ENTRY, MEASURE_CASE_RUNNER, MEASURE_FONTS, MEASURE_LABELS, type MeasureOutcome } from "./measure_cases";

let page: Page;

/** The layout modules bundled for the page, exposed as window.__layout. */
const layoutBundle = () =>
  bundleForPage(`
    import { createTextGeometry } from "./page/src/layout/text";
    import { canvasMeasurer } from "./page/src/layout/canvas-measure";
    import { FONT_STACK, fontText } from "./page/src/layout/fonts";
    (window as any).__layout = { createTextGeometry, canvasMeasurer, FONT_STACK, fontText };`);

useBrowserAndPage(async (browser, server) => {
  page = await browser.newPage();
  await page.goto(server.url);
  await page.addScriptTag({ content: await layoutBundle() });
  await page.addScriptTag({ content: await bundleForPage(MEASURE_BUNDLE_ENTRY) });
});

describe("text measurement in the browser", () => {
  it("measures with the pinned family and agrees with laid-out text", async () => {
    const got = await page.evaluate(() => {
      const L = (window as any).__layout;
      const measure = L.canvasMeasurer();
      const samples = ["Walking shoes and camera", "Kyoto in autumn", "Philosopher's Path", "Kiyomizu-dera"];
      const rows = samples.map((text) => {
        const font = L.fontText(550, 13, L.FONT_STACK);
        const span = document.createElement("span");
        span.style.font = font;
        span.style.whiteSpace = "pre";
        span.style.position = "absolute";
        span.textContent = text;
        document.body.appendChild(span);
        const dom = span.getBoundingClientRect().width;
        span.remove();
        return {
          canvas: measure(font, text),
          dom,
          inter: measure(L.fontText(550, 13, '"Inter"'), text),
          other: measure(L.fontText(550, 13, '"DejaVu Sans"'), text),
        };
      });
      return { stack: L.FONT_STACK, rows };
    });
    expect(got.stack.startsWith('"Inter"')).toBe(true);
    for (const r of got.rows) {
      expect(r.canvas).toBeGreaterThan(0);
      expect(Math.abs(r.canvas - r.dom)).toBeLessThan(0.5);
      expect(r.canvas).toBeCloseTo(r.inter, 6);
      expect(Math.abs(r.canvas - r.other)).toBeGreaterThan(0.5);
    }
  });

  it("measures every label exactly as a document canvas does", async () => {
    const got = (await page.evaluate(`(${MEASURE_CASE_RUNNER})(${JSON.stringify({ labels: MEASURE_LABELS, fonts: MEASURE_FONTS })})`)) as MeasureOutcome;
    expect(got.offscreen).toBe(true);
    expect(got.rows.filter((r) => r.measured !== r.reference)).toEqual([]);
    expect(got.rows.every((r) => r.measured > 0)).toBe(true);
  });

  it("wraps a title within its width with real widths", async () => {
    const got = await page.evaluate(() => {
      const L = (window as any).__layout;
      const geo = L.createTextGeometry(L.canvasMeasurer());
      const lines: string[] = geo.wrapText("Walking shoes and camera", 104, 13, 550, 2);
      return { lines, widths: lines.map((l) => geo.textWidth(l, 13, 550)), again: geo.wrapText("Walking shoes and camera", 104, 13, 550, 2) === lines };
    });
    expect(got.lines).toHaveLength(2);
    expect(got.lines[1]!.split(" ").length).toBeGreaterThan(1);
    for (const w of got.widths) expect(w).toBeLessThanOrEqual(104);
    expect(got.again).toBe(true);
  });
});
