/** Constructors of node and map records. */
import { now } from "./basics";
import { uid } from "./ids";
import type { MapRecord, NodeRecord, ViewId } from "./types";
import { isView, paletteColor } from "./vocabulary";

/** The span between a made map's `created` and its `modified`: 8 days. */
const MADE_MAP_SPAN = 8 * 24 * 60 * 60 * 1000;

/** One branch of a map to build: its text, or its text with an optional colour, note and children. */
export type BranchSpec = string | { text: string; color?: string | null; note?: string | null; kids?: BranchSpec[] };

/** `value` when it names a drawing, else "organic". */
export function normalizeView(value: unknown): ViewId {
  return isView(value) ? value : "organic";
}

/**
 * A new node with a fresh "n" id: `note` "" and `color` null when empty,
 * not folded, the default shape, no view hints, created and modified at `stamp`.
 */
export function makeNode(
  text: string,
  parent: string | null,
  color: string | null | undefined,
  note: string | null | undefined,
  order: number,
  stamp: number,
): NodeRecord {
  return {
    id: uid("n"),
    text,
    note: note || "",
    parent,
    color: color || null,
    folded: false,
    shape: null,
    viewHints: {},
    created: stamp,
    modified: stamp,
    order,
  };
}

/**
 * A new map named `name` whose root (the name as text) has the tree of
 * `branches`, added depth first; each node's `order` is its index among its
 * siblings. A main branch takes its own colour or palette entry index mod
 * 16; deeper nodes their own colour or none. `modified` is now − `age`,
 * `created` 8 days before that, and every node is stamped `created`.
 */
export function makeMap(name: string, branches: BranchSpec[], age = 0, view?: unknown): MapRecord {
  const current = now();
  const modified = current - age;
  const created = modified - MADE_MAP_SPAN;
  const root = makeNode(name, null, null, "", 0, created);
  const nodes: Record<string, NodeRecord> = { [root.id]: root };
  const add = (items: BranchSpec[], parent: NodeRecord, depth: number): void => {
    items.forEach((item, index) => {
      const s = typeof item === "string" ? { text: item } : item;
      const color = s.color || (depth === 1 ? paletteColor(index) : null);
      const node = makeNode(s.text, parent.id, color, s.note, index, created);
      nodes[node.id] = node;
      if (s.kids?.length) add(s.kids, node, depth + 1);
    });
  };
  add(branches, root, 1);
  return { id: uid("m"), name, created, modified, rootId: root.id, nodes, view: normalizeView(view) };
}

/** `makeMap` for a map the user creates now: the map and every node created and modified at one current time. */
export function makeFreshMap(name: string, branches: BranchSpec[], view?: unknown): MapRecord {
  const map = makeMap(name, branches, 0, view);
  const stamp = now();
  map.created = map.modified = stamp;
  for (const node of Object.values(map.nodes)) node.created = node.modified = stamp;
  return map;
}
