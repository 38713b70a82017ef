/** One pass over a map's tree: sorted children, depths, drawn colours and visibility. */
import type { MapRecord, NodeRecord } from "../model/types";
import { COLORS, ROOT_DEFAULT } from "../model/vocabulary";
import { IdTable, placesOf } from "../model/id-table";
import { checkingNodeWrites, entersLast, tableFollows, unnotedWrite, writeMark, writtenSince, type WriteMark } from "../model/node-writes";
import { LayeredMap, LayeredSet } from "./layered";
import type { TreeIndex } from "./scene-types";
import { hasOwn } from "../model/basics";

function bySiblingOrder(a: NodeRecord, b: NodeRecord): number {
  return (Number.isFinite(a.order) ? a.order : 0) - (Number.isFinite(b.order) ? b.order : 0);
}

/**
 * What the last index of a map was made from: the node records in the order of the nodes
 * object with the fields the index reads, and the root. A map whose records all still say
 * the same gets that very index again; scenes are built many times between two changes of
 * the tree (animation frames, placement trials, repaints), and the index is read-only to
 * everyone. A map where a few records changed gets a new index made from the last one:
 * only the children lists of the parents concerned are sorted again and only the nodes
 * whose depth, colour or visibility can change are visited; every other list is the
 * same array as before, and the new tables lie over the last ones without copying them.
 *
 * Which records changed the index learns from the node-write journal while the map keeps the
 * node table the last index was made from (`notedSince`); otherwise, or when the journal does
 * not tell enough, it compares every record with what the last index was made from.
 */
interface IndexInputs {
  records: NodeRecord[];
  ids: string[];
  parents: (string | null | undefined)[];
  orders: number[];
  colors: (string | null | undefined)[];
  folded: boolean[];
  rootId: string;
  idx: TreeIndex;
  /** The node table read, and the journal's place when it was read. */
  table: Record<string, NodeRecord>;
  mark: WriteMark;
  /** The place of each id in `ids`, once a patch from the journal needed it. */
  places: IdTable<number> | null;
}

/** The changes of a map since an index, as `changedSince` tells them, with what the patch needs besides. */
interface Changes {
  changed: Set<string>;
  /** The places of the new and changed records when every id stands at its place of the last index, else null. */
  places: number[] | null;
  /** The ids of the nodes object: in order when `places` is given, and their number. */
  ids: readonly string[];
  /** For each of `want`, a number that orders the ids as the nodes object does. */
  placesOf: (want: ReadonlySet<string>) => Map<string, number>;
  /** The places of the last index's ids, when the journal gave them, made the new index's places. */
  nextPlaces: (() => IdTable<number>) | null;
}

/** Per map: the last index without skipped ids, and the last one with some (placement alternates). */
const indexMemo = new WeakMap<MapRecord, { plain?: IndexInputs; skipping?: { of: TreeIndex; skip: string[]; idx: TreeIndex } }>();

function sameSkip(a: readonly string[], b: ReadonlySet<string>): boolean {
  if (a.length !== b.size) return false;
  for (const id of a) if (!b.has(id)) return false;
  return true;
}

/** Whether the record at `id` still says, for the index, what entry `i` of `memo` says. */
function sameEntry(memo: IndexInputs, i: number, id: string, n: NodeRecord): boolean {
  return (
    n === memo.records[i] &&
    n.id === id &&
    n.parent === memo.parents[i] &&
    Object.is(n.order, memo.orders[i]) &&
    n.color === memo.colors[i] &&
    !!n.folded === memo.folded[i]
  );
}

/** The most changed records an index is made from the last one for: beyond, a fresh build is cheaper. */
function changeLimit(count: number): number {
  return 16 + (count >> 4);
}

/**
 * Indexes `map`. `skip` hides the named nodes together with their subtrees (placement
 * builds scenes without the nodes it has yet to place). Nodes whose parent chain never
 * reaches the root get no depth, colour or visibility; each node is reached at most once,
 * so a parent cycle cannot make the walk run forever.
 */
export function indexMap(map: MapRecord, skip?: ReadonlySet<string> | null): TreeIndex {
  if (!map || !map.nodes) return buildIndex(map, []);
  const plain = plainIndex(map);
  if (!skip?.size) return plain;
  // Skipping changes only what is visible: the lists, depths and colours are the plain index's.
  let slots = indexMemo.get(map);
  if (!slots) indexMemo.set(map, (slots = {}));
  const last = slots.skipping;
  if (last && last.of === plain && sameSkip(last.skip, skip)) return last.idx;
  const idx = { kids: plain.kids, depth: plain.depth, color: plain.color, vis: visibleBut(plain, skip, map.rootId) };
  slots.skipping = { of: plain, skip: [...skip], idx };
  return idx;
}

