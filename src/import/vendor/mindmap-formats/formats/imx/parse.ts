/**
 * Reading an iMindMap graph document: the cells of "data.xml" and the
 * branches that join them, resolved into graph nodes with parent and child
 * links. Turning the graph into a tree is the reader's job (formats/imx).
 */
import type { X2jOptions } from "fast-xml-parser";
import { decodeBytes } from "../../../../text";
import { parseXmlObject } from "../../../../xml";
import { normalizeColor, parseStyleString } from "../../util/style";
import { openImxArchive } from "./archive";
import { DEFAULT_IMX_LIMITS, type ImxLimits } from "./limits";
import { readMapTitle } from "./meta";
import { asList, isXmlObject, own, type XmlObject } from "./object-form";
import { extractCellProperties, type Hyperlink } from "./properties";

/** Cell tags the reader knows; any other tag is kept only when it has an id. */
export const KNOWN_CELL_TAGS: ReadonlySet<string> = new Set([
  "floatingIdea",
  "branchNode",
  "branchBox",
  "branch",
  "image",
  "appcell",
  "arrow",
  "cloud",
  "floatingText",
  "mxCell",
  "relationship",
  "boundary",
]);

const DATA_LISTS = new Set(["mxPoint", "property", "propertylist", "Color", "HTMLLabel"]);

export type GraphNodeKind = "central" | "branch-end" | "box" | "image" | "sketch" | "unknown";

/** One cell of the graph that is not a branch or an arrow. */
export interface GraphNode {
  id: string;
  tag: string;
  kind: GraphNodeKind;
  text?: string;
  html?: string;
  notes?: string;
  hyperlinks: Hyperlink[];
  order?: number;
  /** The `image` value of the cell's style string. */
  imageRef?: string;
  /** The source of the last branch that targets this node. */
  parentId?: string;
  /** The normalised stroke colour of the last branch that targets this node. */
  strokeColor?: string;
  /** Targets of the branches from this node, in branch order. */
  childIds: string[];
}

/** The graph of one document. */
export interface ImxDocument {
  /** Ids of the `floatingIdea` cells, in cell order. */
  rootIds: string[];
  nodes: Map<string, GraphNode>;
  /** The title from the metadata files, when they hold one. */
  title?: string;
}

interface Cell {
  tag: string;
  id: string;
  raw: XmlObject;
}

function kindOf(tag: string): GraphNodeKind {
  switch (tag) {
    case "floatingIdea":
      return "central";
    case "branchNode":
      return "branch-end";
    case "branchBox":
      return "box";
    case "image":
      return "image";
    case "appcell":
      return "sketch";
    default:
      return "unknown";
  }
}

// Text that declares entities is refused before it reaches the converter.
const DATA_OPTIONS: X2jOptions = {
  ignoreAttributes: false,
  attributeNamePrefix: "",
  textNodeName: "#text",
  parseTagValue: false,
  parseAttributeValue: false,
  trimValues: true,
  isArray: (name: string, _path: unknown, _leaf: boolean, isAttribute: boolean) =>
    !isAttribute && DATA_LISTS.has(name),
};

function stringAttr(raw: XmlObject, name: string): string | undefined {
  const value = own(raw, name);
  return typeof value === "string" && value !== "" ? value : undefined;
}

/** The cells of the graph root, name by name in order of first appearance. */
function cellsOf(root: XmlObject): Cell[] {
  const cells: Cell[] = [];
  for (const tag of Object.keys(root)) {
    if (tag === "#text") continue;
    for (const raw of asList(root[tag])) {
      if (!isXmlObject(raw)) continue;
      const id = stringAttr(raw, "id");
      // Known or not, a cell without an id cannot be joined to anything.
      if (id === undefined) continue;
      cells.push({ tag, id, raw });
    }
  }
  return cells;
}

