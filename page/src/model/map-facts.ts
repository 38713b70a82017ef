/**
 * What the chrome shows of a whole map (the meta line's node count, the pins
 * of each drawing, the dot colour of its library row and tab, whether the root
 * has children), read in one pass over the nodes.
 *
 * One refresh of the chrome asks about the active map from several panels
 * (toolbar, status line, library, tabs, inspector, menu state). Inside
 * `refreshingChrome` each map is read once and the answers are shared; the
 * panels only read records, so nothing can change them between two questions.
 * Outside it every question reads the map anew.
 *
 * The map read last (the one being edited, asked about after every edit) is
 * not read whole each time: its ids, the pinned ones of each drawing and the
 * root's children are kept and brought up to date from the node-write journal
 * (`node-writes.ts`), so a read costs what changed since the last one.
 */
import { isPinned } from "./hints";
import { IdTable } from "./id-table";
import { checkingNodeWrites, tableFollows, unnotedWrite, writeMark, writtenSince, type WriteMark } from "./node-writes";
import { dotColorFrom } from "./tree";
import type { MapRecord, NodeRecord, ViewId } from "./types";
import { hasOwn } from "./basics";

export interface MapFacts {
  /** The number of node records. */
  count: number;
  /** Nodes whose hint in each drawing is pinned. */
  pinned: Record<ViewId, number>;
  /** `mapDotColor` of the map. */
  dot: string;
  /** Whether the root has children. */
  hasKids: boolean;
}

/** Per map, during a refresh: its facts and whatever else the refresh computed once (see `oncePerRefresh`). */
interface Kept {
  nodes: unknown;
  modified: number;
  values: Map<string, unknown>;
}

let refresh: Map<MapRecord, Kept> | null = null;

/**
 * Runs `draw` (which reads records and never writes them) as one refresh of the
 * chrome: the facts of each map are read once for all of it. Nested calls join
 * the outer refresh.
 */
export function refreshingChrome<T>(draw: () => T): T {
  if (refresh) return draw();
  refresh = new Map();
  try {
    return draw();
  } finally {
    refresh = null;
  }
}

/** Whether a refresh of the chrome is running. */
export function refreshRunning(): boolean {
  return refresh !== null;
}

/**
 * `compute(map)` once per map and `key` within the running refresh, else
 * every time. A map whose node table or stamp was replaced meanwhile is read
 * anew, as a guard should a panel ever write.
 */
export function oncePerRefresh<T>(map: MapRecord, key: string, compute: (map: MapRecord) => T): T {
  if (!refresh) return compute(map);
  let kept = refresh.get(map);
  if (!kept || kept.nodes !== map.nodes || !Object.is(kept.modified, map.modified)) {
    kept = { nodes: map.nodes, modified: map.modified, values: new Map() };
    refresh.set(map, kept);
  }
  if (kept.values.has(key)) return kept.values.get(key) as T;
  const value = compute(map);
  kept.values.set(key, value);
  return value;
}

/** Gives the running refresh `value` as what `key` computes for `map` (nothing outside a refresh). */
export function knownInRefresh(map: MapRecord, key: string, value: unknown): void {
  if (refresh) oncePerRefresh(map, key, () => value);
}

/** The facts of `map` (see the module comment). */
export function mapFacts(map: MapRecord): MapFacts {
  return oncePerRefresh(map, "facts", readFacts);
}

/**
 * What the facts of the map read last are made from: its node ids, the pinned ones of each
 * drawing and the root's children, as they were at the journal's place `mark`, in the node
 * table `table` under the root `rootId`.
 */
interface Tally {
  readonly map: MapRecord;
  table: Record<string, NodeRecord>;
  readonly rootId: string;
  mark: WriteMark;
  readonly present: IdTable<true>;
  readonly pinned: Record<ViewId, IdTable<true>>;
  readonly rootKids: IdTable<true>;
}

let tally: Tally | null = null;

const VIEWS: readonly ViewId[] = ["classic", "organic"];

/** Puts what the record under `id` says now (or its absence) into `t`. */
function tallyNode(t: Tally, nodes: Record<string, NodeRecord>, id: string): void {
  const node = hasOwn(nodes, id) ? nodes[id] : undefined;
  if (node !== undefined) t.present.set(id, true);
  else t.present.delete(id);
  for (const view of VIEWS) {
    if (node && isPinned(node, view)) t.pinned[view].set(id, true);
    else t.pinned[view].delete(id);
  }
  if (node && node.parent === t.rootId) t.rootKids.set(id, true);
  else t.rootKids.delete(id);
}

/** The tally of `map` now: the last one brought up to date when the journal reaches back to it, else a new one. */
function tallied(map: MapRecord): Tally {
  const nodes = map.nodes ?? {};
  const since = tally && tally.map === map && tally.rootId === map.rootId && tableFollows(tally.table, nodes) ? writtenSince(tally.mark) : null;
  if (tally && since) {
    for (const id of since.ids) tallyNode(tally, nodes, id);
  } else {
    tally = { map, table: nodes, rootId: map.rootId, mark: 0, present: new IdTable(), pinned: { classic: new IdTable(), organic: new IdTable() }, rootKids: new IdTable() };
    for (const id in nodes) if (hasOwn(nodes, id)) tallyNode(tally, nodes, id);
  }
  tally.table = nodes;
  tally.mark = writeMark();
  return tally;
}

function readFacts(map: MapRecord): MapFacts {
  const t = tallied(map);
  const nodes = map.nodes ?? {};
  // The root's first child: the lowest order; among equal lowest orders the earliest in `nodes`,
  // which the tally does not know: a whole read tells it then.
  let first: NodeRecord | null = null;
  let tie = false;
  for (const id of t.rootKids.keys()) {
    const node = nodes[id] as NodeRecord;
    if (first && (node.order || 0) === (first.order || 0)) tie = true;
    else if (!first || (node.order || 0) < (first.order || 0)) [first, tie] = [node, false];
  }
  if (tie) return readWhole(map);
  const facts = { count: t.present.size, pinned: { classic: t.pinned.classic.size, organic: t.pinned.organic.size }, dot: dotColorFrom(map, first), hasKids: first !== null };
  if (checkingNodeWrites()) {
    const whole = readWhole(map);
    if (JSON.stringify(whole) !== JSON.stringify(facts)) throw unnotedWrite(undefined, "map facts");
  }
  return facts;
}

/** The facts of `map` read in one pass over its nodes. */
function readWhole(map: MapRecord): MapFacts {
  const nodes = map.nodes ?? {};
  const rootId = map.rootId;
  let count = 0;
  let classic = 0;
  let organic = 0;
  // The root's first child: the lowest order, the earliest in `nodes` among equals.
  let first: NodeRecord | null = null;
  for (const id in nodes) {
    if (!hasOwn(nodes, id)) continue;
    const node = nodes[id];
    count++;
    if (isPinned(node, "classic")) classic++;
    if (isPinned(node, "organic")) organic++;
    if (node.parent === rootId && (!first || (node.order || 0) < (first.order || 0))) first = node;
  }
  return { count, pinned: { classic, organic }, dot: dotColorFrom(map, first), hasKids: first !== null };
}