/** The visible ids of `idx` without the skipped ones and what lies below them; the root stays. */
function visibleBut(idx: TreeIndex, skip: ReadonlySet<string>, rootId: string): Set<string> {
  const vis = new Set(idx.vis);
  const stack: string[] = [];
  for (const id of skip) if (id !== rootId && vis.has(id)) stack.push(id);
  while (stack.length) {
    const id = stack.pop()!;
    if (!vis.delete(id)) continue;
    for (const k of idx.kids.get(id) ?? []) if (k.id !== rootId && vis.has(k.id)) stack.push(k.id);
  }
  return vis;
}

/** The index of `map` without skipped ids: the last one, one made from it, or a fresh one. */
function plainIndex(map: MapRecord): TreeIndex {
  const nodes = map.nodes;
  const slots = indexMemo.get(map);
  const memo = slots?.plain;
  let idx: TreeIndex | null = null;
  let ids: readonly string[] | null = null;
  if (memo && memo.rootId === map.rootId && nodes[map.rootId]) {
    const noted = tableFollows(memo.table, nodes) ? notedSince(memo, nodes) : null;
    // Read through the ids: `Object.keys` is much cheaper than `Object.values` on a large
    // nodes object, and both give the same order.
    const since = noted ?? changedSince(memo, (ids = Object.keys(nodes)), nodes);
    if (since && !since.changed.size && since.ids.length === memo.ids.length) {
      if (noted && checkingNodeWrites()) checkIndex(map, memo.idx);
      // Every record says what it said: the journal may be read from here for this table.
      memo.table = nodes;
      memo.mark = writeMark();
      return memo.idx;
    }
    if (since) idx = patchedIndex(map, memo, since.ids.length, since.changed, since.placesOf);
    if (idx && noted && checkingNodeWrites()) checkIndex(map, idx);
    if (idx && since?.places) {
      const next = patchedInputs(memo, since.ids, nodes, since.places, map.rootId, idx, since.nextPlaces?.() ?? null);
      slots!.plain = next;
      return idx;
    }
    if (noted) ids = noted.ids;
  }
  ids ??= Object.keys(nodes);
  // What the next index is made from, read in one pass over the records.
  const records: NodeRecord[] = [];
  const recordIds: string[] = [];
  const parents: (string | null | undefined)[] = [];
  const orders: number[] = [];
  const colors: (string | null | undefined)[] = [];
  const folded: boolean[] = [];
  for (const id of ids) {
    const n = nodes[id]!;
    records.push(n);
    recordIds.push(n.id);
    parents.push(n.parent);
    orders.push(n.order);
    colors.push(n.color);
    folded.push(!!n.folded);
  }
  idx ??= buildIndex(map, records);
  const next: IndexInputs = { records, ids: recordIds, parents, orders, colors, folded, rootId: map.rootId, idx, table: nodes, mark: writeMark(), places: null };
  if (slots) slots.plain = next;
  else indexMemo.set(map, { plain: next });
  return idx;
}

/**
 * What the next index is made from when every id of the nodes object stands where it stood in
 * `memo` (ids added behind, or the last ones gone): `memo`'s lists, cut to the ids there are,
 * with the entries at `places` (those of new or changed records) read again.
 */
function patchedInputs(
  memo: IndexInputs,
  ids: readonly string[],
  nodes: Record<string, NodeRecord>,
  places: readonly number[],
  rootId: string,
  idx: TreeIndex,
  nextPlaces: IdTable<number> | null,
): IndexInputs {
  const count = ids.length;
  const records = memo.records.slice(0, count);
  const recordIds = memo.ids.slice(0, count);
  const parents = memo.parents.slice(0, count);
  const orders = memo.orders.slice(0, count);
  const colors = memo.colors.slice(0, count);
  const folded = memo.folded.slice(0, count);
  for (const i of places) {
    const n = nodes[ids[i]!]!;
    records[i] = n;
    recordIds[i] = n.id;
    parents[i] = n.parent;
    orders[i] = n.order;
    colors[i] = n.color;
    folded[i] = !!n.folded;
  }
  return { records, ids: recordIds, parents, orders, colors, folded, rootId, idx, table: nodes, mark: writeMark(), places: nextPlaces };
}

/**
 * The changes since `memo` from the node-write journal (the map keeps `memo`'s node table):
 * the noted ids that are or were in the map. Null, for a comparison of every record, when the
 * journal does not reach back, too many changed, a record's id is not its key, or the order of
 * the nodes object may have changed otherwise than by one new id behind the others (a key
 * taken out and put back moves to the end). Ids gone from the map keep the places of the
 * others only when they were the last ones; otherwise `places` is null and `ids` read anew.
 */
