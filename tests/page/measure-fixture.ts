/**
 * A deterministic text measurer for layout tests: every UTF-16 code unit is as wide
 * as the font size times a per-weight factor (bold text is wider), so widths can be
 * worked out by hand.
 */
import type { TextMeasurer } from "../../page/src/layout/text";

/** Parses "weight sizepx family" and returns [weight, size]. */
export function parseFont(font: string): [number, number] {
  const m = /^(\d+(?:\.\d+)?) (\d+(?:\.\d+)?)px /.exec(font);
  if (!m) throw new Error(`unexpected font text: ${font}`);
  return [Number(m[1]), Number(m[2])];
}

/** Width = code units × size × `perChar` (× 1.1 from weight 600 up). */
export function fixedMeasurer(perChar = 0.5): TextMeasurer {
  return (font, text) => {
    const [weight, size] = parseFont(font);
    return text.length * size * perChar * (weight >= 600 ? 1.1 : 1);
  };
}
