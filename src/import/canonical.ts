/**
 * The import tree: the format-neutral shape every reader returns, and its
 * constructors. Conversion to a map record (to-map) works on this shape only.
 */

/** One topic read from a file. Every field is present after `importNode`. */
export interface ImportTreeNode {
  text: string;
  note: string;
  link: string;
  color: string;
  folded: boolean;
  children: ImportTreeNode[];
  /** Readers may add further fields (for instance `floating`); conversion ignores them. */
  [extra: string]: unknown;
}

/** What a reader returns: a title (never empty) and the top-level topics. */
export interface ImportTree {
  title: string;
  roots: ImportTreeNode[];
}

/** Optional fields a reader may give `importNode`. */
export interface ImportNodeExtra {
  note?: unknown;
  link?: unknown;
  color?: unknown;
  folded?: unknown;
  [extra: string]: unknown;
}

/** The title a tree gets when it has none of its own. */
export const DEFAULT_TITLE = "Imported map";

/** A string for an optional text field: absent, null and empty all give "". */
function optionalText(value: unknown): string {
  return value === undefined || value === null || value === "" ? "" : String(value);
}

/**
 * Builds a node. An absent or null `text` becomes "Untitled" (an empty string
 * stays empty; conversion names it). `children` that is not a list becomes
 * an empty list. Extra fields beyond note, link, colour and folding are kept.
 */
export function importNode(text: unknown, children?: unknown, extra: ImportNodeExtra = {}): ImportTreeNode {
  const node: ImportTreeNode = {
    text: text === undefined || text === null ? "Untitled" : String(text),
    note: optionalText(extra.note),
    link: optionalText(extra.link),
    color: optionalText(extra.color),
    folded: Boolean(extra.folded),
    children: Array.isArray(children) ? (children as ImportTreeNode[]) : [],
  };
  // Further fields a reader adds are kept; they never replace the six above.
  for (const key of Object.keys(extra)) {
    if (!Object.prototype.hasOwnProperty.call(node, key)) node[key] = extra[key];
  }
  return node;
}

/**
 * Builds a tree. A list of roots is used as is, a single value becomes a
 * one-element list, nothing an empty list; an empty or absent title becomes
 * "Imported map".
 */
export function importTree(title: unknown, roots?: unknown): ImportTree {
  const text = title === undefined || title === null ? "" : String(title);
  let list: ImportTreeNode[];
  if (Array.isArray(roots)) list = roots as ImportTreeNode[];
  else if (roots === undefined || roots === null) list = [];
  else list = [roots as ImportTreeNode];
  return { title: text === "" ? DEFAULT_TITLE : text, roots: list };
}

/**
 * The tree with exactly one root: no roots give one root named after the
 * title; several roots go under a new root named after the title. The title
 * is kept.
 */
export function singleRootTree(tree: ImportTree): ImportTree {
  if (tree.roots.length === 1) return tree;
  return { title: tree.title, roots: [importNode(tree.title, tree.roots.slice())] };
}