function notedSince(memo: IndexInputs, nodes: Record<string, NodeRecord>): Changes | null {
  const writes = writtenSince(memo.mark);
  if (!writes || writes.ids.size > changeLimit(memo.ids.length)) return null;
  const table = (memo.places ??= placesOf(memo.ids));
  const present = (id: string) => hasOwn(nodes, id);
  for (const id of writes.removed) if (present(id)) return null;
  let added: string | null = null;
  for (const id of writes.members) {
    if (!present(id) || table.get(id) !== undefined) continue;
    if (added !== null || !entersLast(id)) return null;
    added = id;
  }
  const changed = new Set<string>();
  const at: number[] = [];
  const gone: number[] = [];
  for (const id of writes.ids) {
    const place = table.get(id);
    const here = present(id);
    if (here && nodes[id]!.id !== id) return null;
    if (place === undefined) {
      if (!here) continue;
      // A node in the table that no member write brought there: the journal missed it.
      if (id !== added) return null;
    } else if (here) at.push(place);
    else gone.push(place);
    changed.add(id);
  }
  const count = memo.ids.length - gone.length;
  const tail = !gone.length || Math.min(...gone) === count;
  // Behind every id of the last index: orders the new one after them all.
  const order = (want: ReadonlySet<string>) => {
    const place = new Map<string, number>();
    for (const id of want) place.set(id, table.get(id) ?? memo.ids.length);
    return place;
  };
  if (!tail) return { changed, places: null, ids: Object.keys(nodes), placesOf: order, nextPlaces: null };
  const ids = gone.length ? memo.ids.slice(0, count) : memo.ids.slice();
  if (added !== null) {
    at.push(ids.length);
    ids.push(added);
  }
  const nextPlaces = () => {
    for (const place of gone) table.delete(memo.ids[place]!);
    if (added !== null) table.set(added, count);
    return table;
  };
  return { changed, places: at, ids, placesOf: order, nextPlaces };
}

/** Throws when `idx` is not what a fresh build gives: a node was changed without a note. */
function checkIndex(map: MapRecord, idx: TreeIndex): void {
  const fresh = buildIndex(map, Object.keys(map.nodes).map((id) => map.nodes[id]!));
  const lists = (x: TreeIndex) => new Map([...x.kids].map(([p, list]) => [p, list.map((n) => n.id).join(" ")]));
  const [a, b] = [lists(idx), lists(fresh)];
  for (const id of new Set([...a.keys(), ...b.keys()])) if (a.get(id) !== b.get(id)) throw unnotedWrite(id, "tree index");
  for (const id of Object.keys(map.nodes)) {
    if (idx.depth.get(id) !== fresh.depth.get(id) || idx.color.get(id) !== fresh.color.get(id) || idx.vis.has(id) !== fresh.vis.has(id)) throw unnotedWrite(id, "tree index");
  }
  if (idx.depth.size !== fresh.depth.size || idx.color.size !== fresh.color.size || idx.vis.size !== fresh.vis.size) throw unnotedWrite(undefined, "tree index");
}

/**
 * The ids whose records are new, gone, changed in what the index reads, or moved in the
 * order of the nodes object since `memo` (which breaks ties of equal sibling orders), or
 * null when there are too many for a patch, or a record's id is not its key. When every id
 * stands at its place in `memo` (ids added behind it or its last ones gone), also the places
 * of the new and changed records; else `places` is null.
 */
