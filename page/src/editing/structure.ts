/**
 * The structural changes of a map's tree as pure transformations of the map
 * record: no undo, painting or saving here (the actions around them do that).
 */
import { descendantsOf, hasNode } from "../model/tree";
import type { MapRecord, NodeRecord, ShapeId } from "../model/types";
import { COLORS, SHAPE_NAMES, isShape } from "../model/vocabulary";
import type { MakeNode } from "./context";
import { indexMap } from "../layout/tree-index";
import { keyLabel } from "../ui/shortcuts";
import { noteMemberWrite, noteNodesRemoved, noteNodeWrite } from "../model/node-writes";

/** The text of a node added without one. */
export const NEW_NODE_TEXT = "New idea";

/**
 * The children of `id` in sibling order, as `childrenOf` gives them, read from the map's tree
 * index: it follows the node-write journal, where `childrenOf` reads every record of the map.
 * The list is the index's own: not to be changed.
 */
export function childList(map: MapRecord, id: string): readonly NodeRecord[] {
  return indexMap(map).kids.get(id) ?? [];
}

/** The descendants of `id` as `descendantsOf` gives them (pre-order, `id` left out), read from the map's tree index as `childList` is. */
export function descendantList(map: MapRecord, id: string): string[] {
  return descendantsOf(id, map, indexMap(map).kids);
}

/** The ids `visibleIds` gives (the root and what no fold hides), read from the map's tree index as `childList` is. */
export function shownIds(map: MapRecord): ReadonlySet<string> {
  return indexMap(map).vis;
}

/**
 * Adds a child under `parentId` (the root when no such node): text `text`
 * or "New idea"; order = the parent's child count n at this moment (orders are
 * not renumbered); under the root the palette colour n mod 16, deeper none. A
 * folded parent is unfolded and its id returned as `unfolded`.
 */
export function insertChild(
  map: MapRecord,
  parentId: string | null | undefined,
  text: string | null | undefined,
  stamp: number,
  makeNode: MakeNode,
): { node: NodeRecord; unfolded: string | null } {
  const parent = hasNode(map, parentId) ? map.nodes[parentId] : map.nodes[map.rootId];
  const n = childList(map, parent.id).length;
  const color = parent.id === map.rootId ? COLORS[n % COLORS.length].hex : null;
  const node = makeNode(text || NEW_NODE_TEXT, parent.id, color, "", n, stamp);
  map.nodes[node.id] = node;
  noteMemberWrite(node.id);
  let unfolded: string | null = null;
  if (parent.folded) {
    parent.folded = false;
    noteNodeWrite(parent.id);
    unfolded = parent.id;
  }
  return { node, unfolded };
}

/**
 * Adds a "New idea" sibling in front of `id` (`before`) or behind it, then
 * renumbers the sibling list 0 to n−1 (the renumbered siblings' `modified` is
 * left alone). A sibling of a main branch takes its stored colour, deeper none.
 * The caller handles `id` naming no node or the root (a child of the root).
 */
export function insertSibling(map: MapRecord, id: string, before: boolean, stamp: number, makeNode: MakeNode): NodeRecord {
  const target = map.nodes[id];
  const parentId = target.parent as string;
  const siblings = childList(map, parentId).slice();
  const at = siblings.findIndex((n) => n.id === id);
  const color = parentId === map.rootId ? target.color : null;
  const node = makeNode(NEW_NODE_TEXT, parentId, color, "", 0, stamp);
  siblings.splice(before ? at : at + 1, 0, node);
  siblings.forEach((n, i) => {
    if (n.order !== i) noteNodeWrite(n.id);
    n.order = i;
  });
  map.nodes[node.id] = node;
  noteMemberWrite(node.id);
  return node;
}

/** Removes every node of `ids` with all its descendants (each once); returns the removed ids. */
export function removeSubtrees(map: MapRecord, ids: string[]): string[] {
  const removed = new Set<string>();
  for (const id of ids) {
    if (!hasNode(map, id) || removed.has(id)) continue;
    removed.add(id);
    for (const d of descendantsOf(id, map)) removed.add(d);
  }
  for (const id of removed) delete map.nodes[id];
  noteNodesRemoved(removed);
  return [...removed];
}

/** The number of descendants of a node. */
export function descendantCount(map: MapRecord, id: string): number {
  return descendantsOf(id, map).length;
}

/** The confirmation message for deleting one node with `k` descendants. */
export function deleteNodeMessage(text: string, k: number): string {
  const tail = k > 0 ? " and its " + k + " descendant" + (k > 1 ? "s" : "") : "";
  return "Delete \u201C" + text + "\u201D" + tail + "? This can be undone with " + keyLabel("CmdOrCtrl+Z") + ".";
}

/** The confirmation message for deleting `n` nodes, `total` with their descendants. */
export function deleteSelectionMessage(n: number, total: number): string {
  return "Delete " + n + " node" + (n !== 1 ? "s" : "") + " (" + total + " total including descendants)? This can be undone with " + keyLabel("CmdOrCtrl+Z") + ".";
}

/** The highlighted ids that name existing nodes other than the root, in set order. */
export function deletionTargets(map: MapRecord, selectedIds: Iterable<string>): string[] {
  const out: string[] = [];
  for (const id of selectedIds) if (hasNode(map, id) && id !== map.rootId) out.push(id);
  return out;
}

/**
 * The nodes a colour choice on `id` acts on: with `id` in a highlighted set
 * of more than one, the set's existing non-root nodes (`id` alone when that
 * leaves none); otherwise `id` alone. The root is coloured only on its own.
 */
export function colorTargets(map: MapRecord, selectedIds: Set<string>, id: string): string[] {
  if (selectedIds.size > 1 && selectedIds.has(id)) {
    const set = deletionTargets(map, selectedIds);
    return set.length ? set : [id];
  }
  return [id];
}

/**
 * The nodes a shape choice acts on: with the acted-on node in a highlighted
 * set of more than one, every existing node of the set (the root included);
 * otherwise the node alone.
 */
export function shapeTargets(map: MapRecord, selectedIds: Set<string>, id: string): string[] {
  if (selectedIds.size > 1 && selectedIds.has(id)) return [...selectedIds].filter((s) => hasNode(map, s));
  return [id];
}

/** A shape choice as stored: a shape id, or null (the default) for anything else. */
export function shapeValue(shape: unknown): ShapeId | null {
  return isShape(shape) ? shape : null;
}

/** The announcement of a shape choice. */
export function shapeAnnouncement(value: ShapeId | null): string {
  return "Shape: " + (value ? SHAPE_NAMES[value] : "Default");
}

/**
 * The colour after `color` in the palette (wrapping after the last); the
 * first entry when `color` is none or not exactly a palette value (letter
 * case included).
 */
export function nextPaletteColor(color: string | null | undefined): string {
  const i = COLORS.findIndex((c) => c.hex === color);
  return COLORS[i < 0 ? 0 : (i + 1) % COLORS.length].hex;
}
