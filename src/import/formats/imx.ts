/**
 * The iMindMap reader: graph archives ("data.xml", possibly wrapped in an
 * inner ".imx"), archives holding a plain XML outline, and plain XML
 * outlines on their own.
 */
import { importNode, importTree, type ImportTree, type ImportTreeNode } from "../canonical";
import { decodeBytes } from "../text";
import { attr, childElements, decodeText, firstChild, firstDescendant, parseXml, xmlLocalName } from "../xml";
import { readZip, zipText, type ZipTable } from "../zip";
import { stripHtml } from "../vendor/mindmap-formats/util/html";
import { parseImx, type GraphNode, type ImxDocument } from "../vendor/mindmap-formats/formats/imx/parse";

export { parseImx } from "../vendor/mindmap-formats/formats/imx/parse";

const UNSUPPORTED = "Unsupported iMindMap (.imx) file. Export as OPML or XMind to import.";
const OUTLINE_FILES = ["document.xml", "map.xml", "content.xml", "Map.xml"];
const OUTLINE_TAG = /<(?:map|mindmap|topic|node)[\s>/]/i;
const CHILD_TAGS = new Set(["node", "topic", "branch", "child"]);
const GROUP_TAGS = new Set(["children", "topics"]);
const GROUPED_ORDER = ["node", "topic", "branch", "child"];

function startsWithPK(bytes: Uint8Array): boolean {
  return bytes.length >= 2 && bytes[0] === 0x50 && bytes[1] === 0x4b;
}

function isGraphArchive(table: ZipTable): boolean {
  if (table.has("data.xml")) return true;
  for (const name of table.keys()) if (name.toLowerCase().endsWith(".imx")) return true;
  return false;
}

/** The outline text of an archive that holds no graph, or null. */
function outlineInArchive(table: ZipTable): string | null {
  const named = zipText(table, ...OUTLINE_FILES);
  if (named) return named;
  for (const [name, bytes] of table) {
    if (!name.toLowerCase().endsWith(".xml")) continue;
    const text = decodeBytes(bytes);
    if (OUTLINE_TAG.test(text)) return text;
  }
  return null;
}

/**
 * Reads an iMindMap document. Graph archives are named by the title hint;
 * plain XML outlines by their root topic's text. Throws with a message for
 * the user.
 */
export function parseImxFile(bytes: Uint8Array, hint: string): ImportTree {
  if (startsWithPK(bytes)) {
    const table = readZip(bytes);
    if (isGraphArchive(table)) return documentToTree(parseImx(bytes), hint);
    const outline = outlineInArchive(table);
    if (outline) return parseImxOutline(outline);
  }
  const text = decodeBytes(bytes);
  if (/^\s*</.test(text)) return parseImxOutline(text);
  throw new Error(UNSUPPORTED);
}

// --- plain XML outlines ----------------------------------------------------

function outlineRoot(doc: Document): Element | null {
  const container = firstDescendant(doc, "map") ?? firstDescendant(doc, "mindmap");
  const root = container ? (firstChild(container, "node") ?? firstChild(container, "topic")) : null;
  return root ?? firstDescendant(doc, "topic") ?? firstDescendant(doc, "node");
}

function outlineText(el: Element): string {
  const fromAttr = decodeText(attr(el, "text", "TEXT", "title", "name", "label"));
  if (fromAttr) return fromAttr;
  for (const name of ["title", "text", "name"]) {
    const child = firstChild(el, name);
    const text = child ? decodeText(child.textContent) : "";
    if (text) return text;
  }
  return "Untitled";
}

function outlineNote(el: Element): string {
  const fromAttr = decodeText(attr(el, "note", "NOTE"));
  if (fromAttr) return fromAttr;
  const child = firstChild(el, "note");
  return child ? decodeText(child.textContent) : "";
}

