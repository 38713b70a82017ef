/** One pass over a map's tree: sorted children, depths, drawn colours and visibility. */
import type { MapRecord, NodeRecord } from "../model/types";
import { COLORS, ROOT_DEFAULT } from "../model/vocabulary";
import type { TreeIndex } from "./scene-types";

function bySiblingOrder(a: NodeRecord, b: NodeRecord): number {
  return (Number.isFinite(a.order) ? a.order : 0) - (Number.isFinite(b.order) ? b.order : 0);
}

/**
 * What the last index of a map was made from: the node records in the order of the nodes
 * object with the fields the index reads, the root and the skipped ids. A map whose records
 * all still say the same gets that very index again; scenes are built many times between
 * two changes of the tree (animation frames, placement trials, repaints), and the index
 * is read-only to everyone.
 */
interface IndexInputs {
  nodes: Record<string, NodeRecord>;
  records: NodeRecord[];
  ids: string[];
  parents: (string | null | undefined)[];
  orders: number[];
  colors: (string | null | undefined)[];
  folded: boolean[];
  rootId: string;
  skip: string[];
  idx: TreeIndex;
}

/** Per map: the last index without skipped ids, and the last one with some (placement alternates). */
const indexMemo = new WeakMap<MapRecord, { plain?: IndexInputs; skipping?: IndexInputs }>();

function sameSkip(a: readonly string[], b: ReadonlySet<string> | null | undefined): boolean {
  const size = b ? b.size : 0;
  if (a.length !== size) return false;
  for (const id of a) if (!b!.has(id)) return false;
  return true;
}

/**
 * The memoised index when the map's records all still say what it was made from. Reads the
 * records through the ids (`Object.keys` is much cheaper than `Object.values` on a large
 * nodes object, and both give the same order).
 */
function memoised(map: MapRecord, ids: readonly string[], skip: ReadonlySet<string> | null | undefined): TreeIndex | null {
  const memo = indexMemo.get(map)?.[skip?.size ? "skipping" : "plain"];
  if (!memo || memo.nodes !== map.nodes || memo.rootId !== map.rootId || memo.records.length !== ids.length) return null;
  if (!sameSkip(memo.skip, skip)) return null;
  const nodes = map.nodes;
  for (let i = 0; i < ids.length; i++) {
    const n = nodes[ids[i]!]!;
    if (
      n !== memo.records[i] ||
      n.id !== memo.ids[i] ||
      n.parent !== memo.parents[i] ||
      !Object.is(n.order, memo.orders[i]) ||
      n.color !== memo.colors[i] ||
      !!n.folded !== memo.folded[i]
    ) {
      return null;
    }
  }
  return memo.idx;
}

/**
 * Indexes `map`. `skip` hides the named nodes together with their subtrees (placement
 * builds scenes without the nodes it has yet to place). Nodes whose parent chain never
 * reaches the root get no depth, colour or visibility; each node is reached at most once,
 * so a parent cycle cannot make the walk run forever.
 */
export function indexMap(map: MapRecord, skip?: ReadonlySet<string> | null): TreeIndex {
  if (!map || !map.nodes) return buildIndex(map, [], skip);
  const ids = Object.keys(map.nodes);
  const hit = memoised(map, ids, skip);
  if (hit) return hit;
  const nodes = map.nodes;
  const records = ids.map((id) => nodes[id]!);
  const idx = buildIndex(map, records, skip);
  let slots = indexMemo.get(map);
  if (!slots) indexMemo.set(map, (slots = {}));
  slots[skip?.size ? "skipping" : "plain"] = {
    nodes: map.nodes,
    records,
    ids: records.map((n) => n.id),
    parents: records.map((n) => n.parent),
    orders: records.map((n) => n.order),
    colors: records.map((n) => n.color),
    folded: records.map((n) => !!n.folded),
    rootId: map.rootId,
    skip: skip ? [...skip] : [],
    idx,
  };
  return idx;
}

function buildIndex(map: MapRecord, records: NodeRecord[], skip?: ReadonlySet<string> | null): TreeIndex {
  const kids = new Map<string, NodeRecord[]>();
  const depth = new Map<string, number>();
  const color = new Map<string, string>();
  const vis = new Set<string>();
  const nodes = map?.nodes ?? {};
  for (const node of records) {
    if (typeof node.parent !== "string") continue;
    let list = kids.get(node.parent);
    if (!list) kids.set(node.parent, (list = []));
    list.push(node);
  }
  // Array sort is stable: equal orders keep the order of the nodes object.
  for (const list of kids.values()) list.sort(bySiblingOrder);

  const root = nodes[map?.rootId];
  if (!root) return { kids, depth, color, vis };
  depth.set(root.id, 0);
  color.set(root.id, root.color || ROOT_DEFAULT);
  vis.add(root.id);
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
      if (visible && !skip?.has(child.id)) vis.add(child.id);
      stack.push(child);
    }
  }
  return { kids, depth, color, vis };
}

/** The number of all descendants of `id` (folded ones included), each counted once. */
export function descendantTotal(idx: TreeIndex, id: string): number {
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
