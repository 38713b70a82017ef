/** Converting an import tree into a map record, and the colour filter for untrusted colours. */
import type { MapRecord, NodeRecord } from "../../page/src/model/types";
import { singleRootTree, type ImportTree, type ImportTreeNode } from "./canonical";

/** What conversion needs from the page: fresh ids, the clock and the branch palette. */
export interface ConversionContext {
  /** A new unique id starting with `prefix` ("n" or "m"). */
  uid: (prefix: string) => string;
  /** The current time in milliseconds. */
  now: () => number;
  /** Branch colours for main branches without a colour of their own; may be absent. */
  colors?: readonly string[] | null;
}

const HEX_COLOR = /^#[0-9a-f]{3,8}$/i;
const FUNCTION_COLOR = /^(?:rgb|hsl)a?\([0-9.%,\s/+-]*\)$/i;
const NAMED_COLOR = /^[a-z]{3,20}$/i;

/**
 * The trimmed colour text when it is "#" with 3 to 8 hex digits, an rgb(a) or
 * hsl(a) function with a plain numeric body, or a colour word of 3 to 20
 * ASCII letters; else null. Keeps style text from files out of markup.
 */
export function safeColor(value: unknown): string | null {
  const text = (value === undefined || value === null ? "" : String(value)).trim();
  if (HEX_COLOR.test(text) || FUNCTION_COLOR.test(text) || NAMED_COLOR.test(text)) return text;
  return null;
}

/** The note with the link line added: the link itself when it starts with "http", else "Link: " and the link. */
function noteWithLink(note: string, link: string): string {
  if (link === "") return note;
  const line = link.startsWith("http") ? link : `Link: ${link}`;
  return note === "" ? line : `${note}\n${line}`;
}

/**
 * The map record of a tree: one root (see `singleRootTree`), fresh ids drawn
 * depth first (nodes before the map), one time stamp for everything, palette
 * colours for main branches without an acceptable colour, view "organic".
 * Sets no import digest or source.
 */
export function importTreeToMap(tree: ImportTree, ctx: ConversionContext): MapRecord {
  const single = singleRootTree(tree);
  const stamp = ctx.now();
  const palette = Array.isArray(ctx.colors) ? ctx.colors : [];
  const nodes: Record<string, NodeRecord> = {};
  let rootId = "";

  // An explicit stack keeps deep outlines (tens of thousands of levels) off
  // the call stack; children are pushed in reverse so they pop in order.
  type Pending = { node: ImportTreeNode; parent: string | null; depth: number; order: number };
  const stack: Pending[] = [{ node: single.roots[0], parent: null, depth: 0, order: 0 }];
  while (stack.length > 0) {
    const { node, parent, depth, order } = stack.pop()!;
    const id = ctx.uid("n");
    if (parent === null) rootId = id;
    let color = safeColor(node.color);
    if (color === null && depth === 1 && palette.length > 0) color = palette[order % palette.length];
    nodes[id] = {
      id,
      text: node.text === "" ? "Untitled" : String(node.text ?? "Untitled"),
      note: noteWithLink(String(node.note ?? ""), String(node.link ?? "")),
      parent,
      color,
      folded: Boolean(node.folded),
      shape: null,
      viewHints: {},
      created: stamp,
      modified: stamp,
      order,
    };
    const kids = Array.isArray(node.children) ? node.children : [];
    for (let i = kids.length - 1; i >= 0; i--) stack.push({ node: kids[i], parent: id, depth: depth + 1, order: i });
  }

  return {
    id: ctx.uid("m"),
    name: single.title,
    created: stamp,
    modified: stamp,
    rootId,
    nodes,
    view: "organic",
  };
}
