/**
 * The placement engine: gives every visible node without a hint a place, without moving
 * what the user placed, and nudges unpinned neighbours aside when a newcomer overlaps them.
 */
import { hasOwn } from "../model/basics";
import { hasHint, hintOf, isPinned } from "../model/hints";
import type { MapRecord, ViewId } from "../model/types";
import { adoptLegacy, adoptPins, anchorPins } from "./adopt";
import { BoxGrid } from "./box-grid";
import { CLS, ORG } from "./constants";
import { buildScene, boxCentre, itemWithOwnHint, rebuildSubtree } from "./scene";
import type { Box, LayoutEnv, Scene, TreeIndex } from "./scene-types";
import { applyHints, gapBetween, stepOut, tidyHints, writeUnpinned } from "./tidy";
import { indexMap } from "./tree-index";
import { noteNodeWrite } from "../model/node-writes";

/** A request made when a sibling is added next to a node: place it beside `near`. */
export interface PlacementRequest {
  near: string;
}

export interface PlacementOptions {
  env: LayoutEnv;
  /** Node id to its placement request; a node's request is consumed by its first placement. */
  requests?: Map<string, PlacementRequest>;
  /** Called when a legacy record was turned into hints (the caller saves the map). */
  onLegacyAdopted?: () => void;
}

/** Upper bounds of the work of `settle`. */
export const SETTLE_MAX_POPS = 600;
export const SETTLE_MAX_SHIFTS = 240;
/** The queue pops of `settle` that look at every node before a grid of the boxes is made. */
export const SETTLE_POPS_BEFORE_GRID = 4;

/** Number of nodes pinned in `view`. */
export function pinnedCount(map: MapRecord, view: ViewId): number {
  let n = 0;
  for (const node of Object.values(map.nodes)) if (isPinned(node, view)) n++;
  return n;
}

/** Top and bottom of the boxes of an item and its visible descendants in the scene. */
export function subtreeExtent(scene: Scene, id: string): { top: number; bottom: number } {
  let top = Infinity;
  let bottom = -Infinity;
  const seen = new Set<string>();
  const queue = [id];
  for (let i = 0; i < queue.length; i++) {
    const cur = queue[i]!;
    if (seen.has(cur)) continue;
    seen.add(cur);
    const it = scene.info.get(cur);
    if (!it) continue;
    top = Math.min(top, it.box.y);
    bottom = Math.max(bottom, it.box.y + it.box.h);
    for (const k of scene.idx.kids.get(cur) ?? []) if (scene.info.has(k.id)) queue.push(k.id);
  }
  return { top, bottom };
}

/**
 * Places one node beside its placed siblings; `pending` holds ids still unplaced (left out
 * of scenes). Returns the scene it placed the node in (the hints as they were before, with
 * the pending ids left out; `built` when the caller has that scene), or null when the node
 * has no placed parent.
 */
