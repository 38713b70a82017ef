/** Small 2D vector helpers shared by the scene builders. */

export interface Pt {
  x: number;
  y: number;
}

/** Directions shorter than this have no meaningful unit vector. */
const TINY = 1e-9;

export function add(a: Pt, b: Pt): Pt {
  return { x: a.x + b.x, y: a.y + b.y };
}

export function sub(a: Pt, b: Pt): Pt {
  return { x: a.x - b.x, y: a.y - b.y };
}

export function scale(a: Pt, k: number): Pt {
  return { x: a.x * k, y: a.y * k };
}

export function len(a: Pt): number {
  return Math.hypot(a.x, a.y);
}

export function dot(a: Pt, b: Pt): number {
  return a.x * b.x + a.y * b.y;
}

/**
 * The unit vector of `v`, or `fallback` when `v` has (almost) no length or is not finite.
 * A zero direction must never become NaN in geometry or path data.
 */
export function unitOr(v: Pt, fallback: Pt): Pt {
  const l = Math.hypot(v.x, v.y);
  if (!(l > TINY) || !Number.isFinite(l)) return fallback;
  return { x: v.x / l, y: v.y / l };
}
