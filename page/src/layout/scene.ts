/** The scene builder: every visible node as an item with its size, anchor, centre and box. */
import { hintOf } from "../model/hints";
import { IdTable } from "../model/id-table";
import { checkingNodeWrites, tableFollows, unnotedWrite, writeMark, writtenSince, type WriteMark } from "../model/node-writes";
import type { MapRecord, NodeRecord, ViewHint, ViewId } from "../model/types";
import { LayeredMap, LayeredSet } from "./layered";
import { copyItems, SceneInfo } from "./scene-info";
import { metricsEntry, metricsFor, metricsStillHold } from "./metrics";
import { deriveOrganic } from "./organic";
import type { Box, LayoutEnv, MetricsMemoEntry, Scene, SceneItem, SceneTrail, TreeIndex } from "./scene-types";
import { indexMap } from "./tree-index";
import type { Pt } from "./vec";
import { hasNode } from "../model/tree";

export interface SceneOptions {
  env: LayoutEnv;
  /** Ids hidden together with their subtrees. */
  skip?: ReadonlySet<string> | null;
  /** Forced anchors by id (tweens draw in-between states with them). */
  anchors?: ReadonlyMap<string, Pt> | null;
  /**
   * When given, receives the ids of the items but the root whose node has no hint with a
   * finite x and y in the view (placement's newcomers), in the scene's order.
   */
  unplaced?: string[];
  /** When given, receives the ids of the items but the root whose hint is pinned without `rel`. */
  unanchored?: string[];
  /** When given, receives the ids of the items but the root whose hint is pinned, in the scene's order. */
  pinned?: string[];
}

/**
 * Where the children of `it` on `side` start: an Organic word's branch tip; otherwise the
 * card edge on that side (at the port height in Classic).
 */
export function exitPoint(it: SceneItem, side: number, view: ViewId): Pt {
  if (view === "organic" && it.parent && !it.m.boxed && it.T) return it.T;
  return { x: it.C.x + side * (it.m.w / 2), y: it.C.y + (view === "classic" ? it.m.portDy : 0) };
}

/** Bounding box of an item: the card, or for an Organic word the box round its label, anchor and tip. */
export function boxFor(it: SceneItem, view: ViewId): Box {
  const m = it.m;
  if (view === "classic" || m.boxed || !it.label || !it.T) {
    return { x: it.C.x - m.w / 2, y: it.C.y - m.h / 2, w: m.w, h: m.h };
  }
  const { dir, up } = it.label;
  const half = m.tw / 2 + 2;
  const asc = m.ascent ?? 0;
  const desc = m.descent ?? 0;
  const L = it.label;
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  const take = (x: number, y: number): void => {
    if (x < x0) x0 = x;
    if (x > x1) x1 = x;
    if (y < y0) y0 = y;
    if (y > y1) y1 = y;
  };
  for (const s of [-1, 1]) {
    const bx = L.x + dir.x * half * s;
    const by = L.y + dir.y * half * s;
    take(bx + up.x * asc, by + up.y * asc);
    take(bx - up.x * desc, by - up.y * desc);
  }
  take(it.A.x, it.A.y + (it.rLabel ?? 0));
  take(it.T.x, it.T.y + (it.rEnd ?? 0));
  return { x: x0, y: y0, w: x1 - x0, h: y1 - y0 };
}

export function boxCentre(box: Box): Pt {
  return { x: box.x + box.w / 2, y: box.y + box.h / 2 };
}

/**
 * Everything one scene item is made from, kept beside the item so a later build can tell
 * that the item would come out the same and reuse it. Numbers compare with `Object.is`,
 * so a -0 is never taken for a 0.
 */
interface ItemInputs {
  item: SceneItem;
  m: SceneItem["m"];
  kids: number;
  parent: SceneItem | null;
  forced: boolean;
  fx: number;
  fy: number;
  /** The hint had finite x and y. */
  hinted: boolean;
  hx: number;
  hy: number;
  side: number;
  bend: number;
  /** The hint is pinned with a finite `rel`. */
  rel: boolean;
  rx: number;
  ry: number;
  /**
   * The record and the env's metrics memo entry `m` was last taken from, with that memo: while
   * the entry still holds for the record, a build takes `m` from it without asking the memo.
   */
  node: NodeRecord | null;
  metrics: MetricsMemoEntry | null;
  metricsMemo: LayoutEnv["metricsMemo"] | null;
  /**
   * `ItemMemo.reach` while the last build reached this node (see there), with what it read
   * of that build's tree index: the node's children list and the ids of the children it
   * queued. While the index's entries of the node and its children stay as they were in that
   * index (see `changedAround`), the same children are queued and the metrics entry's colour
   * still holds. A number rather than the index, so entries of nodes no longer drawn keep no
   * old index alive.
   */
  read: number;
  list: readonly NodeRecord[] | undefined;
  shown: readonly string[];
  /** What the lists of a scene say of the node as the last build read it (`PARTIAL`, `UNPLACED`, ...). */
  flags: number;
}

/** Flags of a scene's node: fewer children shown than listed. */
const PARTIAL = 1;
/** Flags of a node but the root: no place (no hint with a finite x and y). */
const UNPLACED = 2;
/** Flags of a node but the root: pinned without the offset that holds it. */
const UNANCHORED = 4;
/** Flags of a node but the root: pinned. */
const PINNED = 8;

/** The flags of a node whose hint in the view is `raw` (`hinted`: it has finite x and y). */
function flagsOf(root: boolean, partial: boolean, hinted: boolean, raw: ViewHint | null): number {
  let flags = partial ? PARTIAL : 0;
  if (root) return flags;
  if (!hinted) flags |= UNPLACED;
  if (raw?.pinned === true) flags |= raw.rel ? PINNED : PINNED | UNANCHORED;
  return flags;
}

/** An item's entry in its scene's `levels`. */
function levelOf(it: SceneItem): number {
  return Math.max(0, it.m.depth);
}

/**
 * The items of one map and drawing, and the tree index the last build of them read, and its
 * number; the count of changes to `items`, the order and depths of the last build, and the
 * scene it gave when it skipped no ids and forced no anchors.
 */
