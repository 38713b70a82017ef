/** Numbers as written into the SVG drawing. */

/** Rounded to hundredths (halves upward), shortest decimal form, never a negative zero. */
export function f2(value: number): string {
  const r = Math.round(value * 100) / 100;
  return String(r === 0 ? 0 : r);
}
