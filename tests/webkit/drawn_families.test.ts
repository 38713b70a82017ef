/**
 * The font stacks labels are drawn in, in WebKitGTK: leading families that
 * give no font here are left out of measuring and drawing, and a label drawn
 * in the shortened stack must look exactly like one drawn in the full stack:
 * the same widths on the canvas, and the same advance and box as SVG text.
 */
import { expect, it } from "vitest";
import { bundleForPage, servePage } from "../browser/harness";
import { MEASURE_FONTS, MEASURE_LABELS } from "../browser/measure_cases";
import { evalInWebKit } from "./driver";

const ENTRY = `
  import { canvasMeasurer } from "./page/src/layout/canvas-measure";
  import { withoutMissingLeaders } from "./page/src/layout/font-presence";
  import { FONT_STACK, ORGANIC_FONT, fontText } from "./page/src/layout/fonts";
  import { drawnFamilies } from "./page/src/paint/drawn-families";
  Object.assign(((window as any).__layout ??= {}), { canvasMeasurer, withoutMissingLeaders, FONT_STACK, ORGANIC_FONT, fontText, drawnFamilies });`;

const RUNNER = `(input) => {
  const L = window.__layout;
  const measure = L.canvasMeasurer();
  const reference = L.canvasMeasurer(document, null);
  const stacks = {};
  for (const s of input.stacks) stacks[s] = L.withoutMissingLeaders(s, measure);
  const drawn = L.drawnFamilies(measure)(L.ORGANIC_FONT);
  // Asked with the first label font measured in the stack, it probes at that font and finds the same families.
  const probed = input.fonts.map(([weight, size]) => {
    const fonts = [];
    const stack = L.drawnFamilies((font, text) => (fonts.push(font), measure(font, text)), document.implementation.createHTMLDocument(""))(L.ORGANIC_FONT, weight, size);
    return { stack, elsewhere: fonts.filter((f) => !f.startsWith(L.fontText(weight, size, ""))) };
  });
  const canvas = [];
  for (const [weight, size] of input.fonts)
    for (const text of input.labels) {
      const full = L.fontText(weight, size, L.ORGANIC_FONT);
      const short = L.fontText(weight, size, drawn);
      canvas.push({ font: full, text, full: reference(full, text), short: measure(short, text) });
    }
  // SVG labels: one asks for the stack in its attribute (the rule applies), the other has the
  // full stack as its own style, which no rule overrides.
  const ns = "http://www.w3.org/2000/svg";
  const svg = document.createElementNS(ns, "svg");
  svg.setAttribute("width", "1200");
  svg.setAttribute("height", "200");
  document.documentElement.appendChild(svg);
  const svgRows = [];
  for (const [weight, size] of input.fonts)
    for (const text of input.labels) {
      const make = (inline) => {
        const t = document.createElementNS(ns, "text");
        t.setAttribute("x", "10");
        t.setAttribute("y", "100");
        t.setAttribute("font-size", size + "px");
        t.setAttribute("font-weight", String(weight));
        t.setAttribute("font-family", L.ORGANIC_FONT);
        if (inline) t.style.fontFamily = L.ORGANIC_FONT;
        t.textContent = text;
        svg.appendChild(t);
        const b = t.getBBox();
        const row = { family: getComputedStyle(t).fontFamily, length: t.getComputedTextLength(), box: [b.x, b.y, b.width, b.height] };
        t.remove();
        return row;
      };
      svgRows.push({ text, weight, size, rule: make(false), full: make(true) });
    }
  return { stacks, drawn, probed, canvas, svgRows };
}`;

it("leaves out leading families that give no font, and draws labels exactly as the full stack does", async () => {
  const bundle = await bundleForPage(ENTRY);
  const server = await servePage();
  const stacks = ['"DejaVu Sans", "Inter"', '"No Such Family", "DejaVu Sans", "Inter"', '"Inter", "No Such Family", serif'];
  let got: {
    stacks: Record<string, string>;
    drawn: string;
    probed: Array<{ stack: string; elsewhere: string[] }>;
    canvas: Array<{ font: string; text: string; full: number; short: number }>;
    svgRows: Array<{ text: string; rule: { family: string; length: number; box: number[] }; full: { family: string; length: number; box: number[] } }>;
  };
  try {
    got = (await evalInWebKit({
      url: `${server.url}import-bundle.js`,
      script: `${bundle};\nreturn (${RUNNER})(${JSON.stringify({ labels: MEASURE_LABELS, fonts: MEASURE_FONTS, stacks })});`,
      timeoutMs: 120_000,
    })) as typeof got;
  } finally {
    await server.close();
  }
  // This machine has neither rounded face: the Organic stack is drawn from the pinned family on.
  expect(got.drawn).toBe('"Inter", -apple-system, BlinkMacSystemFont, "SF Pro Text", "Segoe UI", Arial, sans-serif');
  expect(got.probed).toEqual(got.probed.map(() => ({ stack: got.drawn, elsewhere: [] })));
  expect(got.stacks).toEqual({
    '"DejaVu Sans", "Inter"': '"DejaVu Sans", "Inter"',
    '"No Such Family", "DejaVu Sans", "Inter"': '"DejaVu Sans", "Inter"',
    '"Inter", "No Such Family", serif': '"Inter", "No Such Family", serif',
  });
  expect(got.canvas.filter((r) => r.full !== r.short)).toEqual([]);
  expect(got.svgRows.every((r) => r.rule.family !== r.full.family)).toBe(true);
  expect(got.svgRows.filter((r) => r.rule.length !== r.full.length || r.rule.box.join() !== r.full.box.join())).toEqual([]);
}, 180_000);
