/** Small numeric helpers shared by the page. */

/** `value` held within [min, max]. */
export function clamp(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, value));
}

/** The current time in milliseconds since the epoch. */
export function now(): number {
  return Date.now();
}
