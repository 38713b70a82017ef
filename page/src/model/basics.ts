/** Small helpers shared by the page. */

/** `value` held within [min, max]. */
export function clamp(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, value));
}

/** The current time in milliseconds since the epoch. */
export function now(): number {
  return Date.now();
}

/** Whether `key` is an own property of `obj`, so a key like "constructor" never finds an inherited one. */
export function hasOwn(obj: object, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(obj, key);
}
