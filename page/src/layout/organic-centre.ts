/**
 * The Organic centre: the soft shape under the root title, grown until every main
 * branch can start under its rim and clear of the title text.
 */
import type { NodeMetrics } from "./scene-types";
import { ORG } from "./constants";
import { smoothClosed } from "./smooth-path";
import type { Pt } from "./vec";

/** 32-bit FNV-1a over the UTF-16 code units, unsigned. */
export function hashString(text: string): number {
  let h = 2166136261;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 16777619);
  }
  return h >>> 0;
}

type CentreShapeMetrics = Pick<NodeMetrics, "shape" | "w" | "h" | "r" | "n" | "wobble" | "seed">;

/** Distance from the centre to the shape's rim along the unit direction (ux, uy). */
export function centreRim(m: CentreShapeMetrics, ux: number, uy: number): number {
  const hw = m.w / 2;
  const hh = m.h / 2;
  if (m.shape === "oval") return 1 / Math.sqrt((ux / hw) ** 2 + (uy / hh) ** 2);
  if (m.shape === "frame" || m.shape === "rect") {
    const ax = Math.abs(ux);
    const ay = Math.abs(uy);
    const tx = ax < 1e-6 ? Infinity : hw / ax;
    const ty = ay < 1e-6 ? Infinity : hh / ay;
    const t = Math.min(tx, ty);
    if (ax * t <= hw - m.r || ay * t <= hh - m.r) return t;
    const cx = hw - m.r;
    const cy = hh - m.r;
    const q = ax * cx + ay * cy;
    return q + Math.sqrt(Math.max(0, q * q - (cx * cx + cy * cy - m.r * m.r)));
  }
  const n = m.n ?? 2.3;
  const base = 1 / ((Math.abs(ux) / hw) ** n + (Math.abs(uy) / hh) ** n) ** (1 / n);
  const wobble = m.wobble ?? 0;
  if (!wobble) return base;
  const a = Math.atan2(uy, ux);
  const s = m.seed ?? 0;
  return base * (1 + wobble * (0.55 * Math.sin(2 * a + (s % 628) / 100) + 0.45 * Math.sin(3 * a + ((s >>> 10) % 628) / 100)));
}

/**
 * Whether the circle of radius R at (x, y) (relative to the centre) lies inside the rim,
 * tested at 48 points round it: a flat underlay edge can be nearer sideways than along
 * the ray, so the whole round start is tested, not one point.
 */
export function centreHolds(m: CentreShapeMetrics, x: number, y: number, R: number): boolean {
  return pointOutside(m, x, y, R, 0) < 0;
}

/** How many points round a start circle `centreHolds` tests. */
const RIM_TESTS = 48;

/**
 * One of the points `centreHolds` tests that lies outside the rim, by its number, looking from
 * point `from` on round the circle; -1 when every one lies inside. Each point is tested as
 * `centreHolds` tests it, so whether one lies outside does not depend on where the look
 * starts: a search that starts where its last test failed (the next one most likely fails
 * there too) gets the same answers sooner.
 */
function pointOutside(m: CentreShapeMetrics, x: number, y: number, R: number, from: number): number {
  for (let k = 0; k < RIM_TESTS; k++) {
    const i = (from + k) % RIM_TESTS;
    const a = (i / RIM_TESTS) * Math.PI * 2;
    const px = x + Math.cos(a) * R;
    const py = y + Math.sin(a) * R;
    const d = Math.hypot(px, py);
    if (d > 1e-6 && d > centreRim(m, px / d, py / d)) return i;
  }
  return -1;
}

/** Distance along u at which a circle of radius R stops touching the rectangle of half-sizes a, b. */
export function textClearance(a: number, b: number, u: Pt, R: number): number {
  let lo = 0;
  let hi = a + b + R + 4;
  for (let i = 0; i < 26; i++) {
    const t = (lo + hi) / 2;
    const dist = Math.hypot(Math.max(Math.abs(u.x * t) - a, 0), Math.max(Math.abs(u.y * t) - b, 0));
    if (dist >= R) hi = t;
    else lo = t;
  }
  return hi;
}

/** Radius of the hidden start circle: a main branch's start width plus the hiding margin. */
const HIDE_R = ORG.widths[0]!.r0 + ORG.centre.hide;

/** Farthest distance along u at which the start circle still lies inside the rim (0 when it never does). */
export function centreDepth(m: CentreShapeMetrics, u: Pt): number {
  if (!centreHolds(m, 0, 0, HIDE_R)) return 0;
  let lo = 0;
  let hi = centreRim(m, u.x, u.y);
  // Where the last step's circle reached past the rim: a step farther out most likely does too.
  let from = 0;
  for (let i = 0; i < 22; i++) {
    const mid = (lo + hi) / 2;
    const out = pointOutside(m, u.x * mid, u.y * mid, HIDE_R, from);
    if (out < 0) lo = mid;
    else {
      hi = mid;
      from = out;
    }
  }
  return lo;
}

