/** Organic branch geometry: the frame curve, its samples, the tapered outline and fork offsets. */
import { IdTable } from "../model/id-table";
import { f2 } from "./number-format";
import type { Scene, SceneItem } from "./scene-types";
import { cubicAt, smoothSegments } from "./smooth-path";
import { add, len, scale, sub, type Pt } from "./vec";

/** A branch's centre curve: a cubic from S to Q with controls c1, c2, and the lead back into the parent. */
export interface OrganicFrame {
  S: Pt;
  c1: Pt;
  c2: Pt;
  Q: Pt;
  len: number;
  lead: number;
  leadDir: Pt;
}

/** The frame of a non-root Organic item; `forkOffset` moves the start sideways across the parent's tip. */
export function organicFrame(item: SceneItem, forkOffset = 0): OrganicFrame {
  const f = workOutFrame(item, forkOffset);
  return {
    S: { x: f.sx, y: f.sy },
    c1: { x: f.c1x, y: f.c1y },
    c2: { x: f.c2x, y: f.c2y },
    Q: { x: f.qx, y: f.qy },
    len: f.len,
    lead: f.lead,
    leadDir: item.S0 ? item.S0.dir : { x: f.dirX, y: f.dirY },
  };
}

/**
 * Hands `take` the points of `organicFrame(item, forkOffset)` that bound its curve: S, c1,
 * c2 and Q, then the start of the lead when there is one. A paint asks this of every item,
 * and the frame's small records per item were most of what a paint of a large map left for
 * the garbage collector, so it reads the numbers without making the frame.
 */
export function organicFramePoints(item: SceneItem, forkOffset: number, take: (x: number, y: number) => void): void {
  const f = workOutFrame(item, forkOffset);
  take(f.sx, f.sy);
  take(f.c1x, f.c1y);
  take(f.c2x, f.c2y);
  take(f.qx, f.qy);
  if (f.lead) take(f.sx - f.dirX * f.lead, f.sy - f.dirY * f.lead);
}

/** Directions shorter than this have no unit vector (as in `unitOr`). */
const TINY = 1e-9;

/** The numbers of the frame `workOutFrame` worked out last; one record, reused by every call. */
const worked = { sx: 0, sy: 0, c1x: 0, c1y: 0, c2x: 0, c2y: 0, qx: 0, qy: 0, len: 0, lead: 0, dirX: 0, dirY: 0 };

/**
 * Works out an item's frame in plain numbers: the start pushed sideways by the fork offset,
 * a start direction pointing away from the target turned toward it, both controls bent
 * along the normal of the chord, and the lead of a word's child back into its parent.
 */
function workOutFrame(item: SceneItem, forkOffset: number): typeof worked {
  const S0 = item.S0;
  const s0x = S0 ? S0.x : item.A.x;
  const s0y = S0 ? S0.y : item.A.y;
  const dir0x = S0 ? S0.dir.x : item.side || 1;
  const dir0y = S0 ? S0.dir.y : 0;
  // upNormal(S0.dir), without -0.
  let ux = dir0y;
  let uy = -dir0x;
  if (uy > 0 || (uy === 0 && ux < 0)) {
    ux = -ux;
    uy = -uy;
  }
  ux += 0;
  uy += 0;
  const Sx = s0x + ux * forkOffset;
  const Sy = s0y + uy * forkOffset;
  const Qx = item.A.x;
  const Qy = item.A.y;
  const vx = Qx - Sx;
  const vy = Qy - Sy;
  const vl = Math.hypot(vx, vy);
  const unit = vl > TINY && Number.isFinite(vl);
  const cx = unit ? vx / vl : dir0x;
  const cy = unit ? vy / vl : dir0y;
  const l = vl || 1;
  let dx = dir0x;
  let dy = dir0y;
  if (dx * cx + dy * cy < 0.15) {
    const wx = dx + cx * 2;
    const wy = dy + cy * 2;
    const wl = Math.hypot(wx, wy);
    const turned = wl > TINY && Number.isFinite(wl);
    dx = turned ? wx / wl : cx;
    dy = turned ? wy / wl : cy;
  }
  const nx = -cy;
  const ny = cx;
  const bend = (item.bend || 0) * 1.333;
  const ex = item.e ? item.e.x : item.side || 1;
  const ey = item.e ? item.e.y : 0;
  const k1 = 0.42 * l;
  const k2 = 0.36 * l;
  worked.sx = Sx;
  worked.sy = Sy;
  worked.c1x = Sx + dx * k1 + nx * bend;
  worked.c1y = Sy + dy * k1 + ny * bend;
  worked.c2x = Qx - ex * k2 + nx * bend;
  worked.c2y = Qy - ey * k2 + ny * bend;
  worked.qx = Qx;
  worked.qy = Qy;
  worked.len = l;
  worked.lead = S0?.tip ? 2 * (item.r0 ?? 0) + 2 : 0;
  worked.dirX = dir0x;
  worked.dirY = dir0y;
  return worked;
}

/** One sample of a branch: point, unit tangent, half-width. */
export interface BranchSample {
  p: Pt;
  d: Pt;
  r: number;
}