export function placeNear(map: MapRecord, view: ViewId, id: string, pending: ReadonlySet<string>, opts: PlacementOptions, built: Scene | null = null): Scene | null {
  const env = opts.env;
  const scene = built ?? buildScene(map, view, { env, skip: pending });
  const node = map.nodes[id];
  if (!node || typeof node.parent !== "string") return null;
  const parentItem = scene.info.get(node.parent);
  if (!parentItem) return null;
  const request = opts.requests?.get(id);
  opts.requests?.delete(id);
  const siblings = (scene.idx.kids.get(node.parent) ?? []).filter((n) => n.id !== id && scene.info.has(n.id));
  const isMain = node.parent === map.rootId;
  let side: 1 | -1;
  if (!isMain) side = parentItem.side === -1 ? -1 : 1;
  else if (request && scene.info.has(request.near) && siblings.some((s) => s.id === request.near)) {
    side = scene.info.get(request.near)!.side === -1 ? -1 : 1;
  } else {
    let left = 0;
    let right = 0;
    for (const s of siblings) {
      if (scene.info.get(s.id)!.side === -1) left++;
      else right++;
    }
    side = left < right ? -1 : 1;
  }
  const onSide = siblings.filter((s) => (scene.info.get(s.id)!.side === -1 ? -1 : 1) === side);
  const order = Number.isFinite(node.order) ? node.order : 0;
  let prev: string | null = null;
  let next: string | null = null;
  for (const s of onSide) {
    const so = Number.isFinite(s.order) ? s.order : 0;
    if (so < order) prev = s.id;
    else if (so > order && next === null) next = s.id;
  }
  // Main branches on the left run upward.
  const flow = isMain && side === -1 ? -1 : 1;
  const depth = (scene.idx.depth.get(node.parent) ?? 0) + 1;
  const gap = gapBetween(view, depth);
  const trial = (dy: number): Box | null => {
    writeUnpinned(node, view, { x: side * stepOut(view, depth, dy), y: dy, side });
    // Only this node's hint changed since `scene`, so its box follows from its parent's item.
    return itemWithOwnHint(scene, id, env)?.box ?? null;
  };
  let dy = 0;
  const neighbour = prev ?? next;
  if (neighbour) {
    const E = subtreeExtent(scene, neighbour);
    // Two passes: the Organic step out depends on dy, so the second corrects the first.
    for (let pass = 0; pass < 2; pass++) {
      const B = trial(dy);
      if (!B) break;
      const top = B.y;
      const bottom = B.y + B.h;
      if (prev) dy += flow === 1 ? E.bottom + gap - top : E.top - gap - bottom;
      else dy += flow === 1 ? E.top - gap - bottom : E.bottom + gap - top;
    }
  }
  trial(dy);
  return scene;
}

function depthOf(map: MapRecord, id: string): number {
  let d = 0;
  let cur = map.nodes[id];
  const seen = new Set<string>();
  while (cur && typeof cur.parent === "string" && !seen.has(cur.id)) {
    seen.add(cur.id);
    cur = map.nodes[cur.parent];
    d++;
  }
  return d;
}

/**
 * Gives every visible node without a hint in `view` a place and returns their ids (empty
 * when none). A map where no visible node has a hint gets the tidy layout; otherwise each
 * unplaced branch goes beside its placed siblings and its subtree is laid out tidily, then
 * neighbours are nudged aside while every pinned node (and its ancestors) stays put.
 */
export function ensurePlaced(map: MapRecord, view: ViewId, opts: PlacementOptions): string[] {
  if (adoptLegacy(map, view, opts.env)) opts.onLegacyAdopted?.();
  adoptPins(map, view, opts.env);
  // Visibility and the tree come from the index alone: no scene is needed to find the
  // nodes without a place, and a map whose hints are all present costs no extra build.
  const idx = indexMap(map);
  // Most drawings have nothing to place: the visible set answers that without the walk.
  let anyMissing = false;
  for (const id of idx.vis) {
    if (id !== map.rootId && !hasHint(map.nodes[id], view)) {
      anyMissing = true;
      break;
    }
  }
  if (!anyMissing) return [];
  // The visible nodes but the root breadth first (the children `shownKids` gives), with
  // those without a place and the pinned ones among them, in one walk.
  let visible = 0;
  const missing: string[] = [];
  const fixed: string[] = [];
  const walk = [map.rootId];
  for (let i = 0; i < walk.length; i++) {
    const id = walk[i]!;
    const list = idx.vis.has(id) ? idx.kids.get(id) : undefined;
    if (!list) continue;
    const below = (idx.depth.get(id) ?? -2) + 1;
    for (const k of list) {
      if (!idx.vis.has(k.id) || idx.depth.get(k.id) !== below) continue;
      visible++;
      walk.push(k.id);
      if (!hasHint(k, view)) missing.push(k.id);
      if (isPinned(k, view)) fixed.push(k.id);
    }
  }
  if (missing.length) placeFound(map, view, opts, idx, { missing, fixed, visible }, null);
  return missing;
}

/**
 * `ensurePlaced`, and the scene of the map in `view` it settled the newcomers in, brought up
 * to date: what `buildScene` now gives (no skipped ids, no forced anchors), for a caller that
 * draws at once, so the map is not built twice. The scene is built first and tells the nodes
 * without a place itself, so a map with nothing to place costs that one build. The scene is
 * null after a tidy layout of the whole map, and when no main branch had a place.
 */