function graphNode(cell: Cell): GraphNode {
  const props = extractCellProperties(cell.raw);
  return {
    id: cell.id,
    tag: cell.tag,
    kind: kindOf(cell.tag),
    text: props.text,
    html: props.html,
    notes: props.notes,
    hyperlinks: props.hyperlinks ?? [],
    order: props.order,
    imageRef: parseStyleString(own(cell.raw, "style")).image,
    childIds: [],
  };
}

/** Branches grouped by source in order of first appearance, each group by order; sourceless ones last. */
function branchOrder(branches: Cell[]): Cell[] {
  const groups = new Map<string, Array<{ cell: Cell; order: number }>>();
  const sourceless: Cell[] = [];
  for (const cell of branches) {
    const source = stringAttr(cell.raw, "source");
    if (source === undefined) {
      sourceless.push(cell);
      continue;
    }
    let group = groups.get(source);
    if (!group) groups.set(source, (group = []));
    group.push({ cell, order: extractCellProperties(cell.raw).order ?? 0 });
  }
  const ordered: Cell[] = [];
  for (const group of groups.values()) {
    // Array.prototype.sort is stable: equal orders keep cell order.
    group.sort((a, b) => a.order - b.order);
    for (const { cell } of group) ordered.push(cell);
  }
  return ordered.concat(sourceless);
}

function applyBranch(branch: Cell, nodes: Map<string, GraphNode>): void {
  const target = stringAttr(branch.raw, "target");
  const node = target === undefined ? undefined : nodes.get(target);
  if (!node) return;
  const source = stringAttr(branch.raw, "source");
  const props = extractCellProperties(branch.raw);
  node.parentId = source;
  node.strokeColor = normalizeColor(parseStyleString(own(branch.raw, "style")).strokeColor);
  if (node.tag === "branchNode" || node.tag === "branchBox") {
    // The label of a branch-ended idea is written on the branch.
    if (props.text) node.text = props.text;
    if (props.html !== undefined) node.html = props.html;
    if (props.notes !== undefined) node.notes = props.notes;
    if (props.hyperlinks && props.hyperlinks.length > 0) node.hyperlinks = props.hyperlinks;
    if (node.tag === "branchBox") node.kind = "box";
  } else if (!node.text && props.text) {
    node.text = props.text;
  }
  if (node.order === undefined) node.order = props.order;
  const parent = source === undefined ? undefined : nodes.get(source);
  if (parent) parent.childIds.push(node.id);
}

/**
 * Reads the graph of an iMindMap archive: the nodes, their links, the
 * central ideas and the map title. Throws with a message for the user.
 */
export function parseImx(bytes: Uint8Array, limits: ImxLimits = DEFAULT_IMX_LIMITS): ImxDocument {
  const table = openImxArchive(bytes, limits);
  const dataBytes = table.get("data.xml");
  const text = dataBytes ? decodeBytes(dataBytes) : "";
  if (text === "") throw new Error("Missing data.xml in .imx");
  if (text.length > limits.maxDataXmlChars) {
    throw new Error(`data.xml exceeds max size (${text.length} > ${limits.maxDataXmlChars})`);
  }
  const title = readMapTitle(table);
  const doc: unknown = parseXmlObject(text, DATA_OPTIONS);
  const root = own(own(doc, "mmGraphModel"), "root") ?? own(doc, "root");
  if (!isXmlObject(root)) throw new Error("Invalid imx data.xml: missing mmGraphModel/root");

  const nodes = new Map<string, GraphNode>();
  const rootIds: string[] = [];
  const branches: Cell[] = [];
  for (const cell of cellsOf(root)) {
    if (cell.tag === "branch") {
      if (own(cell.raw, "edge") === "1") branches.push(cell);
      continue;
    }
    if (cell.tag === "arrow") continue;
    nodes.set(cell.id, graphNode(cell));
    if (cell.tag === "floatingIdea") rootIds.push(cell.id);
  }
  for (const branch of branchOrder(branches)) applyBranch(branch, nodes);
  return { rootIds, nodes, title };
}