interface ItemMemo {
  items: IdTable<ItemInputs>;
  idx: TreeIndex | null;
  build: number;
  /**
   * The number the inputs of every node the last build reached hold in `read`: that of the
   * last build that read every node it reached; a build after an edit that reads only what
   * changed (see `patchedScene`) keeps it, and takes it from the nodes it no longer reaches.
   */
  reach: number;
  writes: number;
  order: string[];
  depths: number[];
  /**
   * By place in `order`: where the children of the node there start in `order` (one more
   * entry, the length of `order`), and its flags.
   */
  kidStart: number[];
  flags: number[];
  /** By place in `order`: the scene's `levels`. */
  levels: number[];
  plain: Scene | null;
  /**
   * What `plain` was read against, once every node of it was read as it stands: the node
   * table, the node-write journal's mark, the layout's metrics memo and crispness, and the ids
   * of its pinned items; null while it was not, or some node had no place or a pin no offset.
   */
  read: { table: object; mark: WriteMark; metricsMemo: LayoutEnv["metricsMemo"]; crisp: boolean; pins: string[] } | null;
  /**
   * What the last plain build read every node it reached against (as `read`, whether or not
   * every node had a place): while the journal reaches back to `mark`, a node it names no write
   * of reads as that build read it. Null after a build that was not plain.
   */
  base: { table: object; mark: WriteMark; metricsMemo: LayoutEnv["metricsMemo"]; crisp: boolean } | null;
}

/**
 * The items last built for each map and drawing, by node id. Scene items are never changed
 * once built, so an item whose inputs are all the same (metrics by identity, so any change of
 * text, shape, depth, colour or contrast makes a new one; the parent item by what its
 * children read of it, so a moved ancestor rebuilds the whole subtree below it) is the very
 * item a fresh build would make, and the scenes of tween frames, placement trials and repaints share what did not move.
 */
const itemMemo = new WeakMap<MapRecord, Partial<Record<ViewId, ItemMemo>>>();

function memoFor(map: MapRecord, view: ViewId): ItemMemo {
  let byView = itemMemo.get(map);
  if (!byView) itemMemo.set(map, (byView = {}));
  return (byView[view] ??= { items: new IdTable(), idx: null, build: 0, reach: 0, writes: 0, order: [], depths: [], kidStart: [], flags: [], levels: [], plain: null, read: null, base: null });
}

/**
 * The ids whose items in `scene` may differ from those of the scene whose trail was `before`
 * (made anew since, or not in it), and the ids of `scene` with fewer shown children than
 * listed; null when the trails do not tell (another build, or a change of the items, came
 * between the two). Every item a build or an in-place change makes is written to the memo
 * and counted, so when `scene` was built right after that scene, with no change of the memo
 * in between, its items but the fresh ones are the very items that scene held.
 */
export function itemsChangedSince(before: SceneTrail | null, scene: Scene): { fresh: readonly string[]; partial: readonly string[] } | null {
  const trail = scene.trail;
  if (!trail || !before) return null;
  if (trail === before) return { fresh: NONE, partial: trail.partial };
  if (trail.memo !== before.memo || trail.build !== before.build + 1 || trail.start !== before.end) return null;
  return trail;
}