export function placeInScene(map: MapRecord, view: ViewId, opts: PlacementOptions): { placed: string[]; scene: Scene | null } {
  // A map none of whose main branches has a place (a first import, a generated map) gets a
  // layout of most or all of it, after which a scene built first would only be thrown away.
  if (mainBranchesUnplaced(map, view)) return { placed: ensurePlaced(map, view, opts), scene: null };
  if (adoptLegacy(map, view, opts.env)) opts.onLegacyAdopted?.();
  let missing: string[] = [];
  const unanchored: string[] = [];
  // The visible pinned nodes, which placing newcomers must not move.
  let fixed: string[] = [];
  let scene = buildScene(map, view, { env: opts.env, unplaced: missing, unanchored, pinned: fixed });
  // As `adoptPins` does, from the very scene it would build; the pins' new offsets are inputs
  // of their items, so the scene is built again.
  if (unanchored.length) {
    anchorPins(scene, unanchored);
    missing = [];
    fixed = [];
    scene = buildScene(map, view, { env: opts.env, unplaced: missing, pinned: fixed });
  }
  if (!missing.length) return { placed: missing, scene };
  return { placed: missing, scene: placeFound(map, view, opts, scene.idx, { missing, fixed, visible: scene.order.length - 1 }, scene) };
}

/** By map and drawing, the main branch with a hint that answered `mainBranchesUnplaced` last. */
const placedMain = new WeakMap<MapRecord, Partial<Record<ViewId, string>>>();

/**
 * Whether the root has main branches and none of them has a hint in `view`. Either answer
 * places correctly (it only picks the path); a placed map answers at its first main branch,
 * without the index, whose freshness check reads every record. The main branch that
 * answered last answers first: a walk of the node table's keys costs what the map holds in
 * WebKit's engine, even when it stops at the first of them.
 */
function mainBranchesUnplaced(map: MapRecord, view: ViewId): boolean {
  const nodes = map.nodes;
  const known = placedMain.get(map)?.[view];
  if (known !== undefined && hasOwn(nodes, known) && nodes[known]!.parent === map.rootId && hasHint(nodes[known], view)) return false;
  let any = false;
  for (const id in nodes) {
    const node = nodes[id]!;
    if (node.parent !== map.rootId) continue;
    if (hasHint(node, view)) {
      placedMain.set(map, { ...placedMain.get(map), [view]: id });
      return false;
    }
    any = true;
  }
  return any;
}

/**
 * Places the visible nodes without a place (`found.missing`, breadth first; `fixed`: the
 * visible pinned ones; `visible`: how many nodes but the root are visible) and returns the
 * scene settling left up to date, or null after a tidy layout of the whole map. `built` is
 * the map's scene as it stands, when the caller has it.
 */
function placeFound(
  map: MapRecord,
  view: ViewId,
  opts: PlacementOptions,
  idx: TreeIndex,
  found: { missing: string[]; fixed: string[]; visible: number },
  built: Scene | null,
): Scene | null {
  const { missing, fixed } = found;
  if (missing.length === found.visible) {
    applyHints(map, view, tidyHints(map, view, map.rootId, opts.env, idx));
    return null;
  }
  const pending = new Set(missing);
  const subRoots = missing
    .filter((id) => !pending.has(map.nodes[id]!.parent as string))
    .sort((a, b) => depthOf(map, a) - depthOf(map, b) || (map.nodes[a]!.order || 0) - (map.nodes[b]!.order || 0));
  const seeds: string[] = [];
  // The scene the last sub-root was placed in, when nothing was left unplaced then: the
  // map's own scene but for that sub-root's subtree, which settling can bring up to date.
  let last: { scene: Scene; id: string } | null = null;
  for (const sr of subRoots) {
    pending.delete(sr);
    const below: string[] = [];
    // Pending descendants of the sub-root, found through the index (bounded by the map).
    const queue = [sr];
    const seen = new Set<string>();
    for (let i = 0; i < queue.length; i++) {
      if (seen.has(queue[i]!)) continue;
      seen.add(queue[i]!);
      for (const k of idx.kids.get(queue[i]!) ?? []) {
        if (pending.has(k.id)) below.push(k.id);
        queue.push(k.id);
      }
    }
    const whole = pending.size === 0;
    // Before the first placement nothing has changed since `built`, which skips nothing: it is
    // the scene placing the only newcomer needs.
    const scene = placeNear(map, view, sr, pending, opts, whole && !seeds.length ? built : null);
    // Placing changed hints only, so the index of the tree still holds.
    applyHints(map, view, tidyHints(map, view, sr, opts.env, idx), below);
    for (const b of below) pending.delete(b);
    seeds.push(sr, ...below);
    last = scene && whole ? { scene, id: sr } : null;
  }
  if (last) rebuildSubtree(last.scene, last.id, opts.env);
  // Settling keeps the scene it works in up to date: it is the map's scene afterwards.
  const scene = last?.scene ?? buildScene(map, view, { env: opts.env });
  settle(map, view, seeds, { fixed, scene }, opts.env);
  return scene;
}

