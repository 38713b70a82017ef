/** Reader of OPML outlines. */
import { importNode, importTree, type ImportTree, type ImportTreeNode } from "../canonical";
import { attr, childElements, decodeText, firstDescendant, parseXml } from "../xml";

/** The node of one `outline` element and, in order, of its direct `outline` children. */
function outlineNode(outline: Element): ImportTreeNode {
  // Explicit stack: an outline nested thousands deep must not overflow the call stack.
  const root = nodeOf(outline);
  const stack: Array<{ el: Element; node: ImportTreeNode }> = [{ el: outline, node: root }];
  while (stack.length > 0) {
    const { el, node } = stack.pop()!;
    for (const kid of childElements(el, "outline")) {
      const child = nodeOf(kid);
      node.children.push(child);
      stack.push({ el: kid, node: child });
    }
  }
  return root;
}

function nodeOf(outline: Element): ImportTreeNode {
  const text = decodeText(attr(outline, "text", "title")) || decodeText(outline.textContent) || "Untitled";
  return importNode(text, [], { note: decodeText(attr(outline, "_note", "note")) });
}

/**
 * The tree of an OPML document: the body's top-level outlines as roots, each
 * with text (attributes `text`, `title`, else its text content, else
 * "Untitled") and note (`_note`, `note`). The title is always `hint`.
 */
export function parseOpml(text: string, hint: string): ImportTree {
  const doc = parseXml(text);
  const body = firstDescendant(doc, "body");
  if (!body) throw new Error("OPML has no body.");
  const outlines = childElements(body, "outline");
  if (outlines.length === 0) throw new Error("OPML contains no outlines.");
  return importTree(hint, outlines.map(outlineNode));
}
