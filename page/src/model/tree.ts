/**
 * Read-only queries over one map's tree. Every walk is bounded: a visited set
 * stops it at the first repeated node, so a parent cycle in stored or
 * imported data ends the walk instead of hanging the page.
 */
import type { MapRecord, NodeRecord, StoreRecord } from "./types";
import { hasOwn } from "./basics";
import { NO_COLOR, paletteColor } from "./vocabulary";

/** Whether `map` holds a node `id` (own keys only, so "constructor" never matches). */
export function hasNode(map: MapRecord, id: string | null | undefined): id is string {
  return typeof id === "string" && hasOwn(map.nodes, id);
}

/** The node with `id` in `map`, or undefined (own keys only, so "constructor" never matches). */
export function nodeOf(map: MapRecord | null | undefined, id: string | null | undefined): NodeRecord | undefined {
  if (!map || typeof id !== "string" || !map.nodes || !hasOwn(map.nodes, id)) return undefined;
  return map.nodes[id];
}

/** The store's active map, or undefined when `activeMapId` names no map. */
export function activeMap(store: StoreRecord | null | undefined): MapRecord | undefined {
  if (!store || !store.maps || typeof store.activeMapId !== "string" || !hasOwn(store.maps, store.activeMapId)) return undefined;
  return store.maps[store.activeMapId];
}

/** The sibling order: ascending `order`; a stable sort keeps equal orders in `nodes` object order. */
function bySiblingOrder(a: NodeRecord, b: NodeRecord): number {
  return (a.order || 0) - (b.order || 0);
}

/**
 * Every node's children in sibling order, keyed by parent id, built in one
 * pass. Walks over many nodes use it instead of calling `childrenOf` per node.
 */
export function childIndex(map: MapRecord | null | undefined): Map<string, NodeRecord[]> {
  const index = childLists(map);
  for (const list of index.values()) list.sort(bySiblingOrder);
  return index;
}

/** Every node's children in `nodes` object order, keyed by parent id. */
function childLists(map: MapRecord | null | undefined): Map<string, NodeRecord[]> {
  const index = new Map<string, NodeRecord[]>();
  if (!map || !map.nodes) return index;
  for (const node of Object.values(map.nodes)) {
    if (typeof node.parent !== "string") continue;
    let list = index.get(node.parent);
    if (!list) index.set(node.parent, (list = []));
    list.push(node);
  }
  return index;
}

/** The nodes whose `parent` is `id`, by `order` ascending; equal orders keep the order of the `nodes` object. */
export function childrenOf(id: string, map: MapRecord | null | undefined): NodeRecord[] {
  if (!map || !map.nodes) return [];
  return Object.values(map.nodes)
    .filter((n) => n.parent === id)
    .sort(bySiblingOrder);
}

/**
 * The number of parent steps from `id` up to a node without a parent or
 * whose parent is missing (0 for the root, and for an unknown id). In a
 * parent cycle the count stops before the first node met twice.
 */
export function nodeDepth(id: string, map: MapRecord | null | undefined): number {
  let node = nodeOf(map, id);
  if (!node) return 0;
  const seen = new Set<string>([id]);
  let depth = 0;
  for (;;) {
    const parentId = node.parent;
    const parent = nodeOf(map, parentId);
    if (!parent || seen.has(parentId as string)) return depth;
    seen.add(parentId as string);
    node = parent;
    depth++;
  }
}

/**
 * The root and, recursively, the children of every visible unfolded node. A
 * folded node is visible, its descendants are not. Empty when the map has no
 * root node.
 */
export function visibleIds(map: MapRecord | null | undefined): Set<string> {
  const out = new Set<string>();
  const root = nodeOf(map, map?.rootId);
  if (!root) return out;
  const index = childIndex(map);
  const queue: NodeRecord[] = [root];
  out.add(root.id);
  for (let i = 0; i < queue.length; i++) {
    const node = queue[i];
    if (node.folded) continue;
    for (const child of index.get(node.id) ?? []) {
      if (out.has(child.id)) continue;
      out.add(child.id);
      queue.push(child);
    }
  }
  return out;
}

/**
 * The number of visible nodes, `visibleIds(map).size`, without the sibling
 * sorting and the set of ids that the ordered walk needs (the status line
 * counts them on every re-render).
 */
export function visibleCount(map: MapRecord | null | undefined): number {
  const root = nodeOf(map, map?.rootId);
  if (!root || !map) return 0;
  const kids = childLists(map);
  const seen = new Set<string>([root.id]);
  const queue: NodeRecord[] = [root];
  for (let i = 0; i < queue.length; i++) {
    const node = queue[i];
    if (node.folded) continue;
    for (const child of kids.get(node.id) ?? []) {
      if (seen.has(child.id)) continue;
      seen.add(child.id);
      queue.push(child);
    }
  }
  return seen.size;
}

