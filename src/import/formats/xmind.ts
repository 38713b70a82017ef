/**
 * The XMind reader: archives holding "content.json" (the newer form) or
 * "content.xml" with "styles.xml" (the older form).
 */
import { importNode, importTree, type ImportTree, type ImportTreeNode } from "../canonical";
import { attr, childElements, decodeText, elementsByTag, firstChild, firstDescendant, parseXml } from "../xml";
import { readZip, zipText } from "../zip";
import { htmlStringToText } from "../vendor/mindmap-formats/util/html";

type Json = unknown;

const COLOR_KEYS = ["line-color", "branch-color", "background-color", "fill-color", "svg:fill"];
const STYLE_COLOR_ATTRS = ["line-color", "branch-color", "svg:fill", "fill"];

function isObject(value: Json): value is { [key: string]: Json } {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** An own member of a JSON object, so that names such as "constructor" read nothing inherited. */
function member(value: Json, key: string): Json {
  return isObject(value) && Object.prototype.hasOwnProperty.call(value, key) ? value[key] : undefined;
}

function text(value: Json): string {
  return value === undefined || value === null ? "" : typeof value === "object" ? "" : String(value);
}

/**
 * Reads an XMind archive: content.json when it has text, else content.xml.
 * Several sheets give several roots. Throws with a message for the user.
 */
export function parseXmind(bytes: Uint8Array, hint: string): ImportTree {
  const table = readZip(bytes);
  const json = zipText(table, "content.json");
  if (json) return importTree(hint, jsonRoots(json));
  const xml = zipText(table, "content.xml");
  if (xml) return importTree(hint, xmlRoots(xml, zipText(table, "styles.xml")));
  throw new Error("Unrecognized XMind file (expected content.json or content.xml).");
}

// --- content.json -------------------------------------------------------------

function jsonRoots(source: string): ImportTreeNode[] {
  let value: Json;
  try {
    value = JSON.parse(source);
  } catch {
    throw new Error("Invalid content.json in XMind file.");
  }
  let sheets: Json[];
  if (Array.isArray(value)) sheets = value;
  else if (member(value, "rootTopic") !== undefined) sheets = [value];
  else if (member(value, "sheets") !== undefined) {
    const listed = member(value, "sheets");
    if (!Array.isArray(listed)) throw new Error("Unrecognized XMind JSON structure.");
    sheets = listed;
  } else throw new Error("Unrecognized XMind JSON structure.");
  const topics = sheets.map((sheet) => member(sheet, "rootTopic")).filter((t) => t !== undefined && t !== null);
  if (topics.length === 0) throw new Error("XMind file has no root topic.");
  return topics.map(jsonTree);
}

function jsonColor(topic: Json): string {
  const style = member(topic, "style");
  const properties = member(style, "properties");
  const source = properties !== undefined ? properties : style;
  for (const key of COLOR_KEYS) {
    const value = member(source, key);
    if (value !== undefined && value !== null) return text(value);
  }
  return "";
}

function jsonChildren(topic: Json): Json[] {
  const children = member(topic, "children");
  const out: Json[] = [];
  for (const kind of ["attached", "detached", "callout"]) {
    const list = member(children, kind);
    if (Array.isArray(list)) out.push(...list);
  }
  return out;
}

function jsonNode(topic: Json): ImportTreeNode {
  let title = text(member(topic, "title")).trim();
  if (!title) {
    const attributed = member(topic, "attributedTitle");
    if (typeof attributed === "string") title = attributed;
  }
  const notes = member(topic, "notes");
  const plain = text(member(member(notes, "plain"), "content")).trim();
  const note = plain || htmlStringToText(text(member(member(notes, "realHTML"), "content")));
  const link = text(member(topic, "href")).trim() || text(member(topic, "hyperlink"));
  return importNode(title || "Untitled", [], { note, link, color: jsonColor(topic) });
}

/** A topic and everything under it, walked with an explicit stack. */
function jsonTree(rootTopic: Json): ImportTreeNode {
  const root = jsonNode(rootTopic);
  const stack: Array<[Json, ImportTreeNode]> = [[rootTopic, root]];
  while (stack.length > 0) {
    const [topic, node] = stack.pop()!;
    for (const childTopic of jsonChildren(topic)) {
      const child = jsonNode(childTopic);
      node.children.push(child);
      stack.push([childTopic, child]);
    }
  }
  return root;
}

// --- content.xml --------------------------------------------------------------

/** Style id to colour from styles.xml; a file that does not parse gives no colours. */
function styleColors(source: string | null): Map<string, string> {
  const colors = new Map<string, string>();
  if (!source) return colors;
  let doc: Document;
  try {
    doc = parseXml(source);
  } catch {
    // A broken styles.xml only costs the colours, never the import.
    return colors;
  }
  for (const style of elementsByTag(doc, "style")) {
    const properties = firstChild(style, "topic-properties");
    if (!properties) continue;
    colors.set(style.getAttribute("id") ?? "", attr(properties, ...STYLE_COLOR_ATTRS));
  }
  return colors;
}

function xmlNote(topic: Element): string {
  const notes = firstChild(topic, "notes");
  if (!notes) return "";
  const plain = firstChild(notes, "plain");
  let note: string;
  if (plain) {
    const content = firstChild(plain, "content") ?? firstChild(notes, "content") ?? plain;
    note = content.textContent ?? "";
  } else {
    const content = firstChild(notes, "content");
    const html = firstChild(notes, "html");
    if (content) note = content.textContent ?? "";
    else if (html) {
      const blocks = Array.from(html.children);
      note =
        blocks.length > 0
          ? blocks
              .map((block) => decodeText(block.textContent))
              .filter((line) => line !== "")
              .join("\n")
          : decodeText(html.textContent);
    } else note = "";
  }
  return note.trim();
}

function xmlNode(topic: Element, colors: Map<string, string>): ImportTreeNode {
  const title = firstChild(topic, "title");
  const text = decodeText(title?.textContent) || decodeText(topic.getAttribute("title")) || "Untitled";
  return importNode(text, [], {
    note: xmlNote(topic),
    link: decodeText(attr(topic, "xlink:href", "href")),
    color: colors.get(topic.getAttribute("style-id") ?? "") ?? "",
  });
}

function xmlChildTopics(topic: Element): Element[] {
  const children = firstChild(topic, "children");
  if (!children) return [];
  const out: Element[] = [];
  for (const topics of childElements(children, "topics")) out.push(...childElements(topics, "topic"));
  return out;
}

function xmlRoots(source: string, styles: string | null): ImportTreeNode[] {
  const doc = parseXml(source);
  let rootTopics = elementsByTag(doc, "sheet")
    .map((sheet) => firstChild(sheet, "topic"))
    .filter((t): t is Element => t !== null);
  if (rootTopics.length === 0) {
    const any = firstDescendant(doc, "topic");
    rootTopics = any ? [any] : [];
  }
  if (rootTopics.length === 0) throw new Error("XMind XML has no root topic.");
  const colors = styleColors(styles);
  return rootTopics.map((rootTopic) => {
    const root = xmlNode(rootTopic, colors);
    const stack: Array<[Element, ImportTreeNode]> = [[rootTopic, root]];
    while (stack.length > 0) {
      const [topic, node] = stack.pop()!;
      for (const childTopic of xmlChildTopics(topic)) {
        const child = xmlNode(childTopic, colors);
        node.children.push(child);
        stack.push([childTopic, child]);
      }
    }
    return root;
  });
}