function changedSince(memo: IndexInputs, ids: readonly string[], nodes: Record<string, NodeRecord>): Changes | null {
  const changed = new Set<string>();
  let places: number[] | null = [];
  const limit = changeLimit(ids.length);
  let placeOf: Map<string, number> | null = null;
  let j = 0;
  let kept = 0;
  for (let i = 0; i < ids.length; i++) {
    const id = ids[i]!;
    const n = nodes[id]!;
    if (n.id !== id) return null;
    let at = j < memo.ids.length && memo.ids[j] === id ? j : -1;
    // Past the last entry: a new id (or one put back at the end, which counts as changed too).
    if (at < 0 && j < memo.ids.length) {
      if (!placeOf) {
        placeOf = new Map();
        for (let k = 0; k < memo.ids.length; k++) placeOf.set(memo.ids[k]!, k);
      }
      at = placeOf.get(id) ?? -1;
    }
    if (at !== i && (at >= 0 || i < memo.ids.length)) places = null;
    if (at < 0) {
      changed.add(id);
      places?.push(i);
    } else {
      kept++;
      // Behind the last entry taken in order: moved in the nodes object.
      if (at < j || !sameEntry(memo, at, id, n)) {
        changed.add(id);
        places?.push(i);
      }
      if (at >= j) j = at + 1;
    }
    if (changed.size > limit) return null;
  }
  if (kept < memo.ids.length) {
    for (const id of memo.ids) {
      if (!hasOwn(nodes, id)) changed.add(id);
      if (changed.size > limit) return null;
    }
  }
  const order = (want: ReadonlySet<string>) => {
    const place = new Map<string, number>();
    for (let i = 0; i < ids.length; i++) if (want.has(ids[i]!)) place.set(ids[i]!, i);
    return place;
  };
  // Every id at its place of the last index (some added behind, the last ones gone): the places
  // the journal's patches read stay good for the new index.
  const table = memo.places;
  const nextPlaces =
    table && places
      ? () => {
          for (let i = ids.length; i < memo.ids.length; i++) table.delete(memo.ids[i]!);
          for (let i = memo.ids.length; i < ids.length; i++) table.set(ids[i]!, i);
          return table;
        }
      : null;
  return { changed, places, ids, placesOf: order, nextPlaces };
}

/**
 * The index of `map` made from `memo`'s where only the records of `changed` differ (see
 * `changedSince`): the lists of their old and new parents sorted again, then depth, colour
 * and visibility worked out again from each changed node and each child of a changed list
 * downward, as far as they change. Null when a changed node lies in a parent cycle.
 */
function patchedIndex(
  map: MapRecord,
  memo: IndexInputs,
  count: number,
  changed: ReadonlySet<string>,
  placesOf: (want: ReadonlySet<string>) => Map<string, number>,
): TreeIndex | null {
  const nodes = map.nodes;
  const before = memo.idx;
  const oldParent = new Map<string, string | null | undefined>();
  for (const id of changed) oldParent.set(id, undefined);
  const places = memo.places;
  if (places) {
    for (const id of changed) {
      const at = places.get(id);
      if (at !== undefined) oldParent.set(id, memo.parents[at]);
    }
  } else for (let i = 0; i < memo.ids.length; i++) if (oldParent.has(memo.ids[i]!)) oldParent.set(memo.ids[i]!, memo.parents[i]);
  // A changed node whose parents lead back to it is left to a fresh build, which reaches it never.
  for (const id of changed) {
    if (!nodes[id]) continue;
    const seen = new Set<string>([id]);
    let cur = nodes[id]!.parent;
    while (typeof cur === "string" && nodes[cur]) {
      if (seen.has(cur)) return null;
      seen.add(cur);
      cur = nodes[cur]!.parent;
    }
  }
  const lists = new Set<string>();
  for (const id of changed) {
    const was = oldParent.get(id);
    if (typeof was === "string") lists.add(was);
    const now = nodes[id]?.parent;
    if (typeof now === "string") lists.add(now);
  }
  // Made over the previous index's tables, which stay as they are: an edit changes a few entries.
  const kids = LayeredMap.over(before.kids);
  // Places in the nodes object, for the ties of equal orders.
  const want = new Set<string>();
  for (const p of lists) for (const k of before.kids.get(p) ?? []) want.add(k.id);
  for (const id of changed) want.add(id);
  const place = placesOf(want);
  for (const p of lists) {
    const list: NodeRecord[] = [];
    for (const k of before.kids.get(p) ?? []) if (!changed.has(k.id)) list.push(k);
    for (const id of changed) if (nodes[id]?.parent === p) list.push(nodes[id]!);
    list.sort((a, b) => bySiblingOrder(a, b) || place.get(a.id)! - place.get(b.id)!);
    if (list.length) kids.put(p, list);
    else kids.drop(p);
  }
  const depth = LayeredMap.over(before.depth);
  const color = LayeredMap.over(before.color);
  const vis = LayeredSet.over(before.vis);
  const root = nodes[map.rootId]!;
  // Nodes gone from the map take their old subtrees out of reach.
  const queue: string[] = [];
  const forget = (id: string) => {
    depth.drop(id);
    color.drop(id);
    vis.delete(id);
  };
  for (const id of changed) {
    if (nodes[id]) continue;
    forget(id);
    for (const k of before.kids.get(id) ?? []) queue.push(k.id);
  }
  if (changed.has(root.id)) queue.push(root.id);
  for (const id of changed) if (nodes[id] && id !== root.id) queue.push(id);
  for (const p of lists) for (const k of kids.get(p) ?? []) queue.push(k.id);
  // Each visit works a node's facts out from its parent's; its children follow when they
  // changed, or when the node's own record changed (its colour and fold reach them).
  let visits = 0;
  const bound = 4 * count + 64;
  for (let q = 0; q < queue.length; q++) {
    if (++visits > bound) return null;
    const id = queue[q]!;
    const node = nodes[id];
    if (!node) continue;
    let d: number | undefined;
    let c: string | undefined;
    let v = false;
    if (id === root.id) {
      d = 0;
      c = root.color || ROOT_DEFAULT;
      v = true;
    } else {
      const p = typeof node.parent === "string" ? nodes[node.parent] : undefined;
      const pd = p ? depth.get(p.id) : undefined;
      if (p && pd !== undefined) {
        d = pd + 1;
        const list = kids.get(p.id)!;
        // Main branches never inherit the root's colour; they take the palette by index.
        c = node.color || (pd === 0 ? COLORS[list.indexOf(node) % COLORS.length]!.hex : color.get(p.id)!);
        v = vis.has(p.id) && !p.folded;
      }
    }
    const same = depth.get(id) === d && color.get(id) === c && vis.has(id) === v;
    if (d === undefined) forget(id);
    else {
      depth.put(id, d);
      color.put(id, c!);
      if (v) vis.add(id);
      else vis.delete(id);
    }
    if (same && !changed.has(id)) continue;
    for (const k of kids.get(id) ?? []) if (k.id !== root.id) queue.push(k.id);
  }
  return { kids, depth, color, vis };
}