/** Options of `settle`: ids that, with all their ancestors, never move. */
export interface SettleOptions {
  fixed?: Iterable<string>;
  /**
   * The scene of the map as it stands (built without skipped ids), to settle in instead of
   * building one; settling changes it, so no one else may hold it.
   */
  scene?: Scene;
  /** When given, receives the number of queue pops and shifts the run used. */
  stats?: { pops: number; shifts: number };
}

/** Whether two boxes, each grown by `c` to the right and downward, intersect (strictly). */
export function boxesCollide(a: Box, b: Box, c: number): boolean {
  return a.x < b.x + b.w + c && b.x < a.x + a.w + c && a.y < b.y + b.h + c && b.y < a.y + a.h + c;
}

/** The node and its ancestors, walked at most once each (a parent cycle ends the walk). */
function lineageOf(map: MapRecord, id: string): string[] {
  const out: string[] = [];
  const seen = new Set<string>();
  let cur: string | null | undefined = id;
  while (typeof cur === "string" && map.nodes[cur] && !seen.has(cur)) {
    seen.add(cur);
    out.push(cur);
    cur = map.nodes[cur]!.parent;
  }
  return out;
}

/**
 * Nudges unpinned neighbours vertically until nothing overlaps the seeds, or until 600
 * queue pops or 240 shifts (then the remaining overlaps stay). Returns the moved ids.
 */
