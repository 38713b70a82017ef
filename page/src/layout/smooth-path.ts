/** Smooth SVG paths through points, and the pieces of cubic curves the Organic drawing uses. */
import { f2 } from "./number-format";
import type { Pt } from "./vec";

/** Point and unit tangent of the cubic p0..p3 at t (the tangent falls back to p0→p3 where it vanishes). */
export function cubicAt(p0: Pt, p1: Pt, p2: Pt, p3: Pt, t: number): { p: Pt; d: Pt } {
  const u = 1 - t;
  const a = u * u * u;
  const b = 3 * u * u * t;
  const c = 3 * u * t * t;
  const d = t * t * t;
  const p = { x: a * p0.x + b * p1.x + c * p2.x + d * p3.x, y: a * p0.y + b * p1.y + c * p2.y + d * p3.y };
  let dx = 3 * u * u * (p1.x - p0.x) + 6 * u * t * (p2.x - p1.x) + 3 * t * t * (p3.x - p2.x);
  let dy = 3 * u * u * (p1.y - p0.y) + 6 * u * t * (p2.y - p1.y) + 3 * t * t * (p3.y - p2.y);
  let l = Math.hypot(dx, dy);
  if (!(l > 1e-9)) {
    dx = p3.x - p0.x;
    dy = p3.y - p0.y;
    l = Math.hypot(dx, dy);
  }
  return { p, d: l > 1e-9 ? { x: dx / l, y: dy / l } : { x: 1, y: 0 } };
}

function seg(p0: Pt, p1: Pt, p2: Pt, p3: Pt): string {
  const c1x = p1.x + (p2.x - p0.x) / 6;
  const c1y = p1.y + (p2.y - p0.y) / 6;
  const c2x = p2.x - (p3.x - p1.x) / 6;
  const c2y = p2.y - (p3.y - p1.y) / 6;
  return ` C ${f2(c1x)} ${f2(c1y)} ${f2(c2x)} ${f2(c2y)} ${f2(p2.x)} ${f2(p2.y)}`;
}

/** Catmull-Rom cubic segments (" C ...") through consecutive points; the ends repeat their point. */
export function smoothSegments(points: readonly Pt[]): string {
  let out = "";
  const n = points.length;
  for (let i = 0; i + 1 < n; i++) {
    out += seg(points[Math.max(0, i - 1)]!, points[i]!, points[i + 1]!, points[Math.min(n - 1, i + 2)]!);
  }
  return out;
}

/** A closed smooth path through the points: a move to the first, segments with wrapped indices, close. */
export function smoothClosed(points: readonly Pt[]): string {
  const n = points.length;
  if (n === 0) return "";
  let out = `M ${f2(points[0]!.x)} ${f2(points[0]!.y)}`;
  for (let i = 0; i < n; i++) {
    out += seg(points[(i - 1 + n) % n]!, points[i]!, points[(i + 1) % n]!, points[(i + 2) % n]!);
  }
  return out + " Z";
}