/** Whether two lists hold the same entries in the same order. */
function sameEntries<T>(a: readonly T[], b: readonly T[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

const NONE: readonly string[] = Object.freeze([]);

/**
 * The ids whose children list, depth, colour or visibility differ between index `was` and
 * `idx`, with the parents in `map` of those whose depth or visibility differ (a parent queues
 * its children by them); null when any may (tables that do not lie over one base).
 */
function changedAround(was: TreeIndex | null, idx: TreeIndex, map: MapRecord): Set<string> | null {
  if (!was) return null;
  if (was === idx) return new Set();
  const kids = LayeredMap.keysApart(was.kids, idx.kids);
  const depth = kids && LayeredMap.keysApart(was.depth, idx.depth);
  const color = depth && LayeredMap.keysApart(was.color, idx.color);
  const vis = color && LayeredSet.keysApart(was.vis, idx.vis);
  if (!vis) return null;
  // The keys apart are every change either index holds over the base: only those whose
  // entries differ count.
  const out = new Set<string>();
  const withParent = (id: string): void => {
    out.add(id);
    const parent = hasNode(map, id) ? map.nodes[id]!.parent : undefined;
    if (typeof parent === "string") out.add(parent);
  };
  for (const id of kids!) if (was.kids.get(id) !== idx.kids.get(id)) out.add(id);
  for (const id of color!) if (was.color.get(id) !== idx.color.get(id)) out.add(id);
  for (const id of depth!) if (was.depth.get(id) !== idx.depth.get(id)) withParent(id);
  for (const id of vis) if (was.vis.has(id) !== idx.vis.has(id)) withParent(id);
  return out;
}

const same = Object.is;

function samePt(a: Pt | undefined, b: Pt | undefined): boolean {
  if (!a || !b) return a === b;
  return same(a.x, b.x) && same(a.y, b.y);
}

/**
 * Whether two items of one node give their children the same geometry: everything a
 * child reads of its parent (exit point, branch start and widths, pinned offsets, and the
 * box a drag compares with) is equal. A root's number of children is not read by them, a
 * deeper node's is.
 */
function sameForChildren(a: SceneItem, b: SceneItem): boolean {
  return (
    a.m === b.m &&
    a.side === b.side &&
    !!a.parent === !!b.parent &&
    (!a.parent || a.kids === b.kids) &&
    samePt(a.A, b.A) &&
    samePt(a.C, b.C) &&
    samePt(a.T, b.T) &&
    samePt(a.e, b.e) &&
    same(a.rEnd, b.rEnd) &&
    same(a.box.x, b.box.x) &&
    same(a.box.y, b.box.y) &&
    same(a.box.w, b.box.w) &&
    same(a.box.h, b.box.h)
  );
}

/** The inputs of the item of `node` (the item itself still to be made); `raw`: its hint in `view`. */
function inputsOf(node: NodeRecord, view: ViewId, m: SceneItem["m"], kids: number, parent: SceneItem | null, f: Pt | undefined, raw = hintOf(node, view)): ItemInputs {
  const h = raw && Number.isFinite(raw.x) && Number.isFinite(raw.y) ? raw : null;
  const rel = !!(h?.pinned && h.rel && Number.isFinite(h.rel.x) && Number.isFinite(h.rel.y));
  return {
    item: null as unknown as SceneItem,
    m,
    kids,
    parent,
    forced: f !== undefined,
    fx: f !== undefined ? f.x : 0,
    fy: f !== undefined ? f.y : 0,
    hinted: !!h,
    hx: h ? h.x : 0,
    hy: h ? h.y : 0,
    side: h?.side === -1 ? -1 : 1,
    bend: h && Number.isFinite(h.bend) ? (h.bend as number) : 0,
    rel,
    rx: rel ? h!.rel!.x : 0,
    ry: rel ? h!.rel!.y : 0,
    node: null,
    metrics: null,
    metricsMemo: null,
    read: -1,
    list: undefined,
    shown: NONE,
    flags: 0,
  };
}

/**
 * Whether an item made from `prev` is what a node whose hint in the view is `raw` would get
 * now (the parent compared by what it gives its children). Reads the hint as `inputsOf` does
 * without making the inputs, since most items of most builds are unchanged.
 */
function stillHolds(prev: ItemInputs, raw: ViewHint | null, m: SceneItem["m"], kids: number, parent: SceneItem | null, f: Pt | undefined): boolean {
  if (prev.m !== m || prev.kids !== kids) return false;
  if (prev.parent !== parent && (prev.parent === null || parent === null || !sameForChildren(prev.parent, parent))) return false;
  if (f !== undefined ? !prev.forced || !same(prev.fx, f.x) || !same(prev.fy, f.y) : prev.forced) return false;
  const h = raw && Number.isFinite(raw.x) && Number.isFinite(raw.y) ? raw : null;
  if (!h) return !prev.hinted && !prev.rel && prev.side === 1 && same(prev.bend, 0) && same(prev.hx, 0) && same(prev.hy, 0);
  if (!prev.hinted || !same(prev.hx, h.x) || !same(prev.hy, h.y) || prev.side !== (h.side === -1 ? -1 : 1)) return false;
  if (!same(prev.bend, Number.isFinite(h.bend) ? (h.bend as number) : 0)) return false;
  const rel = !!(h.pinned && h.rel && Number.isFinite(h.rel.x) && Number.isFinite(h.rel.y));
  if (prev.rel !== rel) return false;
  return rel ? same(prev.rx, h.rel!.x) && same(prev.ry, h.rel!.y) : same(prev.rx, 0) && same(prev.ry, 0);
}

/**
 * Makes the item of node `id` from its inputs. Root: side 0; anchor = forced, else the
 * hint's x, y, else (0, 0). Other nodes: anchor = forced, else parent anchor + rel for a
 * pinned hint with one, else the parent's exit point on the hint's side + the hint's x, y.
 */
function makeItem(id: string, inp: ItemInputs, view: ViewId): SceneItem {
  const { m, kids, parent } = inp;
  let item: SceneItem;
  if (!parent) {
    const A = inp.forced ? { x: inp.fx, y: inp.fy } : inp.hinted ? { x: inp.hx, y: inp.hy } : { x: 0, y: 0 };
    item = { id, m, kids, side: 0, A, C: { x: A.x, y: A.y }, box: { x: 0, y: 0, w: 0, h: 0 }, bend: 0 };
  } else {
    const side = inp.side as 1 | -1;
    const X = exitPoint(parent, side, view);
    let A: Pt;
    if (inp.forced) A = { x: inp.fx, y: inp.fy };
    else if (inp.rel) A = { x: parent.A.x + inp.rx, y: parent.A.y + inp.ry };
    else A = { x: X.x + inp.hx, y: X.y + inp.hy };
    item = { id, m, kids, side, A, C: { x: NaN, y: NaN }, box: { x: 0, y: 0, w: 0, h: 0 }, parent, bend: inp.bend };
    if (view === "organic") deriveOrganic(item, parent);
    else item.C = { x: A.x + side * (m.w / 2), y: A.y - m.portDy };
  }
  item.box = boxFor(item, view);
  if (!Number.isFinite(item.C.x) || !Number.isFinite(item.C.y)) item.C = boxCentre(item.box);
  return item;
}

/** Whether the node's hint in `view` is pinned without the offset that holds it (`rel`). */
export function isUnanchoredPin(node: NodeRecord, view: ViewId): boolean {
  const h = hintOf(node, view);
  return !!h && h.pinned === true && !h.rel;
}

/**
 * The scene the last build of `held` gave, when a build of `map` in `view` now, skipping no ids
 * and forcing no anchors, would give the very same items in the same order: nothing was built
 * or made again since, the tree index is the same, and every node still reads as that build
 * read it (record, metrics, hint), with every node but the root placed and no pin without
 * its offset (placement's work). Adds the ids of the pinned items to `pinned`, as the build
 * would. Null otherwise. Once a build or this check read every node as it stands, the
 * node-write journal tells that none was written since without reading them again (checked
 * against a reading of every node while the journal's checks are on). A repaint of an
 * unchanged map (a selection, say) draws it without a new scene.
 */
function sceneAgain(held: ItemMemo, map: MapRecord, view: ViewId, idx: TreeIndex, env: LayoutEnv, pinned: string[] | undefined): Scene | null {
  const last = held.plain;
  const trail = last?.trail;
  const metricsMemo = env.metricsMemo ?? null;
  if (!last || !trail || !metricsMemo || last.map !== map || last.idx !== idx || held.idx !== idx || held.order !== last.order) return null;
  if (trail.memo !== held || trail.build !== held.build || trail.end !== held.writes) return null;
  // Read as it stands once already, and no node of the map written since: nothing to read again.
  const read = held.read;
  if (read && read.table === map.nodes && read.metricsMemo === metricsMemo && read.crisp === env.crisp && unwritten(read.mark, map, last)) {
    if (checkingNodeWrites() && !readsAlike(held, map, view, idx, env, last, [])) throw unnotedWrite(undefined, "a scene built again");
    if (pinned) for (const id of read.pins) pinned.push(id);
    return last;
  }
  const found: string[] = [];
  if (!readsAlike(held, map, view, idx, env, last, found)) return null;
  const mark = writeMark();
  held.read = { table: map.nodes, mark, metricsMemo, crisp: env.crisp, pins: found };
  held.base = { table: map.nodes, mark, metricsMemo, crisp: env.crisp };
  if (pinned) for (const id of found) pinned.push(id);
  return last;
}

/** Whether the journal noted no write since `mark` of a node of `map` or of `scene`. */
function unwritten(mark: WriteMark, map: MapRecord, scene: Scene): boolean {
  const since = writtenSince(mark);
  if (!since) return false;
  for (const id of since.ids) if (hasNode(map, id) || scene.info.has(id)) return false;
  return true;
}

/**
 * Whether every node of `last` (the last plain build of `held`) reads now as that build read it,
 * every node but the root placed and no pin without its offset (see `sceneAgain`); the ids of
 * the pinned items go to `found`.
 */
function readsAlike(held: ItemMemo, map: MapRecord, view: ViewId, idx: TreeIndex, env: LayoutEnv, last: Scene, found: string[]): boolean {
  const metricsMemo = env.metricsMemo ?? null;
  const { order, info } = last;
  const nodes = map.nodes;
  const memo = held.items;
  const depths = held.depths;
  for (let q = 0; q < order.length; q++) {
    const id = order[q]!;
    const node = nodes[id];
    const inputs = memo.get(id);
    if (!node || !inputs || inputs.item !== info.get(id) || inputs.read !== held.reach || inputs.node !== node || inputs.metricsMemo !== metricsMemo) return false;
    // As the build checks the metrics entry of a node around which nothing changed.
    const kept = inputs.metrics;
    const d = depths[q]!;
    const metricsDepth = node.id === id && d >= 0 ? d : (idx.depth.get(node.id) ?? 0);
    const color = node.id === id ? kept?.color : (idx.color.get(node.id) ?? "");
    if (!kept || kept.m !== inputs.m || !metricsStillHold(kept, node, view, metricsDepth, color ?? "", env.crisp)) return false;
    const raw = hintOf(node, view);
    if (!stillHolds(inputs, raw, kept.m, inputs.shown.length, inputs.parent, undefined)) return false;
    if (q > 0 && (!inputs.hinted || (raw !== null && raw.pinned === true && !raw.rel))) return false;
    if (q > 0 && raw?.pinned === true) found.push(id);
  }
  return true;
}

/**
 * Builds the scene of `map` in `view`. A map without its root node gives a scene with no items.
 * A build that skips no ids and forces no anchors gives the last such build's very scene when
 * it would come out the same (see `sceneAgain`), and otherwise reads again only what changed
 * since the last such build when it can tell what did (see `patchedScene`).
 */
export function buildScene(map: MapRecord, view: ViewId, opts: SceneOptions): Scene {
  const idx = indexMap(map, opts.skip);
  let order: string[] = [];
  const root = map?.nodes?.[map.rootId];
  if (!root) return { map, view, idx, info: new Map(), order, trail: null };
  const held = memoFor(map, view);
  const plain = !opts.skip?.size && !opts.anchors?.size;
  if (plain) {
    const again = sceneAgain(held, map, view, idx, opts.env, opts.pinned);
    if (again) return again;
  }
  // Nodes outside this set read the same children list, depth, colour and visibility, for
  // themselves and their children, as in the index the last build read.
  const around = changedAround(held.idx, idx, map);
  const unread = plain ? unreadSince(held, map, opts.env, around) : null;
  if (unread) {
    const patched = patchedScene(held, map, view, idx, opts, unread);
    if (patched) return patched;
  }
  const start = held.writes;
  // The ids whose items differ from those the last build left, and those with children not shown.
  const fresh: string[] = [];
  const partial: string[] = [];
  // Whether every node but the root has a place and every pin its offset, and the pinned ids.
  let settled = true;
  const pins: string[] = [];
  const memo = held.items;
  const wasReach = held.reach;
  const build = held.build + 1;
  held.idx = idx;
  held.build = build;
  held.reach = build;
  const anchors = opts.anchors;
  const { unplaced, unanchored, pinned } = opts;
  const { vis, depth } = idx;
  // Breadth first; the index reaches each node once, so the queue is bounded by the map.
  // `order` is the queue: an id joins it when its parent is built. By place in the queue:
  // each item, its parent's place, where its children start and its flags.
  const table = new IdTable<SceneItem>();
  const items: SceneItem[] = [];
  const parentAt: number[] = [-1];
  const kidStart: number[] = [];
  const flagsAt: number[] = [];
  const levels: number[] = [];
  // The index's depth of each queued id: a child is queued at its parent's depth + 1 only.
  const depthAt: number[] = [depth.get(root.id) ?? -2];
  const env = opts.env;
  const metricsMemo = env.metricsMemo ?? null;
  order.push(root.id);
  for (let q = 0; q < order.length; q++) {
    const id = order[q]!;
    const node = map.nodes[id]!;
    const d = depthAt[q]!;
    const parent = q === 0 ? null : items[parentAt[q]!]!;
    kidStart.push(order.length);
    // Only visible children are queued, so only the root's visibility is asked.
    let inputs = memo.get(id);
    // Reached by the last build, and nothing changed around it since: its children list and
    // the children it queued are those its inputs hold.
    const unchanged = inputs !== undefined && around !== null && inputs.read === wasReach && !around.has(id);
    const list = unchanged ? inputs!.list : q > 0 || vis.has(id) ? idx.kids.get(id) : undefined;
    const shown = unchanged ? inputs!.shown : shownKids(idx, list, d);
    const below = d + 1;
    for (let j = 0; j < shown.length; j++) {
      order.push(shown[j]!);
      parentAt.push(q);
      depthAt.push(below);
    }
    const kids = shown.length;
    const f = anchors?.get(id);
    const read = readNode(held, node, id, d, parent, kids, unchanged, f, idx, view, env);
    inputs = read.inputs;
    if (read.fresh || inputs.read !== wasReach) fresh.push(id);
    // As the painter counts a node's children: those the index lists, whether shown or not.
    const flags = flagsOf(q === 0, kids < ((q > 0 ? list : idx.kids.get(id))?.length ?? 0), inputs.hinted, read.raw);
    noteRead(inputs, node, read.entry, metricsMemo, build, list, shown, flags);
    flagsAt.push(flags);
    levels.push(levelOf(inputs.item));
    if (flags & PARTIAL) partial.push(id);
    if (q > 0) {
      // The inputs read the hint as it is now (`stillHolds` compares it), so they tell a newcomer.
      if (unplaced && flags & UNPLACED) unplaced.push(id);
      // As `isUnanchoredPin` and `isPinned` read it.
      if (unanchored && flags & UNANCHORED) unanchored.push(id);
      if (pinned && flags & PINNED) pinned.push(id);
      if (flags & (UNPLACED | UNANCHORED)) settled = false;
      if (flags & PINNED) pins.push(id);
    }
    items.push(inputs.item);
    table.set(id, inputs.item);
  }
  kidStart.push(order.length);
  // The same tree drawn again shares the last build's order, which tells the painter that
  // every item keeps its place.
  if (sameEntries(order, held.order) && sameEntries(depthAt, held.depths)) order = held.order;
  return finishBuild(held, { map, view, idx, info: SceneInfo.of(table, order), order, trail: null }, start, fresh, partial, plain, settled, pins, { kidStart, flags: flagsAt, depths: depthAt, levels }, env);
}

/** The ids of the children `list` of a node queued at depth `d` that a build queues: the visible ones one deeper. */
function shownKids(idx: TreeIndex, list: readonly NodeRecord[] | undefined, d: number): readonly string[] {
  if (!list) return NONE;
  const below = d + 1;
  let shown: string[] | null = null;
  for (let j = 0; j < list.length; j++) {
    const kid = list[j]!.id;
    if (idx.vis.has(kid) && idx.depth.get(kid) === below) (shown ??= []).push(kid);
  }
  return shown ?? NONE;
}

/**
 * Reads node `id` (record `node`, queued at depth `d` under the item `parent`, with `kids`
 * children shown) as a build does: the metrics, from the entry its inputs kept while it holds
 * (`unchanged`: nothing changed around the node since the build its inputs were read in, so
 * the entry's colour is still the index's), else from the memo; the item, the one its inputs
 * hold when it still holds, else made anew (`fresh`) and learnt by the memo.
 */
function readNode(
  held: ItemMemo,
  node: NodeRecord,
  id: string,
  d: number,
  parent: SceneItem | null,
  kids: number,
  unchanged: boolean,
  f: Pt | undefined,
  idx: TreeIndex,
  view: ViewId,
  env: LayoutEnv,
): { inputs: ItemInputs; entry: MetricsMemoEntry | null; raw: ViewHint | null; fresh: boolean } {
  const metricsMemo = env.metricsMemo ?? null;
  let inputs = held.items.get(id);
  // The index's depth of the record is the one it was queued at.
  const metricsDepth = node.id === id && d >= 0 ? d : (idx.depth.get(node.id) ?? 0);
  let entry: MetricsMemoEntry | null;
  let m: SceneItem["m"];
  const kept = inputs?.metrics;
  if (
    kept &&
    metricsMemo &&
    inputs!.node === node &&
    inputs!.metricsMemo === metricsMemo &&
    metricsStillHold(kept, node, view, metricsDepth, unchanged && node.id === id ? kept.color : (idx.color.get(node.id) ?? ""), env.crisp)
  ) {
    entry = kept;
    m = kept.m;
  } else {
    entry = metricsEntry(node, idx, view, env, metricsDepth);
    m = entry ? entry.m : metricsFor(node, idx, view, env);
  }
  // The hint is read once for everything below: nothing writes it meanwhile.
  const raw = hintOf(node, view);
  if (inputs && stillHolds(inputs, raw, m, kids, parent, f)) {
    // Under a parent item that was rebuilt but reads the same to its children, the item
    // keeps its link to the parent's earlier item: copying it for a new link would copy
    // the whole subtree below (every item of the map when the root gains a child).
    inputs.parent = parent;
    return { inputs, entry, raw, fresh: false };
  }
  inputs = inputsOf(node, view, m, kids, parent, f, raw);
  inputs.item = makeItem(id, inputs, view);
  held.items.set(id, inputs);
  held.writes++;
  return { inputs, entry, raw, fresh: true };
}

/** Records in `inputs` what a build read of their node; `reach`: the number the nodes it reaches hold. */
function noteRead(
  inputs: ItemInputs,
  node: NodeRecord,
  entry: MetricsMemoEntry | null,
  metricsMemo: LayoutEnv["metricsMemo"] | null,
  reach: number,
  list: readonly NodeRecord[] | undefined,
  shown: readonly string[],
  flags: number,
): void {
  inputs.node = node;
  inputs.metrics = entry;
  inputs.metricsMemo = metricsMemo;
  inputs.read = reach;
  inputs.list = list;
  inputs.shown = shown;
  inputs.flags = flags;
}

/**
 * Ends a build that gave `scene`: cleans the memo, keeps the build's order and what goes with
 * it for the next build, gives the scene its trail and records what the build read.
 */
function finishBuild(
  held: ItemMemo,
  scene: Scene,
  start: number,
  fresh: string[],
  partial: string[],
  plain: boolean,
  settled: boolean,
  pins: string[],
  at: { kidStart: number[]; flags: number[]; depths: number[]; levels: number[] },
  env: LayoutEnv,
): Scene {
  const memo = held.items;
  const { map } = scene;
  // Entries of nodes that left the map would otherwise be kept for as long as the map lives.
  if (memo.size > 2 * scene.order.length + 64) {
    for (const id of memo.keys()) if (!hasNode(map, id)) memo.delete(id);
    held.writes++;
  }
  held.order = scene.order;
  held.depths = at.depths;
  held.kidStart = at.kidStart;
  held.flags = at.flags;
  held.levels = at.levels;
  scene.levels = at.levels;
  scene.trail = { memo: held, build: held.build, start, end: held.writes, fresh, partial };
  held.plain = plain ? scene : null;
  // The build read every node as it stands (it writes none).
  const metricsMemo = env.metricsMemo ?? null;
  const mark = writeMark();
  held.read = plain && settled && metricsMemo ? { table: map.nodes, mark, metricsMemo, crisp: env.crisp, pins } : null;
  held.base = plain && metricsMemo ? { table: map.nodes, mark, metricsMemo, crisp: env.crisp } : null;
  return scene;
}

/**
 * The ids a plain build of `map` must read again, when every other node it reaches under the
 * same parent item as the last plain build reads as that build read it: the ids the node-write
 * journal names since that build, and those around which the tree index changed (`around`).
 * Null when that does not hold: the last build was not plain or its items changed since, the
 * journal does not reach back, the node table is another, or the layout's metrics memo or
 * crispness changed.
 */
function unreadSince(held: ItemMemo, map: MapRecord, env: LayoutEnv, around: ReadonlySet<string> | null): Set<string> | null {
  const base = held.base;
  const last = held.plain;
  const trail = last?.trail;
  if (!base || !around || !last || !trail || last.map !== map || last.order !== held.order) return null;
  if (trail.memo !== held || trail.build !== held.build || trail.end !== held.writes) return null;
  if (!base.metricsMemo || base.metricsMemo !== (env.metricsMemo ?? null) || base.crisp !== env.crisp) return null;
  if (base.table !== map.nodes && !tableFollows(base.table, map.nodes)) return null;
  const since = writtenSince(base.mark);
  if (!since) return null;
  const out = new Set(around);
  for (const id of since.ids) out.add(id);
  return out;
}

/**
 * The plain build of `map` made from the last one, `held.plain`, reading only the nodes of
 * `unread` (see `unreadSince`) and those whose parent's item changed: every other node the
 * last build reached reads as it did, under the same parent item, so a full build would give
 * it the same item, children and flags. Nodes dropped from a changed children list leave with
 * their subtrees; nodes put into one are read with theirs. The order is the last one's where no
 * children list changed; otherwise it is made again from the last one's runs of nodes whose
 * children stand together there, so only the changed lists are looked at one by one. Null
 * when the last build's root is not the map's.
 */
function patchedScene(held: ItemMemo, map: MapRecord, view: ViewId, idx: TreeIndex, opts: SceneOptions, unread: ReadonlySet<string>): Scene | null {
  const last = held.plain!;
  const rootId = map.rootId;
  const O = held.order;
  if (O[0] !== rootId || held.kidStart.length !== O.length + 1) return null;
  const memo = held.items;
  const reach = held.reach;
  const env = opts.env;
  const metricsMemo = env.metricsMemo ?? null;
  const { depth } = idx;
  const start = held.writes;
  const build = held.build + 1;
  held.idx = idx;
  held.build = build;
  const queueDepth = (id: string): number => (depth.get(id) ?? -2);
  /** Whether the last build reached the node (and no earlier step of this one took it out). */
  const reached = (inputs: ItemInputs | undefined): inputs is ItemInputs => inputs !== undefined && inputs.read === reach;
  // The children shown before this build, of each node read that the last build reached.
  const before = new Map<string, readonly string[]>();
  // 1. The children lists of the nodes to read that the last build reached, as the index gives them now.
  const nowShown = new Map<string, readonly string[]>();
  for (const id of unread) {
    const inputs = memo.get(id);
    const node = map.nodes[id];
    if (!reached(inputs) || !node) continue;
    const list = id !== rootId || idx.vis.has(id) ? idx.kids.get(id) : undefined;
    const shown = shownKids(idx, list, queueDepth(id));
    nowShown.set(id, sameEntries(shown, inputs.shown) ? inputs.shown : shown);
  }
  // 2. Children no longer shown leave with everything below them.
  const layer = SceneInfo.layerOver(last.info);
  for (const [id, shown] of nowShown) {
    const was = memo.get(id)!.shown;
    if (shown === was) continue;
    const kept = new Set(shown);
    for (const kid of was) if (!kept.has(kid)) takeOut(kid, memo, reach, layer);
  }
  // 3. Reading, shallower nodes first: the nodes to read still reached, the children put into
  // a list, and the children of a node whose item changed.
  const layers: string[][] = [];
  const queued = new Set<string>();
  const enqueue = (id: string, d: number): void => {
    if (queued.has(id)) return;
    queued.add(id);
    (layers[d + 2] ??= []).push(id);
  };
  for (const id of nowShown.keys()) if (reached(memo.get(id))) enqueue(id, queueDepth(id));
  const fresh: string[] = [];
  const read: string[] = [];
  const checking = checkingNodeWrites();
  for (let layerAt = 0; layerAt < layers.length; layerAt++) {
    const ids = layers[layerAt];
    if (!ids) continue;
    const d = layerAt - 2;
    for (const id of ids) {
      const node = map.nodes[id]!;
      const prev = memo.get(id);
      const wasThere = reached(prev);
      const parent = id === rootId ? null : (layer.get(node.parent as string) ?? null);
      const item = wasThere ? prev.item : null;
      if (wasThere) before.set(id, prev.shown);
      const toRead = !wasThere || unread.has(id);
      const list = toRead ? (id !== rootId || idx.vis.has(id) ? idx.kids.get(id) : undefined) : prev.list;
      const shown = nowShown.get(id) ?? (toRead ? shownKids(idx, list, d) : prev.shown);
      const got = readNode(held, node, id, d, parent, shown.length, !toRead, undefined, idx, view, env);
      const inputs = got.inputs;
      if (got.fresh || !wasThere) fresh.push(id);
      const flags = flagsOf(id === rootId, shown.length < ((id !== rootId ? list : idx.kids.get(id))?.length ?? 0), inputs.hinted, got.raw);
      noteRead(inputs, node, got.entry, metricsMemo, reach, list, shown, flags);
      if (inputs.item !== item) layer.put(id, inputs.item);
      read.push(id);
      // Children whose parent item is new read it; children put into the list are read with their subtrees.
      if (inputs.item !== item) {
        for (const kid of shown) enqueue(kid, d + 1);
      } else if (wasThere && shown !== before.get(id)) {
        const had = new Set(before.get(id));
        for (const kid of shown) if (!had.has(kid)) enqueue(kid, d + 1);
      }
    }
  }
  // 4. The order, and by place in it where children start, the depths and the flags.
  const at = orderAfter(held, map, memo, before, read, checking ? idx : null, view, env);
  let order = at.order;
  if (order !== O && sameEntries(order, O) && sameEntries(at.depths, held.depths)) order = O;
  const partial: string[] = [];
  const pins: string[] = [];
  const { unplaced, unanchored, pinned } = opts;
  let settled = true;
  const flagsAt = at.flags;
  for (let q = 0; q < flagsAt.length; q++) {
    const flags = flagsAt[q]!;
    if (!flags) continue;
    const id = order[q]!;
    if (flags & PARTIAL) partial.push(id);
    if (q === 0) continue;
    if (unplaced && flags & UNPLACED) unplaced.push(id);
    if (unanchored && flags & UNANCHORED) unanchored.push(id);
    if (pinned && flags & PINNED) pinned.push(id);
    if (flags & (UNPLACED | UNANCHORED)) settled = false;
    if (flags & PINNED) pins.push(id);
  }
  const scene: Scene = { map, view, idx, info: SceneInfo.inOrder(layer, order), order, trail: null };
  return finishBuild(held, scene, start, fresh, partial, true, settled, pins, at, env);
}

/** Takes node `id` and everything the last build reached below it out of `layer`, and out of the reached nodes. */
function takeOut(id: string, memo: IdTable<ItemInputs>, reach: number, layer: LayeredMap<SceneItem>): void {
  const queue = [id];
  for (let i = 0; i < queue.length; i++) {
    const inputs = memo.get(queue[i]!);
    if (inputs === undefined || inputs.read !== reach) continue;
    inputs.read = -1;
    layer.drop(queue[i]!);
    for (const kid of inputs.shown) queue.push(kid);
  }
}

/**
 * The order of a build made from the last one (see `patchedScene`) and, by place in it, where
 * each node's children start, its depth and its flags. `before`: the children the last build
 * showed of each node `read` names that it reached. With `idx`, checks that every node not
 * read still reads as the last build read it (see `checkReadAlike`).
 */
function orderAfter(
  held: ItemMemo,
  map: MapRecord,
  memo: IdTable<ItemInputs>,
  before: ReadonlyMap<string, readonly string[]>,
  read: readonly string[],
  idx: TreeIndex | null,
  view: ViewId,
  env: LayoutEnv,
): { order: string[]; kidStart: number[]; depths: number[]; flags: number[]; levels: number[] } {
  const O = held.order;
  const KS = held.kidStart;
  const D = held.depths;
  // The last order's places of the nodes read that it holds, found from their parents' places.
  const placeOf = new Map<string, number>([[map.rootId, 0]]);
  const lastPlace = (id: string): number => {
    const known = placeOf.get(id);
    if (known !== undefined) return known;
    const parent = map.nodes[id]?.parent;
    let place = -1;
    if (typeof parent === "string") {
      const up = lastPlace(parent);
      const shown = up < 0 ? null : (before.get(parent) ?? memo.get(parent)?.shown);
      const i = shown ? shown.indexOf(id) : -1;
      if (i >= 0) place = KS[up]! + i;
    }
    placeOf.set(id, place);
    return place;
  };
  const flags = held.flags.slice();
  const levels = held.levels.slice();
  // Places of the last order whose node's children changed: the run of nodes copied stops there.
  const changed = new Set<number>();
  let anyChanged = false;
  for (const id of read) {
    const inputs = memo.get(id)!;
    const was = before.get(id);
    const place = was ? lastPlace(id) : -1;
    if (place >= 0) {
      flags[place] = inputs.flags;
      levels[place] = levelOf(inputs.item);
    }
    if (!was || was !== inputs.shown) anyChanged = true;
    if (place >= 0 && was !== inputs.shown) changed.add(place);
  }
  if (idx) checkUnread(held, map, memo, O, read, idx, view, env);
  if (!anyChanged) return { order: O, kidStart: KS, depths: D, flags, levels };
  const order: string[] = [map.rootId];
  const lastAt: number[] = [0];
  const depths: number[] = [D[0]!];
  const flagsAt: number[] = [flags[0]!];
  const levelsAt: number[] = [levels[0]!];
  const kidStart: number[] = [];
  for (let i = 0; i < order.length; ) {
    const p = lastAt[i]!;
    if (p >= 0 && !changed.has(p)) {
      // A run of nodes standing together in the last order, none with changed children: their
      // children stand together there too.
      let j = i + 1;
      while (j < order.length && lastAt[j] === p + (j - i) && !changed.has(lastAt[j]!)) j++;
      const from = KS[p]!;
      const shift = order.length - from;
      for (let t = i; t < j; t++) kidStart[t] = KS[p + t - i]! + shift;
      const to = KS[p + (j - i)]!;
      for (let c = from; c < to; c++) {
        order.push(O[c]!);
        lastAt.push(c);
        depths.push(D[c]!);
        flagsAt.push(flags[c]!);
        levelsAt.push(levels[c]!);
      }
      i = j;
      continue;
    }
    // A node read: its children as it now shows them, those the last order had below it at their places there.
    const id = order[i]!;
    const shown = memo.get(id)!.shown;
    const was = p >= 0 ? (before.get(id) ?? NONE) : NONE;
    kidStart[i] = order.length;
    for (const kid of shown) {
      const k = p >= 0 ? was.indexOf(kid) : -1;
      const c = k >= 0 ? KS[p]! + k : -1;
      order.push(kid);
      lastAt.push(c);
      depths.push(depths[i]! + 1);
      flagsAt.push(c >= 0 ? flags[c]! : memo.get(kid)!.flags);
      levelsAt.push(c >= 0 ? levels[c]! : levelOf(memo.get(kid)!.item));
    }
    i++;
  }
  kidStart.push(order.length);
  return { order, kidStart, depths, flags: flagsAt, levels: levelsAt };
}

/**
 * Throws when a node of the last order that a build made from it did not read (see
 * `patchedScene`) reads otherwise now than the last build read it: its record was written
 * without a note to the journal.
 */
function checkUnread(held: ItemMemo, map: MapRecord, memo: IdTable<ItemInputs>, order: readonly string[], read: readonly string[], idx: TreeIndex, view: ViewId, env: LayoutEnv): void {
  const skip = new Set(read);
  for (let q = 0; q < order.length; q++) {
    const id = order[q]!;
    const inputs = memo.get(id);
    if (skip.has(id) || inputs === undefined || inputs.read !== held.reach) continue;
    const node = map.nodes[id];
    if (!node || inputs.node !== node) throw unnotedWrite(id, "a scene built from the last one");
    checkReadAlike(inputs, node, view, idx, env, held.depths[q]!, q);
  }
}

/**
 * Throws when a node taken as the last build read it (see `patchedScene`) reads otherwise now:
 * its record was written without a note to the journal. `d`, `q`: its depth and place in the queue.
 */
function checkReadAlike(inputs: ItemInputs, node: NodeRecord, view: ViewId, idx: TreeIndex, env: LayoutEnv, d: number, q: number): void {
  const kept = inputs.metrics;
  const raw = hintOf(node, view);
  const list = q > 0 || idx.vis.has(node.id) ? idx.kids.get(node.id) : undefined;
  if (
    // Metrics taken from no entry (an item made again below a moved node) are asked of the memo by the next build that reads the node.
    (kept && (kept.m !== inputs.m || !metricsStillHold(kept, node, view, d >= 0 ? d : (idx.depth.get(node.id) ?? 0), idx.color.get(node.id) ?? "", env.crisp))) ||
    !stillHolds(inputs, raw, inputs.m, inputs.shown.length, inputs.parent, undefined) ||
    inputs.flags !== flagsOf(q === 0, (inputs.flags & PARTIAL) !== 0, inputs.hinted, raw) ||
    inputs.list !== list
  )
    throw unnotedWrite(node.id, "a scene built from the last one");
}

/**
 * The item node `id` gets in a fresh build of `scene`'s map and drawing when, since `scene`
 * was built, only that node's own hint changed: made from its parent's item in `scene`
 * (a node's hint moves its own item and its subtree, never its parent). Null when the node
 * has no item in `scene`.
 */
export function itemWithOwnHint(scene: Scene, id: string, env: LayoutEnv): SceneItem | null {
  const before = scene.info.get(id);
  const node = scene.map.nodes[id];
  if (!before || !node) return null;
  const m = metricsFor(node, scene.idx, scene.view, env);
  return makeItem(id, inputsOf(node, scene.view, m, before.kids, before.parent ?? null, undefined), scene.view);
}

/**
 * Brings `scene` up to date, in place, after only the hint of node `id` changed since it
 * was built: the items of `id` and of everything drawn below it are made again from their
 * parents' new items (nothing else reads that hint), and the scene's memo learns them, so
 * the next build reuses them. Returns the ids made below `id`, breadth first (the order
 * of `scene.order`); empty when `id` has no item in `scene`. Only for a scene that nobody
 * else holds, since its items change under it. `keepMetrics`: the scene's items hold their
 * nodes' metrics (no node but by its hint changed since they were made), which the items
 * made again keep.
 */
export function rebuildSubtree(scene: Scene, id: string, env: LayoutEnv, keepMetrics = false): string[] {
  if (!scene.info.has(id)) return [];
  const held = memoFor(scene.map, scene.view);
  const was = held.writes;
  const below = drawnBelow(scene, id);
  for (const cur of [id, ...below]) {
    const m = keepMetrics ? scene.info.get(cur)!.m : metricsFor(scene.map.nodes[cur]!, scene.idx, scene.view, env);
    remakeItem(scene, held, cur, m);
  }
  // The trail goes on telling the items apart while nothing else changed the memo since.
  const trail = scene.trail;
  scene.trail = trail && trail.memo === held && trail.end === was ? { ...trail, end: held.writes, fresh: [...trail.fresh, id, ...below] } : null;
  return below;
}

/** The ids `buildScene` draws below `id` in `scene`, breadth first (the order of `scene.order`). */
function drawnBelow(scene: Scene, id: string): string[] {
  const { idx, info } = scene;
  const below: string[] = [];
  const queue = [id];
  for (let q = 0; q < queue.length; q++) {
    const cur = queue[q]!;
    // The children as `buildScene` queues them.
    const list = idx.vis.has(cur) ? idx.kids.get(cur) : undefined;
    if (!list) continue;
    const depth = (idx.depth.get(cur) ?? -2) + 1;
    for (const k of list) {
      if (idx.vis.has(k.id) && idx.depth.get(k.id) === depth && info.has(k.id)) {
        queue.push(k.id);
        below.push(k.id);
      }
    }
  }
  return below;
}

/**
 * Makes the item of `cur` in `scene` again from its node, metrics `m` and its parent's item
 * in `scene` (made first, breadth first), in place, and lets the memo learn it.
 */
function remakeItem(scene: Scene, held: ItemMemo, cur: string, m: SceneItem["m"]): void {
  const { map, view, info } = scene;
  const node = map.nodes[cur]!;
  const before = info.get(cur)!;
  const parent = cur === map.rootId ? null : info.get(node.parent as string)!;
  const raw = hintOf(node, view);
  const inputs = inputsOf(node, view, m, before.kids, parent, undefined, raw);
  inputs.item = makeItem(cur, inputs, view);
  // Only hints changed, so what the build that made the scene's item read of the tree holds.
  const was = held.items.get(cur);
  if (was && was.item === before) {
    inputs.node = node;
    // The entry `m` came from, when it is the one the build read (a later build asks the memo otherwise).
    if (was.node === node && was.metrics?.m === m) {
      inputs.metrics = was.metrics;
      inputs.metricsMemo = was.metricsMemo;
    }
    inputs.read = was.read;
    inputs.list = was.list;
    inputs.shown = was.shown;
    inputs.flags = flagsOf(!parent, (was.flags & PARTIAL) !== 0, inputs.hinted, raw);
  }
  held.items.set(cur, inputs);
  held.writes++;
  info.set(cur, inputs.item);
}

/** What `drawnBelow` gave for the scenes that share an order and a tree index (the steps of one drag). */
const belowMemo = new WeakMap<readonly string[], { idx: Scene["idx"]; below: Map<string, string[]> }>();

/**
 * The scene a fresh build of `scene`'s map and drawing gives when, since `scene` was built,
 * only the hints of `ids` and of nodes below them changed (a drag step; no id lies below
 * another): a new scene sharing every other item with `scene`, which stays as it was. The
 * memo learns the new items as `rebuildSubtree` does. Also gives the ids whose items were made
 * again. Nothing but hints changed, so each item keeps its metrics, and the nodes drawn below
 * each id are those of the steps before, worked out once for the drag.
 */
export function withSubtreesMoved(scene: Scene, ids: Iterable<string>): { scene: Scene; made: Set<string> } {
  // The caller says what changed (`made`); the trail would tell it only against the memo.
  const next: Scene = { map: scene.map, view: scene.view, idx: scene.idx, info: copyItems(scene.info), order: scene.order, levels: scene.levels, trail: null };
  const made = new Set<string>();
  const memo = memoFor(scene.map, scene.view);
  let known = belowMemo.get(scene.order);
  if (!known || known.idx !== scene.idx) belowMemo.set(scene.order, (known = { idx: scene.idx, below: new Map() }));
  for (const id of ids) {
    if (!next.info.has(id)) continue;
    let below = known.below.get(id);
    if (!below) known.below.set(id, (below = drawnBelow(next, id)));
    made.add(id);
    remakeItem(next, memo, id, next.info.get(id)!.m);
    for (const d of below) {
      made.add(d);
      remakeItem(next, memo, d, next.info.get(d)!.m);
    }
  }
  return { scene: next, made };
}

/**
 * Node id to box centre for every item of a scene's items, each worked out when it is read:
 * an action takes the centres before every change, and a glide reads only a few of them.
 * Scenes are not changed once drawn, so the view stays what the scene was.
 */
class SceneCentres implements ReadonlyMap<string, Pt> {
  /** `leftOut`: an id read as having no centre. */
  constructor(
    readonly info: ReadonlyMap<string, SceneItem>,
    private readonly leftOut: string | null = null,
  ) {}
  get size(): number {
    return this.info.size - (this.leftOut !== null && this.info.has(this.leftOut) ? 1 : 0);
  }
  has(id: string): boolean {
    return id !== this.leftOut && this.info.has(id);
  }
  get(id: string): Pt | undefined {
    const it = this.itemOf(id);
    return it ? boxCentre(it.box) : undefined;
  }
  /** The item the centre of `id` is read from. */
  itemOf(id: string): SceneItem | undefined {
    return id === this.leftOut ? undefined : this.info.get(id);
  }
  *entries(): MapIterator<[string, Pt]> {
    for (const [id, it] of this.info) if (id !== this.leftOut) yield [id, boxCentre(it.box)];
  }
  *keys(): MapIterator<string> {
    for (const id of this.info.keys()) if (id !== this.leftOut) yield id;
  }
  *values(): MapIterator<Pt> {
    for (const [, c] of this.entries()) yield c;
  }
  forEach(fn: (value: Pt, key: string, map: ReadonlyMap<string, Pt>) => void): void {
    for (const [id, c] of this.entries()) fn(c, id, this);
  }
  [Symbol.iterator](): MapIterator<[string, Pt]> {
    return this.entries();
  }
  /** The same centres with `id` left out too. */
  without(id: string): ReadonlyMap<string, Pt> {
    if (this.leftOut === null || this.leftOut === id) return new SceneCentres(this.info, id);
    const out = new Map(this.entries());
    out.delete(id);
    return out;
  }
}

/** Node id to box centre for every item of the scene (empty for no scene). */
export function sceneCentres(scene: Scene | null | undefined): ReadonlyMap<string, Pt> {
  return new SceneCentres(scene ? scene.info : new Map());
}

/**
 * Whether `centres` reads the centre of `id` from the item `it` itself (centres of a scene
 * that holds `it`), so that centre is `it`'s box centre without working it out.
 */
export function centreReadFrom(centres: ReadonlyMap<string, Pt>, id: string, it: SceneItem): boolean {
  return centres instanceof SceneCentres && centres.itemOf(id) === it;
}

/**
 * The ids whose items may differ between the scene `centres` read (see `sceneCentres`) and
 * `scene`: every other id has the very item in both, whose centre is the same. Null when that
 * does not tell (centres not read from a scene, or item tables that do not lie over one base).
 */
export function itemsApartFrom(centres: ReadonlyMap<string, Pt>, scene: Scene): ReadonlySet<string> | null {
  return centres instanceof SceneCentres ? SceneInfo.keysApart(centres.info, scene.info) : null;
}

/** `centres` with `id` left out. */
export function centresWithout(centres: ReadonlyMap<string, Pt>, id: string): ReadonlyMap<string, Pt> {
  if (centres instanceof SceneCentres) return centres.without(id);
  const out = new Map(centres);
  out.delete(id);
  return out;
}
