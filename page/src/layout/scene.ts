/** The scene builder: every visible node as an item with its size, anchor, centre and box. */
import { hintOf } from "../model/hints";
import { IdTable } from "../model/id-table";
import { checkingNodeWrites, tableFollows, unnotedWrite, writeMark, writtenSince, type WriteMark } from "../model/node-writes";
import type { MapRecord, NodeRecord, ViewHint, ViewId } from "../model/types";
import { LayeredMap, LayeredSet } from "./layered";
import { metricsEntry, metricsFor, metricsStillHold } from "./metrics";
import { deriveOrganic } from "./organic";
import type { Box, LayoutEnv, MetricsMemoEntry, Scene, SceneItem, SceneTrail, TreeIndex } from "./scene-types";
import { indexMap } from "./tree-index";
import type { Pt } from "./vec";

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
   * The number of the last build that reached this node (see `ItemMemo`), with what it read
   * of that build's tree index: the node's children list and the ids of the children it
   * queued. While the index's entries of the node and its children stay as they were in that
   * index (see `changedAround`), the same children are queued and the metrics entry's colour
   * still holds. A number rather than the index, so entries of nodes no longer drawn keep no
   * old index alive.
   */
  read: number;
  list: readonly NodeRecord[] | undefined;
  shown: readonly string[];
  /** How the hint the last build read is pinned: not (0), with a `rel` member (1), without one (2). */
  pin: 0 | 1 | 2;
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
  writes: number;
  order: string[];
  depths: number[];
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
  return (byView[view] ??= { items: new IdTable(), idx: null, build: 0, writes: 0, order: [], depths: [], plain: null, read: null, base: null });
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
    const parent = Object.prototype.hasOwnProperty.call(map.nodes, id) ? map.nodes[id]!.parent : undefined;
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
    pin: 0,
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
  for (const id of since.ids) if (Object.prototype.hasOwnProperty.call(map.nodes, id) || scene.info.has(id)) return false;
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
    if (!node || !inputs || inputs.item !== info.get(id) || inputs.read !== held.build || inputs.node !== node || inputs.metricsMemo !== metricsMemo) return false;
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
 * it would come out the same (see `sceneAgain`).
 */