/**
 * All descendants of `id` in pre-order (children in sibling order, each
 * followed by its own descendants), `id` itself excluded. Folding is ignored.
 * `kids`, every node's children in sibling order (a tree index's), is for a
 * caller that has them: without them they are listed from every node.
 */
export function descendantsOf(id: string, map: MapRecord | null | undefined, kids?: ReadonlyMap<string, readonly NodeRecord[]>): string[] {
  const out: string[] = [];
  if (!map || !map.nodes) return out;
  const index = kids ?? childIndex(map);
  const seen = new Set<string>([id]);
  // An explicit stack (children pushed in reverse) gives pre-order without recursion depth limits.
  const stack: NodeRecord[] = [...(index.get(id) ?? [])].reverse();
  while (stack.length) {
    const node = stack.pop() as NodeRecord;
    if (seen.has(node.id)) continue;
    seen.add(node.id);
    out.push(node.id);
    const kids = index.get(node.id);
    if (kids) for (let k = kids.length - 1; k >= 0; k--) stack.push(kids[k]);
  }
  return out;
}

/**
 * The colour a node's branch is painted with: the first own `color` met on
 * the walk from the node up to the root; when none, the palette colour of the
 * main branch the walk passed through (by its index among the root's
 * children), else "#1D1D1F". So an uncoloured root yields "#1D1D1F", and a
 * node under an uncoloured main branch of a coloured root yields the root's
 * colour.
 *
 * `mainBranches`, the root's children in sibling order, is for a caller that
 * has them at hand (a tree index's, or found once for many calls): without
 * them a main branch's place is found by a look through the whole map.
 */
export function effectiveColor(id: string, map: MapRecord | null | undefined, mainBranches?: readonly NodeRecord[]): string {
  let node = nodeOf(map, id);
  let remembered: string | null = null;
  const seen = new Set<string>();
  while (node && !seen.has(node.id)) {
    seen.add(node.id);
    if (node.color) return node.color;
    const parent = nodeOf(map, node.parent);
    if (parent && remembered === null && map && parent.id === map.rootId) {
      const index = (mainBranches ?? childrenOf(parent.id, map)).findIndex((n) => n.id === (node as NodeRecord).id);
      remembered = paletteColor(index < 0 ? 0 : index);
    }
    node = parent;
  }
  return remembered ?? NO_COLOR;
}

/**
 * The map's dot colour (library and tabs): `effectiveColor` of the root's
 * first child, else "#1D1D1F". The first child is the one of lowest order
 * (the earliest in `nodes` among equals), found in one pass without building
 * the child list. Its effective colour is its own colour, else the root's,
 * else the first palette entry (the walk up ends at the root, whose own
 * colour comes before the palette colour remembered on the way).
 */
export function mapDotColor(map: MapRecord | null | undefined): string {
  if (!map || !map.nodes) return NO_COLOR;
  let first: NodeRecord | null = null;
  for (const id in map.nodes) {
    if (!hasOwn(map.nodes, id)) continue;
    const node = map.nodes[id];
    if (node.parent === map.rootId && (!first || (node.order || 0) < (first.order || 0))) first = node;
  }
  return dotColorFrom(map, first);
}

/** `mapDotColor` of a map whose root's first child (lowest order, earliest among equals) is `first`. */
export function dotColorFrom(map: MapRecord, first: NodeRecord | null): string {
  if (!first) return NO_COLOR;
  const root = nodeOf(map, map.rootId);
  // Damaged data (a root with a parent of its own) takes the general walk.
  if (root && typeof root.parent === "string") return effectiveColor(first.id, map);
  return first.color || (root ? root.color || paletteColor(0) : NO_COLOR);
}

/**
 * `effectiveColor` of every node reachable from the root, in one pass (for
 * painting whole maps; calling `effectiveColor` per node costs a sibling
 * scan each). Nodes not reachable from the root are absent: ask
 * `effectiveColor` for those.
 */
export function effectiveColors(map: MapRecord | null | undefined): Map<string, string> {
  const out = new Map<string, string>();
  const root = nodeOf(map, map?.rootId);
  if (!root) return out;
  const index = childIndex(map);
  out.set(root.id, root.color || NO_COLOR);
  (index.get(root.id) ?? []).forEach((branch, i) => {
    if (out.has(branch.id)) return;
    // An uncoloured main branch shows the root's own colour, else its palette entry.
    out.set(branch.id, branch.color || root.color || paletteColor(i));
    const stack = [branch];
    while (stack.length) {
      const node = stack.pop() as NodeRecord;
      const color = out.get(node.id) as string;
      for (const child of index.get(node.id) ?? []) {
        if (out.has(child.id)) continue;
        out.set(child.id, child.color || color);
        stack.push(child);
      }
    }
  });
  return out;
}
