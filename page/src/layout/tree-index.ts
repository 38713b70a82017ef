/** One pass over a map's tree: sorted children, depths, drawn colours and visibility. */
import type { MapRecord, NodeRecord } from "../model/types";
import { COLORS, ROOT_DEFAULT } from "../model/vocabulary";
import type { TreeIndex } from "./scene-types";

function bySiblingOrder(a: NodeRecord, b: NodeRecord): number {
  return (Number.isFinite(a.order) ? a.order : 0) - (Number.isFinite(b.order) ? b.order : 0);
}

/**
 * Indexes `map`. `skip` hides the named nodes together with their subtrees (placement
 * builds scenes without the nodes it has yet to place). Nodes whose parent chain never
 * reaches the root get no depth, colour or visibility; each node is reached at most once,
 * so a parent cycle cannot make the walk run forever.
 */
export function indexMap(map: MapRecord, skip?: ReadonlySet<string> | null): TreeIndex {
  const kids = new Map<string, NodeRecord[]>();
  const depth = new Map<string, number>();
  const color = new Map<string, string>();
  const vis = new Set<string>();
  const nodes = map?.nodes ?? {};
  for (const node of Object.values(nodes)) {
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

/** The node's visible children in sibling order. */
export function shownKids(idx: TreeIndex, id: string): NodeRecord[] {
  const list = idx.kids.get(id);
  if (!list || !idx.vis.has(id)) return [];
  return list.filter((n) => idx.vis.has(n.id) && idx.depth.get(n.id) === (idx.depth.get(id) ?? -2) + 1);
}
