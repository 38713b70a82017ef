/** Number formatting for what is written into the drawing. */
export { f2 } from "../layout/number-format";

/** `value` rounded to `digits` decimals in shortest form, never "-0" (the camera scale uses 4). */
export function fixed(value: number, digits: number): string {
  const p = 10 ** digits;
  const rounded = Math.round(value * p) / p;
  return String(rounded === 0 ? 0 : rounded);
}