/** Points along the branch (lead, curve, then the word's run) with their tapered half-widths. */
export function organicSamples(item: SceneItem, frame: OrganicFrame): BranchSample[] {
  const pts: Array<{ p: Pt; d: Pt; lead: boolean }> = [];
  if (frame.lead > 0) {
    const k = Math.max(2, Math.ceil(frame.lead / 3));
    for (let i = 0; i < k; i++) {
      pts.push({ p: sub(frame.S, scale(frame.leadDir, frame.lead * (1 - i / k))), d: frame.leadDir, lead: true });
    }
  }
  const n = Math.min(140, Math.max(10, Math.ceil(frame.len / 3)));
  for (let i = 0; i <= n; i++) {
    const at = cubicAt(frame.S, frame.c1, frame.c2, frame.Q, i / n);
    pts.push({ p: at.p, d: at.d, lead: false });
  }
  if (!item.m.boxed && item.e && item.T) {
    const runLen = item.m.runLen ?? 0;
    const count = Math.max(2, Math.ceil(runLen / 4));
    for (let j = 1; j <= count; j++) pts.push({ p: add(item.A, scale(item.e, (runLen * j) / count)), d: item.e, lead: false });
  }
  const arc: number[] = [0];
  for (let i = 1; i < pts.length; i++) {
    const touchesLead = pts[i]!.lead || pts[i - 1]!.lead;
    arc.push(arc[i - 1]! + (touchesLead ? 0 : len(sub(pts[i]!.p, pts[i - 1]!.p))));
  }
  const total = arc[arc.length - 1]!;
  const r0 = item.r0 ?? 0;
  const rEnd = item.rEnd ?? 0;
  const taper = item.taper ?? 1;
  return pts.map((s, i) => ({
    p: s.p,
    d: s.d,
    r: total > 0 ? rEnd + (r0 - rEnd) * (1 - arc[i]! / total) ** taper : r0,
  }));
}

function cross(a: Pt, b: Pt): number {
  return a.x * b.y - a.y * b.x;
}

/** Two quarter-turn arcs of radius r round p, from `from` via `front` to `to`. */
function roundCap(p: Pt, r: number, from: Pt, front: Pt, to: Pt): string {
  const arc = (a: Pt, b: Pt): string => {
    const sweep = cross(sub(a, p), sub(b, p)) > 0 ? 1 : 0;
    return ` A ${f2(r)} ${f2(r)} 0 0 ${sweep} ${f2(b.x)} ${f2(b.y)}`;
  };
  return arc(from, front) + arc(front, to);
}

/**
 * The filled outline of a branch: along the left edge, a round cap at the end (or a flat
 * end under a word that has visible children), back along the right edge, a round cap at
 * the start.
 */
export function organicOutline(item: SceneItem, frame: OrganicFrame): string {
  const samples = organicSamples(item, frame);
  const left = samples.map((s) => ({ x: s.p.x - s.r * s.d.y, y: s.p.y + s.r * s.d.x }));
  const right = samples.map((s) => ({ x: s.p.x + s.r * s.d.y, y: s.p.y - s.r * s.d.x }));
  const last = samples.length - 1;
  let path = `M ${f2(left[0]!.x)} ${f2(left[0]!.y)}` + smoothSegments(left);
  if (!item.m.boxed && item.kids > 0) {
    path += ` L ${f2(right[last]!.x)} ${f2(right[last]!.y)}`;
  } else {
    const s = samples[last]!;
    path += roundCap(s.p, s.r, left[last]!, add(s.p, scale(s.d, s.r)), right[last]!);
  }
  path += smoothSegments(right.slice().reverse());
  const s0 = samples[0]!;
  path += roundCap(s0.p, s0.r, right[0]!, sub(s0.p, scale(s0.d, s0.r)), left[0]!);
  return path + " Z";
}

/**
 * Sideways offsets of branch starts: the children of a word (all leaving from its tip) or of
 * a boxed node (per side) fan evenly across the parent's tip, the outermost flush with its
 * edges. The root's children and single children get none. With `parents`, only the
 * offsets of those parents' children.
 */
export function forkOffsets(scene: Scene, parents?: Iterable<string>): IdTable<number> {
  const out = new IdTable<number>();
  const groups = new IdTable<SceneItem[]>();
  const take = (it: SceneItem): void => {
    const p = it.parent;
    if (!p || !p.parent) return;
    const key = p.m.boxed ? `${p.id}\u0001${it.side}` : p.id;
    let g = groups.get(key);
    if (!g) groups.set(key, (g = []));
    g.push(it);
  };
  if (parents) {
    // Only the children of these parents, in the order the scene has them.
    for (const pid of parents instanceof Set ? parents : new Set(parents)) {
      for (const k of scene.idx.kids.get(pid) ?? []) {
        const it = scene.info.get(k.id);
        if (it && it.parent?.id === pid) take(it);
      }
    }
  } else for (const id of scene.order) take(scene.info.get(id)!);
  for (const [, g] of groups) {
    if (g.length < 2) continue;
    const sorted = g.slice().sort((a, b) => a.A.y - b.A.y);
    const p = sorted[0]!.parent!;
    sorted.forEach((child, i) => {
      const spread = Math.max(0, (p.rEnd || 1) - (child.r0 ?? 0));
      out.set(child.id, spread * (1 - (2 * i) / (sorted.length - 1)));
    });
  }
  return out;
}
