/**
 * The labels and fonts on which the page's measurer must give exactly the
 * widths of a document canvas's context, shared by the Chromium test and
 * the WebKitGTK run. `MEASURE_CASE_RUNNER` runs in a page that holds the
 * layout bundle as `window.__layout`.
 */
export const MEASURE_LABELS = [
  "Node 1",
  "Generated 1000",
  "Walking shoes and camera",
  "AV To Wa ffi fl — kerning",
  "Ünïcødé façade",
  "日本語のラベル",
  "مرحبا بالعالم",
  "rocket 🚀 sparkles ✨",
  " ",
  "\u2026",
  "a\u00a0b  two  blanks",
  "A long title that would wrap over several lines of a node in the drawing",
];

/** [weight, size] of the label fonts the drawings use, and a few others. */
export const MEASURE_FONTS: Array<[number, number]> = [
  [400, 13],
  [500, 14.5],
  [550, 13],
  [600, 15],
  [700, 17],
  [700, 22],
];

/** In the page: every label in every weight and size of each family list, by both measurers. */
export const MEASURE_CASE_RUNNER = `(input) => {
  const L = window.__layout;
  const measured = L.canvasMeasurer();
  const reference = L.canvasMeasurer(document, null);
  const rows = [];
  for (const family of [L.FONT_STACK, L.ORGANIC_FONT, L.MAC_FONT_STACK])
    for (const [weight, size] of input.fonts)
      for (const text of input.labels) {
        const font = L.fontText(weight, size, family);
        rows.push({ font, text, measured: measured(font, text), reference: reference(font, text) });
      }
  return { offscreen: typeof OffscreenCanvas === "function", rows };
}`;

/** The bundle that adds what the runner needs to `window.__layout`. */
export const MEASURE_BUNDLE_ENTRY = `
  import { canvasMeasurer } from "./page/src/layout/canvas-measure";
  import { FONT_STACK, MAC_FONT_STACK, ORGANIC_FONT, fontText } from "./page/src/layout/fonts";
  Object.assign(((window as any).__layout ??= {}), { canvasMeasurer, FONT_STACK, MAC_FONT_STACK, ORGANIC_FONT, fontText });`;

export interface MeasureOutcome {
  offscreen: boolean;
  rows: Array<{ font: string; text: string; measured: number; reference: number }>;
}