function buildIndex(map: MapRecord, records: NodeRecord[]): TreeIndex {
  const kids = new IdTable<NodeRecord[]>();
  const depth = new IdTable<number>();
  const color = new IdTable<string>();
  const vis = new IdTable<true>();
  const nodes = map?.nodes ?? {};
  const lists: NodeRecord[][] = [];
  for (const node of records) {
    if (typeof node.parent !== "string") continue;
    let list = kids.get(node.parent);
    if (!list) {
      kids.set(node.parent, (list = []));
      lists.push(list);
    }
    list.push(node);
  }
  // Array sort is stable: equal orders keep the order of the nodes object.
  for (const list of lists) list.sort(bySiblingOrder);

  const root = nodes[map?.rootId];
  if (!root) return layered(kids, depth, color, vis);
  depth.set(root.id, 0);
  color.set(root.id, root.color || ROOT_DEFAULT);
  vis.set(root.id, true);
  const stack: NodeRecord[] = [root];
  while (stack.length) {
    const node = stack.pop()!;
    const d = depth.get(node.id)!;
    const visible = vis.has(node.id) && !node.folded;
    const list = kids.get(node.id) ?? [];
    for (let i = list.length - 1; i >= 0; i--) {
      const child = list[i]!;
      if (depth.has(child.id)) continue;
      depth.set(child.id, d + 1);
      // Main branches never inherit the root's colour; they take the palette by index.
      const drawn = child.color || (d === 0 ? COLORS[i % COLORS.length]!.hex : color.get(node.id)!);
      color.set(child.id, drawn);
      if (visible) vis.set(child.id, true);
      stack.push(child);
    }
  }
  return layered(kids, depth, color, vis);
}

/** A fresh index's tables as layers of no changes, which the next index is made over. */
function layered(kids: IdTable<NodeRecord[]>, depth: IdTable<number>, color: IdTable<string>, vis: IdTable<true>): TreeIndex {
  return { kids: LayeredMap.of(kids), depth: LayeredMap.of(depth), color: LayeredMap.of(color), vis: LayeredSet.of(vis) };
}

/**
 * The number of all descendants of `id` (folded ones included), each counted once. The
 * root's are the nodes the index gives a depth, the root's own depth 0 aside: both are what
 * a walk from the root through the children lists reaches.
 */
export function descendantTotal(idx: TreeIndex, id: string): number {
  if (idx.depth.get(id) === 0) return idx.depth.size - 1;
  let count = 0;
  const seen = new Set<string>([id]);
  const stack = [id];
  while (stack.length) {
    const kids = idx.kids.get(stack.pop() as string);
    if (!kids) continue;
    for (const k of kids) {
      if (seen.has(k.id)) continue;
      seen.add(k.id);
      count++;
      stack.push(k.id);
    }
  }
  return count;
}

/** The node's visible children in sibling order. */
export function shownKids(idx: TreeIndex, id: string): NodeRecord[] {
  const list = idx.kids.get(id);
  if (!list || !idx.vis.has(id)) return [];
  return list.filter((n) => idx.vis.has(n.id) && idx.depth.get(n.id) === (idx.depth.get(id) ?? -2) + 1);
}