export function settle(map: MapRecord, view: ViewId, seeds: Iterable<string>, opts: SettleOptions, env: LayoutEnv): Set<string> {
  const moved = new Set<string>();
  const fixed = new Set<string>();
  for (const id of opts.fixed ?? []) if (map.nodes[id]) for (const a of lineageOf(map, id)) fixed.add(a);
  const movable = (id: string): boolean => id !== map.rootId && !fixed.has(id) && !isPinned(map.nodes[id], view);
  const clearance = view === "classic" ? CLS.gap : ORG.gap;
  // Built once: each shift below brings it up to date where the shift reaches.
  const scene = opts.scene ?? buildScene(map, view, { env });
  // The root, first in the order, lies in every lineage, so no look at it goes further: the
  // order is looked through as it is, without a copy that leaves the root out.
  const ids = scene.order;
  const lineage = new Map<string, string[]>();
  const lineageCached = (id: string): string[] => {
    let l = lineage.get(id);
    if (!l) lineage.set(id, (l = lineageOf(map, id)));
    return l;
  };
  /** The highest movable node on the path from b up to (not into) a's lineage. */
  const unitFor = (b: string, a: string): string | null => {
    const stop = new Set(lineageCached(a));
    let best: string | null = null;
    for (const x of lineageCached(b)) {
      if (stop.has(x)) break;
      if (movable(x)) best = x;
    }
    return best;
  };
  const queue: string[] = [];
  const queued = new Set<string>();
  const enqueue = (id: string): void => {
    if (queued.has(id)) return;
    queued.add(id);
    queue.push(id);
  };
  for (const s of seeds) if (s !== map.rootId && scene.info.has(s)) enqueue(s);
  // Only boxes near a's can collide with it: the grid finds them (with some that cannot),
  // in the order of `ids`, and follows every shift. The order lists each drawn id once.
  // Filing every box costs several looks at every id, so the first pops look at every id
  // (placing one node pops once or twice) and the grid is made, from the boxes as they then
  // stand, only for a run that goes on or at the first shift (which asks it about the boxes
  // the shift moved).
  const filed: { grid: BoxGrid | null; at: Map<string, number> } = { grid: null, at: new Map() };
  /** From index `from` of `ids` up, those whose boxes may collide with `box`: null for all of them. */
  const fileBoxes = (): BoxGrid => {
    if (!filed.grid) {
      ids.forEach((id, i) => filed.at.set(id, i));
      filed.grid = new BoxGrid(
        ids.map((id) => scene.info.get(id)?.box),
        clearance,
      );
    }
    return filed.grid;
  };
  const nearFrom = (box: Box, from: number): number[] | null =>
    filed.grid || pops > SETTLE_POPS_BEFORE_GRID ? fileBoxes().near(box, from) : null;
  /**
   * Whether `d`, in the subtree `unit` that a shift has just moved as one, now meets a box
   * outside that subtree (its ancestors above it aside, as a pop of `d` skips them). The
   * boxes of a subtree keep their places relative to each other when it moves, so only such a
   * meeting is the shift's doing.
   */
  const meetsOutside = (d: string, unit: ReadonlySet<string>): boolean => {
    const D = scene.info.get(d)?.box;
    if (!D) return false;
    const line = lineageCached(d);
    return fileBoxes().some(D, (i) => {
      const b = ids[i]!;
      if (unit.has(b) || line.includes(b)) return false;
      const B = scene.info.get(b)?.box;
      return !!B && boxesCollide(D, B, clearance);
    });
  };
  let pops = 0;
  let shifts = 0;
  while (queue.length && pops < SETTLE_MAX_POPS && shifts < SETTLE_MAX_SHIFTS) {
    const a = queue.shift()!;
    queued.delete(a);
    pops++;
    if (!scene.info.has(a)) continue;
    const aLine = new Set(lineageCached(a));
    let from = 0;
    // The items change only where a shift reaches, so `a`'s is read again only after one.
    let A = scene.info.get(a);
    let near = nearFrom(A!.box, from);
    for (let k = 0; k < (near ? near.length : ids.length - from); k++) {
      if (shifts >= SETTLE_MAX_SHIFTS) break;
      const bAt = near ? near[k]! : from + k;
      const b = ids[bAt]!;
      if (b === a || aLine.has(b)) continue;
      const B = scene.info.get(b);
      if (!A || !B || !boxesCollide(A.box, B.box, clearance)) continue;
      if (lineageCached(b).includes(a)) continue;
      const ca = boxCentre(A.box);
      const cb = boxCentre(B.box);
      const down = cb.y > ca.y || (cb.y === ca.y && b > a);
      let mover = unitFor(b, a);
      let delta = 0;
      if (mover) {
        delta = down ? A.box.y + A.box.h + clearance - B.box.y : A.box.y - clearance - (B.box.y + B.box.h);
      } else {
        mover = unitFor(a, b);
        if (!mover) continue;
        delta = down ? B.box.y - clearance - (A.box.y + A.box.h) : B.box.y + B.box.h + clearance - A.box.y;
      }
      if (Math.abs(delta) < 0.01) continue;
      const hint = hintOf(map.nodes[mover], view);
      if (!hint || !Number.isFinite(hint.y)) continue;
      hint.y += delta;
      noteNodeWrite(mover);
      moved.add(mover);
      shifts++;
      // Only the mover's hint changed: its subtree is all that moves.
      const below = rebuildSubtree(scene, mover, env, true);
      const grid = filed.grid;
      if (grid) {
        for (const id of [mover, ...below]) {
          const i = filed.at.get(id);
          if (i !== undefined) grid.set(i, scene.info.get(id)?.box);
        }
      }
      enqueue(mover);
      // Of the descendants, those the shift brought against a box outside the subtree: the
      // others meet nothing new, and queueing them all would spend the pops on them (a branch
      // of more than 600 nodes would use up every pop before its lowest nodes, those that meet
      // the next branch, were looked at).
      const unit = new Set(below);
      unit.add(mover);
      for (const d of below) if (meetsOutside(d, unit)) enqueue(d);
      enqueue(a);
      // The ids after b are looked at as the boxes now stand.
      from = bAt + 1;
      A = scene.info.get(a);
      near = nearFrom(A!.box, from);
      k = -1;
    }
  }
  if (opts.stats) {
    opts.stats.pops = pops;
    opts.stats.shifts = shifts;
  }
  return moved;
}
