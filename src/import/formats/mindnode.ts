/**
 * The MindNode reader: a zipped document package holding "contents.xml", or
 * the bare property list, binary or XML.
 */
import { importNode, importTree, type ImportTree, type ImportTreeNode } from "../canonical";
import { parsePlist, type PlistValue } from "../plist";
import { readZip } from "../zip";
import { richToText } from "./mindnode-rich-text";

export { richToText, rtfToText } from "./mindnode-rich-text";

/** Most nodes converted per file, all main nodes together. */
export const MAX_IMPORTED_NODES = 100_000;
/** Deepest level converted; the main node is level 0. */
export const MAX_NODE_DEPTH = 500;

type Table = { [key: string]: PlistValue };

function isTable(value: PlistValue | undefined): value is Table {
  return typeof value === "object" && value !== null && !Array.isArray(value) && !(value instanceof Uint8Array);
}

/** A table's own member, so that inherited names never read as content. */
function get(value: PlistValue | undefined, key: string): PlistValue | undefined {
  return isTable(value) && Object.prototype.hasOwnProperty.call(value, key) ? value[key] : undefined;
}

/** The property list's bytes inside a package archive, or null. */
function contentsEntry(table: Map<string, Uint8Array>): Uint8Array | null {
  const names = [...table.keys()].filter((name) => !name.startsWith("__MACOSX/"));
  if (names.includes("contents.xml")) return table.get("contents.xml") ?? null;
  for (const name of names) {
    const lower = name.toLowerCase();
    const isContents = lower === "contents.xml" || lower.endsWith("/contents.xml");
    // A style package carries a contents.xml of its own.
    if (isContents && !lower.includes("mindnodestyle/")) return table.get(name) ?? null;
  }
  return null;
}

function mainNodes(top: PlistValue): PlistValue[] {
  const maps = get(get(top, "canvas"), "mindMaps");
  if (Array.isArray(maps)) {
    return maps.map((map) => get(map, "mainNode")).filter((node): node is PlistValue => node !== undefined);
  }
  const nodes = get(get(top, "mindMap"), "mainNodes");
  if (Array.isArray(nodes)) return nodes;
  const root = get(top, "root");
  return root === undefined ? [] : [root];
}

function childList(node: Table): PlistValue[] {
  const subnodes = get(node, "subnodes");
  if (Array.isArray(subnodes)) return subnodes;
  const children = get(node, "children");
  return Array.isArray(children) ? children : [];
}

/**
 * What one conversion shares: the node budget, and memos keyed by decoded
 * value. A binary list hands out one value for every reference to the same
 * object, so a node, a child list or a title may be met many times; each is
 * flattened or filtered once, keeping the work in step with the file's size.
 */
interface Conversion {
  left: number;
  texts: Map<PlistValue, string>;
  tables: Map<PlistValue[], Table[]>;
}

function textOf(value: PlistValue | undefined, conversion: Conversion): string {
  if (value === undefined || value === null) return "";
  let text = conversion.texts.get(value);
  if (text === undefined) {
    text = richToText(value);
    conversion.texts.set(value, text);
  }
  return text;
}

/** The tables among a node's children, in order; other values are skipped. */
function tableChildren(node: Table, conversion: Conversion): Table[] {
  const list = childList(node);
  let tables = conversion.tables.get(list);
  if (!tables) {
    tables = list.filter(isTable);
    conversion.tables.set(list, tables);
  }
  return tables;
}

/**
 * Converts one node, or nothing for a value that is not a table. Nesting is
 * at most 500 levels, so the recursion is bounded; shared subtrees are
 * bounded by the node budget.
 */
function convertNode(node: PlistValue, level: number, conversion: Conversion): ImportTreeNode | null {
  if (!isTable(node)) return null;
  if (level > MAX_NODE_DEPTH) throw new Error("MindNode map is nested too deeply to import.");
  conversion.left -= 1;
  if (conversion.left < 0) throw new Error("MindNode file has too many topics to import.");
  const children: ImportTreeNode[] = [];
  for (const child of tableChildren(node, conversion)) {
    const converted = convertNode(child, level + 1, conversion);
    if (converted) children.push(converted);
  }
  return importNode(textOf(get(node, "title"), conversion) || "Untitled", children, {
    note: textOf(get(node, "note"), conversion),
    folded: get(node, "hasFoldedSubnodes") === true,
  });
}

/**
 * Reads a MindNode document from a package archive or a bare property list.
 * Throws with a message for the user.
 */
export function parseMindnode(bytes: Uint8Array, hint: string): ImportTree {
  let plistBytes: Uint8Array | null = bytes;
  if (bytes.length >= 2 && bytes[0] === 0x50 && bytes[1] === 0x4b) plistBytes = contentsEntry(readZip(bytes));
  if (!plistBytes) throw new Error("MindNode package is missing contents.xml.");
  let top: PlistValue;
  try {
    top = parsePlist(plistBytes);
  } catch (error) {
    throw new Error(`MindNode contents.xml could not be read: ${(error as Error).message}`);
  }
  const conversion: Conversion = { left: MAX_IMPORTED_NODES, texts: new Map(), tables: new Map() };
  const roots: ImportTreeNode[] = [];
  for (const main of mainNodes(top)) {
    const converted = convertNode(main, 0, conversion);
    if (converted) roots.push(converted);
  }
  if (roots.length === 0) throw new Error("MindNode file has no root node.");
  return importTree(hint, roots);
}
