/**
 * XML helpers shared by the XML-based readers: the one way file text reaches
 * an XML parser (the web view's parser for documents, fast-xml-parser for the
 * object form), and element lookups over documents. Names compare by local
 * name (prefix removed) without regard to case.
 */
import { XMLParser, type X2jOptions } from "fast-xml-parser";

export const ENTITY_DECLARATIONS_MESSAGE = "The file declares XML entities, which are not imported.";

// Literal words only: a search for them takes one pass over the text
// whatever it holds, where a pattern with repetition could backtrack.
const DOCTYPE = /<!doctype/i;
const ENTITY = /<!entity/i;

/**
 * Whether the text declares entities: a document type declaration with an
 * `<!ENTITY` after it. Expanding declared entities inside each other grows
 * without bound in the parsers (ten levels of ten give 10^10 characters),
 * so no such text is parsed at all. Without a document type declaration
 * nothing can be declared, so an `<!ENTITY` in a comment or CDATA section
 * of a plain document does not count.
 */
export function declaresEntities(text: string): boolean {
  const doctype = text.search(DOCTYPE);
  return doctype >= 0 && ENTITY.test(text.slice(doctype));
}

/** The text, or throws the importers' message when it declares entities. */
function parsableXml(text: unknown): string {
  const source = String(text ?? "");
  if (declaresEntities(source)) throw new Error(ENTITY_DECLARATIONS_MESSAGE);
  return source;
}

/**
 * The parsed XML document of `text`; throws "Invalid XML in file." when the
 * document is not well formed (the parser then puts a `parsererror` element
 * somewhere in its result), and ENTITY_DECLARATIONS_MESSAGE before parsing
 * when it declares entities.
 */
export function parseXml(text: string): Document {
  const doc = new DOMParser().parseFromString(parsableXml(text), "application/xml");
  // Matched by local name in any namespace: the parser's own error element is
  // namespaced, and an element of that name written in the file counts too.
  if (doc.getElementsByTagNameNS("*", "parsererror").length > 0) {
    throw new Error("Invalid XML in file.");
  }
  return doc;
}

/**
 * `text` converted to fast-xml-parser's object form with `options`; throws
 * ENTITY_DECLARATIONS_MESSAGE before parsing when it declares entities, and
 * the converter's own errors.
 */
export function parseXmlObject(text: string, options: X2jOptions): unknown {
  return new XMLParser(options).parse(parsableXml(text));
}

/** The element's name with any prefix up to the last ":" removed. */
export function xmlLocalName(element: Element): string {
  const name = element.localName || element.nodeName || "";
  return name.slice(name.lastIndexOf(":") + 1);
}

function sameName(element: Element, lowerName: string): boolean {
  return xmlLocalName(element).toLowerCase() === lowerName;
}

/** Up to `limit` descendants named `lowerName`, in document order. */
function findElements(root: Document | Element, lowerName: string, limit: number): Element[] {
  const out: Element[] = [];
  // Iterative pre-order walk: deep files must not exhaust the call stack.
  const stack: Element[] = [];
  const pushChildren = (parent: Document | Element): void => {
    for (let kid = parent.lastElementChild; kid; kid = kid.previousElementSibling) stack.push(kid);
  };
  pushChildren(root);
  while (stack.length > 0 && out.length < limit) {
    const el = stack.pop()!;
    if (sameName(el, lowerName)) out.push(el);
    pushChildren(el);
  }
  return out;
}

/**
 * Every descendant element of `root` whose local name equals `name` regardless
 * of case, in document order (a parent before its descendants).
 */
export function elementsByTag(root: Document | Element, name: string): Element[] {
  return findElements(root, name.toLowerCase(), Infinity);
}

/** The direct child elements of `element` with local name `name` regardless of case, in order. */
export function childElements(element: Document | Element, name: string): Element[] {
  const wanted = name.toLowerCase();
  const out: Element[] = [];
  // Element siblings skip the text between elements without touching it.
  for (let kid = element.firstElementChild; kid; kid = kid.nextElementSibling) {
    if (sameName(kid, wanted)) out.push(kid);
  }
  return out;
}

/** The first direct child element named `name`, or null. */
export function firstChild(element: Document | Element, name: string): Element | null {
  return childElements(element, name)[0] ?? null;
}

/** The first descendant element named `name` in document order, or null. */
export function firstDescendant(root: Document | Element, name: string): Element | null {
  return findElements(root, name.toLowerCase(), 1)[0] ?? null;
}

/**
 * The value of the first of `names` that is present and not empty on the
 * element, else "". Attribute names match exactly.
 */
export function attr(element: Element, ...names: string[]): string {
  for (const name of names) {
    const value = element.getAttribute(name);
    if (value !== null && value !== "") return value;
  }
  return "";
}

/** The value as a string (absent gives "") with white space trimmed at both ends. */
export function decodeText(value: unknown): string {
  return value === undefined || value === null ? "" : String(value).trim();
}