export function buildScene(map: MapRecord, view: ViewId, opts: SceneOptions): Scene {
  const idx = indexMap(map, opts.skip);
  const info = new Map<string, SceneItem>();
  let order: string[] = [];
  const root = map?.nodes?.[map.rootId];
  if (!root) return { map, view, idx, info, order, trail: null };
  const held = memoFor(map, view);
  const plain = !opts.skip?.size && !opts.anchors?.size;
  if (plain) {
    const again = sceneAgain(held, map, view, idx, opts.env, opts.pinned);
    if (again) return again;
  }
  const start = held.writes;
  // The ids whose items differ from those the last build left, and those with children not shown.
  const fresh: string[] = [];
  const partial: string[] = [];
  // Whether every node but the root has a place and every pin its offset, and the pinned ids.
  let settled = true;
  const pins: string[] = [];
  const memo = held.items;
  // Nodes outside this set read the same children list, depth, colour and visibility, for
  // themselves and their children, as in the index the last build read.
  const was = held.idx;
  const around = changedAround(was, idx, map);
  // Nodes outside this set read as the last plain build read them, when it tells (see `unreadSince`).
  const unread = plain ? unreadSince(held, map, opts.env, around) : null;
  const checking = unread !== null && checkingNodeWrites();
  const wasBuild = held.build;
  const build = wasBuild + 1;
  held.idx = idx;
  held.build = build;
  const anchors = opts.anchors;
  const { unplaced, unanchored, pinned } = opts;
  const { vis, depth } = idx;
  // Breadth first; the index reaches each node once, so the queue is bounded by the map.
  // `order` is the queue: an id joins it when its parent is built. By place in the queue:
  // each item and its parent's place.
  const items: SceneItem[] = [];
  const parentAt: number[] = [-1];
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
    const lastRead = unread !== null ? memo.get(id) : undefined;
    // A node the last plain build reached, under the same parent item, whose record and tree
    // index entries nobody wrote since: the build would read it as that one did, so its item,
    // children and flags are taken as they are.
    if (lastRead !== undefined && lastRead.read === wasBuild && lastRead.parent === parent && lastRead.node === node && node.id === id && !unread!.has(id)) {
      const shown = lastRead.shown;
      const below = d + 1;
      for (let j = 0; j < shown.length; j++) {
        order.push(shown[j]!);
        parentAt.push(q);
        depthAt.push(below);
      }
      if (checking) checkReadAlike(lastRead, node, view, idx, env, d, q);
      if (shown.length < ((q > 0 ? lastRead.list : idx.kids.get(id))?.length ?? 0)) partial.push(id);
      lastRead.read = build;
      if (parent) {
        if (unplaced && !lastRead.hinted) unplaced.push(id);
        if (unanchored && lastRead.pin === 2) unanchored.push(id);
        if (pinned && lastRead.pin !== 0) pinned.push(id);
        if (!lastRead.hinted || lastRead.pin === 2) settled = false;
        if (lastRead.pin !== 0) pins.push(id);
      }
      items.push(lastRead.item);
      info.set(id, lastRead.item);
      continue;
    }
    // The visible children, as `shownKids` gives them, queued without a list of their own.
    // Only visible children are queued, so only the root's visibility is asked.
    let kids = 0;
    let inputs = memo.get(id);
    // Reached by the last build, and nothing changed around it since: its children list and
    // the children it queued are those its inputs hold.
    const unchanged = inputs !== undefined && around !== null && inputs.read === wasBuild && !around.has(id);
    const list = unchanged ? inputs!.list : q > 0 || vis.has(id) ? idx.kids.get(id) : undefined;
    let shown: readonly string[];
    if (unchanged) {
      shown = inputs!.shown;
      const below = d + 1;
      for (let j = 0; j < shown.length; j++) {
        order.push(shown[j]!);
        parentAt.push(q);
        depthAt.push(below);
      }
      kids = shown.length;
    } else {
      const start = order.length;
      if (list) {
        const below = d + 1;
        for (let j = 0; j < list.length; j++) {
          const kid = list[j]!.id;
          if (vis.has(kid) && depth.get(kid) === below) {
            order.push(kid);
            parentAt.push(q);
            depthAt.push(below);
            kids++;
          }
        }
      }
      shown = kids ? order.slice(start) : NONE;
    }
    const f = anchors?.get(id);
    // The metrics, as `metricsFor` gives them: from the entry the item's inputs kept while it
    // holds, else from the memo (the index's depth of the record is the one it was queued at).
    const metricsDepth = node.id === id && d >= 0 ? d : (depth.get(node.id) ?? 0);
    let entry: MetricsMemoEntry | null;
    let m: SceneItem["m"];
    const kept = inputs?.metrics;
    if (
      kept &&
      metricsMemo &&
      inputs!.node === node &&
      inputs!.metricsMemo === metricsMemo &&
      // The colour the entry held for in the last build is still the index's colour of the node.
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
      if (inputs.read !== wasBuild) fresh.push(id);
    } else {
      inputs = inputsOf(node, view, m, kids, parent, f, raw);
      inputs.item = makeItem(id, inputs, view);
      memo.set(id, inputs);
      held.writes++;
      fresh.push(id);
    }
    // As the painter counts a node's children: those the index lists, whether shown or not.
    if (kids < ((q > 0 ? list : idx.kids.get(id))?.length ?? 0)) partial.push(id);
    inputs.node = node;
    inputs.metrics = entry;
    inputs.metricsMemo = metricsMemo;
    inputs.read = build;
    inputs.list = list;
    inputs.shown = shown;
    inputs.pin = pinOf(raw);
    // The inputs read the hint as it is now (`stillHolds` compares it), so they tell a newcomer.
    if (unplaced && parent && !inputs.hinted) unplaced.push(id);
    // As `isUnanchoredPin` and `isPinned` read it.
    if (unanchored && parent && raw !== null && raw.pinned === true && !raw.rel) unanchored.push(id);
    if (pinned && parent && raw?.pinned === true) pinned.push(id);
    if (parent && (!inputs.hinted || (raw !== null && raw.pinned === true && !raw.rel))) settled = false;
    if (parent && raw?.pinned === true) pins.push(id);
    items.push(inputs.item);
    info.set(id, inputs.item);
  }
  // Entries of nodes that left the map would otherwise be kept for as long as the map lives.
  if (memo.size > 2 * info.size + 64) {
    for (const id of memo.keys()) if (!Object.prototype.hasOwnProperty.call(map.nodes, id)) memo.delete(id);
    held.writes++;
  }
  // The same tree drawn again shares the last build's order, which tells the painter that
  // every item keeps its place.
  if (sameEntries(order, held.order) && sameEntries(depthAt, held.depths)) order = held.order;
  held.order = order;
  held.depths = depthAt;
  const trail: SceneTrail = { memo: held, build, start, end: held.writes, fresh, partial };
  const scene: Scene = { map, view, idx, info, order, trail };
  held.plain = plain ? scene : null;
  // The build read every node as it stands (it writes none).
  const metricsMemoNow = env.metricsMemo ?? null;
  const mark = writeMark();
  held.read = plain && settled && metricsMemoNow ? { table: map.nodes, mark, metricsMemo: metricsMemoNow, crisp: env.crisp, pins } : null;
  held.base = plain && metricsMemoNow ? { table: map.nodes, mark, metricsMemo: metricsMemoNow, crisp: env.crisp } : null;
  return scene;
}