/** The elements that become children of an outline element, in reading order. */
function outlineChildren(el: Element): Element[] {
  const out: Element[] = [];
  for (const child of Array.from(el.children)) {
    const name = xmlLocalName(child).toLowerCase();
    if (CHILD_TAGS.has(name)) out.push(child);
    else if (GROUP_TAGS.has(name)) {
      for (const tag of GROUPED_ORDER) out.push(...childElements(child, tag));
    }
  }
  return out;
}

function outlineNode(el: Element): ImportTreeNode {
  return importNode(outlineText(el), [], {
    note: outlineNote(el),
    link: decodeText(attr(el, "link", "LINK", "href", "HREF")),
    color: decodeText(attr(el, "color", "COLOR")),
  });
}

/**
 * Reads a plain XML outline. The tree is named by its root's text, not by
 * the file name.
 */
export function parseImxOutline(text: string): ImportTree {
  const doc = parseXml(text);
  const rootElement = outlineRoot(doc);
  if (!rootElement) throw new Error("iMindMap file has no recognizable topic tree.");
  const root = outlineNode(rootElement);
  // Iterative walk: an outline nested thousands deep must not exhaust the stack.
  const stack: Array<[Element, ImportTreeNode]> = [[rootElement, root]];
  while (stack.length > 0) {
    const [el, node] = stack.pop()!;
    for (const childElement of outlineChildren(el)) {
      const child = outlineNode(childElement);
      node.children.push(child);
      stack.push([childElement, child]);
    }
  }
  return importTree(root.text, [root]);
}

// --- graph to tree -----------------------------------------------------------

function labelOf(node: GraphNode, doc: ImxDocument, hint: string): string {
  let label = (node.text ?? "").trim();
  if (!label && node.html) label = stripHtml(node.html);
  if (!label && node.parentId !== undefined && (node.kind === "image" || node.imageRef)) label = "(image)";
  if (!label && node.parentId === undefined) label = (doc.title ?? "").trim() || hint;
  return label || "Untitled";
}

function treeNodeOf(node: GraphNode, doc: ImxDocument, hint: string): ImportTreeNode {
  return importNode(labelOf(node, doc, hint), [], {
    note: (node.notes ?? "").trim(),
    link: node.hyperlinks[0]?.url ?? "",
    color: node.strokeColor ?? "",
  });
}

/** The node's children that exist, by order (absent counts as 0; ties keep branch order). */
function orderedChildren(node: GraphNode, doc: ImxDocument): GraphNode[] {
  const children: GraphNode[] = [];
  for (const id of node.childIds) {
    const child = doc.nodes.get(id);
    if (child) children.push(child);
  }
  return children.sort((a, b) => (a.order ?? 0) - (b.order ?? 0));
}

interface Frame {
  treeNode: ImportTreeNode;
  children: GraphNode[];
  next: number;
}

/**
 * Turns the graph into a tree from its central ideas. Each graph node is
 * converted at most once, in depth-first order, which cuts cycles and gives
 * a shared child to the first parent reached. The walk keeps its own stack,
 * so a chain of any length is converted without recursion.
 */
export function documentToTree(doc: ImxDocument, hint: string): ImportTree {
  const converted = new Set<string>();
  const roots: ImportTreeNode[] = [];
  for (const id of doc.rootIds) {
    const node = doc.nodes.get(id);
    if (!node || converted.has(id)) continue;
    converted.add(id);
    const rootTree = treeNodeOf(node, doc, hint);
    roots.push(rootTree);
    const stack: Frame[] = [{ treeNode: rootTree, children: orderedChildren(node, doc), next: 0 }];
    while (stack.length > 0) {
      const frame = stack[stack.length - 1];
      if (frame.next >= frame.children.length) {
        stack.pop();
        continue;
      }
      const child = frame.children[frame.next++];
      if (converted.has(child.id)) continue;
      converted.add(child.id);
      const childTree = treeNodeOf(child, doc, hint);
      frame.treeNode.children.push(childTree);
      stack.push({ treeNode: childTree, children: orderedChildren(child, doc), next: 0 });
    }
  }
  if (roots.length === 0) throw new Error("iMindMap file has no topics.");
  return importTree(hint, roots);
}