const startMemo = new Map<string, number>();

/**
 * Distance from the centre at which a main branch going along u starts. Memoised by shape
 * and direction: scenes are rebuilt many times while most branches keep their direction.
 */
export function centreStart(m: NodeMetrics, u: Pt): number {
  const key = `${m.shape}|${m.w}|${m.h}|${m.r}|${m.seed ?? 0}|${m.textA}|${m.textB}|${m.clearR}|${u.x}|${u.y}`;
  const hit = startMemo.get(key);
  if (hit !== undefined) return hit;
  const d = Math.max(textClearance(m.textA ?? 0, m.textB ?? 0, u, m.clearR ?? 13), centreDepth(m, u));
  if (startMemo.size > 8000) startMemo.clear();
  startMemo.set(key, d);
  return d;
}

function sizeFor(shape: NodeMetrics["shape"], tw: number, th: number, a: number, b: number, g: number): { w: number; h: number } {
  if (shape === "blob") {
    const A = 1.12 * a + 12 + g;
    return { w: 2 * A, h: 2 * Math.max(1.12 * b + 12 + g, 0.6 * A) };
  }
  if (shape === "none" || shape === "underline") return { w: 2 * (a + 10 + g), h: 2 * (b + 10 + g) };
  if (shape === "oval") return { w: tw + 64 + 2 * g, h: th + 40 + 2 * g };
  return { w: tw + 44 + 2 * g, h: th + 26 + 2 * g };
}

const FIT_DIRECTIONS: readonly Pt[] = Array.from({ length: 96 }, (_, i) => {
  const a = (i / 96) * Math.PI * 2;
  return { x: Math.cos(a), y: Math.sin(a) };
});

const fitMemo = new Map<string, { w: number; h: number; r: number }>();

/**
 * Sizes the centre shape in place: the smallest growth g (0 to 159) for which, in each of
 * 96 directions, the start circle placed at the text clearance holds inside the rim; when
 * none does, the size of g = 159 stays. Memoised by shape, text size and seed, since the
 * root is re-measured on every scene build.
 */
export function fitOrganicCentre(m: NodeMetrics): NodeMetrics {
  const a = m.tw / 2 + 2;
  const b = m.th / 2 + 2;
  const key = `${m.shape}|${m.tw}|${m.th}|${m.seed ?? 0}`;
  let fit = fitMemo.get(key);
  if (!fit) {
    const clearR = m.clearR ?? 13;
    const reach = FIT_DIRECTIONS.map((u) => textClearance(a, b, u, clearR));
    const probe: CentreShapeMetrics = { shape: m.shape, w: 0, h: 0, r: 0, n: m.n, wobble: m.wobble, seed: m.seed };
    // The direction and the point round its circle where the last growth failed: a growth fails
    // as long as one circle does not hold, and the next one most likely fails there too, so each
    // growth starts looking there (every growth that fits still tests every direction).
    const count = FIT_DIRECTIONS.length;
    let dir = 0;
    let point = 0;
    for (let g = 0; g <= 159; g++) {
      const s = sizeFor(m.shape, m.tw, m.th, a, b, g);
      probe.w = s.w;
      probe.h = s.h;
      probe.r = m.shape === "rect" ? 6 : Math.min(s.h / 2, 22);
      let ok = true;
      for (let k = 0; k < count && ok; k++) {
        const i = (dir + k) % count;
        const u = FIT_DIRECTIONS[i]!;
        const out = pointOutside(probe, u.x * reach[i]!, u.y * reach[i]!, HIDE_R, point);
        if (out >= 0) {
          ok = false;
          dir = i;
          point = out;
        }
      }
      if (ok || g === 159) break;
    }
    fit = { w: probe.w, h: probe.h, r: probe.r };
    if (fitMemo.size > 2000) fitMemo.clear();
    fitMemo.set(key, fit);
  }
  m.w = fit.w;
  m.h = fit.h;
  m.r = fit.r;
  return m;
}

/** Closed smooth path of the centre shape around (cx, cy): 72 rim points. */
export function centreOutline(m: NodeMetrics, cx: number, cy: number): string {
  const pts: Pt[] = [];
  for (let i = 0; i < 72; i++) {
    const a = (i / 72) * Math.PI * 2;
    const ux = Math.cos(a);
    const uy = Math.sin(a);
    const d = centreRim(m, ux, uy);
    pts.push({ x: cx + ux * d, y: cy + uy * d });
  }
  return smoothClosed(pts);
}
