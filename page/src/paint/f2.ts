/** Number formatting for coordinates written into the drawing. */

/**
 * `value` rounded to hundredths (halves upward) in its shortest decimal
 * form: 12.3456 → "12.35", 7 → "7", -0.001 → "0". Never writes "-0".
 * A value that is not finite is written as "0" so that a broken number
 * never reaches an SVG attribute as "NaN".
 */
export function f2(value: number): string {
  if (!Number.isFinite(value)) return "0";
  // A tiny upward nudge corrects binary representation (1.005 * 100 is
  // 100.49999...), so halves written in decimal round upward as a reader expects.
  const scaled = Math.round(value * 100 + 1e-9 * Math.max(1, Math.abs(value)));
  const rounded = scaled / 100;
  if (rounded === 0) return "0";
  return String(rounded);
}

/** `value` rounded to `digits` decimals in shortest form, never "-0" (camera scale uses 4). */
export function fixed(value: number, digits: number): string {
  if (!Number.isFinite(value)) return "0";
  const p = 10 ** digits;
  const rounded = Math.round(value * p) / p;
  if (rounded === 0) return "0";
  return String(rounded);
}