/** How a hint is pinned, as `ItemInputs.pin` records it. */
function pinOf(raw: ViewHint | null): 0 | 1 | 2 {
  return raw?.pinned !== true ? 0 : raw.rel ? 1 : 2;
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
  if (!base || !around || !last || !trail || last.map !== map) return null;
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
 * Throws when a node taken as the last build read it (see `buildScene`) reads otherwise now:
 * its record was written without a note to the journal. `d`, `q`: its depth and place in the queue.
 */
function checkReadAlike(inputs: ItemInputs, node: NodeRecord, view: ViewId, idx: TreeIndex, env: LayoutEnv, d: number, q: number): void {
  const kept = inputs.metrics;
  const raw = hintOf(node, view);
  const list = q > 0 || idx.vis.has(node.id) ? idx.kids.get(node.id) : undefined;
  if (
    !kept ||
    kept.m !== inputs.m ||
    !metricsStillHold(kept, node, view, d >= 0 ? d : (idx.depth.get(node.id) ?? 0), idx.color.get(node.id) ?? "", env.crisp) ||
    !stillHolds(inputs, raw, inputs.m, inputs.shown.length, inputs.parent, undefined) ||
    inputs.pin !== pinOf(raw) ||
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
 * else holds, since its items change under it.
 */
export function rebuildSubtree(scene: Scene, id: string, env: LayoutEnv): string[] {
  if (!scene.info.has(id)) return [];
  const held = memoFor(scene.map, scene.view);
  const was = held.writes;
  const below = drawnBelow(scene, id);
  for (const cur of [id, ...below]) remakeItem(scene, held, cur, metricsFor(scene.map.nodes[cur]!, scene.idx, scene.view, env));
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
  const inputs = inputsOf(node, view, m, before.kids, parent, undefined);
  inputs.item = makeItem(cur, inputs, view);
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
  const next: Scene = { map: scene.map, view: scene.view, idx: scene.idx, info: new Map(scene.info), order: scene.order, trail: null };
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
    private readonly info: ReadonlyMap<string, SceneItem>,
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

/** `centres` with `id` left out. */
export function centresWithout(centres: ReadonlyMap<string, Pt>, id: string): ReadonlyMap<string, Pt> {
  if (centres instanceof SceneCentres) return centres.without(id);
  const out = new Map(centres);
  out.delete(id);
  return out;
}
