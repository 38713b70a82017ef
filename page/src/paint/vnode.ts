/**
 * Descriptions of painted SVG elements: a tag, its attributes and either
 * child elements or a text. They become markup for a full paint and are
 * compared with the previous description to update elements in place.
 */
import { esc, tag, type AttrValue } from "./markup";

export interface PaintedNode {
  tag: string;
  attrs: Record<string, AttrValue>;
  /** Child elements (empty when the element holds a text or nothing). */
  kids: PaintedNode[];
  /** The element's text (user text: always set as text, escaped in markup), or null. */
  text: string | null;
}

/** An element description; `content` is its children or its text. */
export function el(name: string, attrs: Record<string, AttrValue>, content?: PaintedNode[] | string): PaintedNode {
  if (typeof content === "string") return { tag: name, attrs, kids: [], text: content };
  return { tag: name, attrs, kids: content ?? [], text: null };
}

/** The markup of an element description, every value and text escaped. */
export function nodeMarkup(n: PaintedNode): string {
  if (n.text !== null) return tag(n.tag, n.attrs, esc(n.text));
  let inner = "";
  for (const k of n.kids) inner += nodeMarkup(k);
  return tag(n.tag, n.attrs, inner);
}
