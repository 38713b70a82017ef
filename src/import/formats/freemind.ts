/** Reader of FreeMind maps (".mm"). */
import { importNode, importTree, type ImportTree, type ImportTreeNode } from "../canonical";
import { attr, childElements, decodeText, firstChild, firstDescendant, parseXml, xmlLocalName } from "../xml";
import { htmlStringToText } from "../vendor/mindmap-formats/util/html";

const TEXT_NODE = 3;
const ELEMENT_NODE = 1;
const BREAK_AFTER = new Set(["p", "div", "li", "h1", "h2", "h3", "h4", "h5", "h6", "tr"]);
const HTML_DOCUMENT = /^<html[\s>]/i;

/**
 * The plain text of the node's first direct `richcontent` child of `type`
 * ("NODE", "NOTE" or "DETAILS"): text nodes in document order, line breaks
 * for `br` and after block elements, runs of spaces and of line breaks
 * collapsed, trimmed. "" when there is no such child.
 */
export function flattenRichContent(node: Element, type: string): string {
  const rich = childElements(node, "richcontent").find(
    (el) => attr(el, "TYPE", "type").toUpperCase() === type,
  );
  if (!rich) return "";
  let out = "";
  // Explicit stack of pending items: an element is entered, and its closing
  // line break (for block elements) is emitted after its contents.
  const stack: Array<Node | "\n"> = [rich];
  let first = true;
  while (stack.length > 0) {
    const item = stack.pop()!;
    if (item === "\n") {
      out += "\n";
      continue;
    }
    if (item.nodeType === TEXT_NODE) {
      out += item.nodeValue ?? "";
      continue;
    }
    if (item.nodeType !== ELEMENT_NODE) continue;
    const tag = xmlLocalName(item as Element).toLowerCase();
    // The richcontent element itself only holds the content.
    if (!first) {
      if (tag === "br") out += "\n";
      if (BREAK_AFTER.has(tag)) stack.push("\n");
    }
    first = false;
    const kids = item.childNodes;
    for (let i = kids.length - 1; i >= 0; i--) stack.push(kids[i]);
  }
  return out
    .replace(/[ \t\r]+/g, " ")
    .replace(/ ?\n ?/g, "\n")
    .replace(/\n+/g, "\n")
    .trim();
}

/** The note text: `NOTE`/`note` attributes, else a direct `note` child's text, else rich content "NOTE". */
function noteText(node: Element): string {
  const fromAttr = decodeText(attr(node, "NOTE", "note"));
  if (fromAttr) return fromAttr;
  const child = firstChild(node, "note");
  const fromChild = child ? decodeText(child.textContent) : "";
  return fromChild || flattenRichContent(node, "NOTE");
}

function hasImageHook(node: Element): boolean {
  return childElements(node, "hook").some((hook) => hook.getAttribute("NAME") === "ExternalObject");
}

/**
 * The plain text of a `TEXT` value. Freeplane stores formatted node text
 * there as an HTML document ("<html><head>…</head><body>…"): its body
 * becomes one line per paragraph or line break, without the markup. Any
 * other value is the text itself.
 */
export function attributeText(value: string): string {
  if (!HTML_DOCUMENT.test(value)) return value;
  const lower = value.toLowerCase();
  let from = 0;
  const headEnd = lower.indexOf("</head>");
  if (headEnd >= 0) from = headEnd + "</head>".length;
  const body = lower.indexOf("<body", from);
  if (body >= 0) from = body;
  return htmlStringToText(value.slice(from));
}

function treeNodeOf(node: Element): ImportTreeNode {
  const text =
    attributeText(decodeText(node.getAttribute("TEXT"))) ||
    attributeText(decodeText(node.getAttribute("text"))) ||
    flattenRichContent(node, "NODE") ||
    (hasImageHook(node) ? "(image)" : "Untitled");
  const note = [flattenRichContent(node, "DETAILS"), noteText(node)].filter((part) => part !== "").join("\n");
  let color = decodeText(node.getAttribute("COLOR"));
  if (color !== "" && !color.startsWith("#")) color = `#${color}`;
  return importNode(text, [], {
    note,
    link: decodeText(node.getAttribute("LINK")),
    color,
    folded: node.getAttribute("FOLDED") === "true",
  });
}

/**
 * The tree of a FreeMind document: the first direct `node` child of the first
 * `map` element is the one root. The title is always `hint`; throws
 * "FreeMind file has no root node." without that element.
 */
export function parseFreemind(text: string, hint: string): ImportTree {
  const doc = parseXml(text);
  const map = firstDescendant(doc, "map");
  const rootEl = map ? firstChild(map, "node") : null;
  if (!rootEl) throw new Error("FreeMind file has no root node.");
  const root = treeNodeOf(rootEl);
  // Explicit stack: deep maps must not overflow the call stack.
  const stack: Array<{ el: Element; node: ImportTreeNode }> = [{ el: rootEl, node: root }];
  while (stack.length > 0) {
    const { el, node } = stack.pop()!;
    for (const kid of childElements(el, "node")) {
      const child = treeNodeOf(kid);
      node.children.push(child);
      stack.push({ el: kid, node: child });
    }
  }
  return importTree(hint, [root]);
}
