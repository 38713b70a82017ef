/**
 * Reading the label, note, links and order of an iMindMap cell or branch
 * from its property containers.
 */
import { stripHtml } from "../../util/html";
import { asList, isXmlObject, own, textOf } from "./object-form";

const TEXT_KEY = "com.thinkbuzan.gaia.cell.text";
const ORDER_KEYS = new Set(["com.thinkbuzan.gaia.cell.order", "com.thinkbuzan.gaia.cell.creation.order"]);
const HTML_LABEL_KEY = "com.thinkbuzan.gaia.entities.HTMLLabel";
const HYPERLINKS_KEY = "cell.hyperlinks";

export interface Hyperlink {
  url: string;
  title: string;
}

/** What a cell's properties say about it; absent fields were not set. */
export interface CellProperties {
  text?: string;
  html?: string;
  notes?: string;
  hyperlinks?: Hyperlink[];
  order?: number;
}

interface Property {
  key: string;
  /** The property's own text, for a single property. */
  text: string | undefined;
  /** The property element itself. */
  raw: unknown;
}

function isNotesKey(key: string): boolean {
  return key === "cell.notes" || key.endsWith(".cell.notes");
}

function propertiesOf(container: unknown): Property[] {
  const out: Property[] = [];
  for (const item of asList(own(container, "property"))) {
    const key = own(item, "key");
    if (typeof key === "string") out.push({ key, text: textOf(own(item, "#text")), raw: item });
  }
  // A property list is one property whose value is its list of items.
  for (const list of asList(own(container, "propertylist"))) {
    const key = own(list, "key");
    if (typeof key === "string") out.push({ key, text: undefined, raw: list });
  }
  return out;
}

function flattenedNote(property: Property): string | undefined {
  const notes = textOf(own(property.raw, "Notes"));
  const note = notes !== undefined ? stripHtml(notes) : property.text !== undefined ? stripHtml(property.text) : "";
  return note === "" ? undefined : note;
}

function hyperlinksOf(property: Property): Hyperlink[] {
  const raw = property.raw;
  const items = own(raw, "Hyperlink") ?? own(raw, "hyperlink") ?? own(raw, "link");
  const out: Hyperlink[] = [];
  for (const item of asList(items)) {
    if (!isXmlObject(item)) continue;
    const url = (textOf(own(item, "url")) ?? textOf(own(item, "URL")) ?? textOf(own(item, "#text")) ?? "").trim();
    if (url === "") continue;
    out.push({ url, title: textOf(own(item, "title")) ?? "" });
  }
  return out;
}

/**
 * The text, HTML label, note, hyperlinks and order of a cell or branch
 * object, from its `properties` containers and its `value` table, then from
 * its own `HTMLLabel` elements.
 */
export function extractCellProperties(cell: unknown): CellProperties {
  const result: CellProperties = {};
  const containers = asList(own(cell, "properties")).filter(isXmlObject);
  const value = own(cell, "value");
  if (isXmlObject(value)) containers.push(value);

  for (const container of containers) {
    for (const property of propertiesOf(container)) {
      const { key } = property;
      if (key === TEXT_KEY) {
        if (property.text !== undefined) result.text = property.text.trim();
      } else if (isNotesKey(key)) {
        const note = flattenedNote(property);
        if (note !== undefined) result.notes = note;
      } else if (ORDER_KEYS.has(key)) {
        const order = property.text !== undefined && property.text.trim() !== "" ? Number(property.text) : NaN;
        if (Number.isFinite(order)) result.order = order;
      } else if (key === HTML_LABEL_KEY) {
        const html = asList(own(property.raw, "HTMLLabel"))[0];
        if (typeof html === "string") {
          result.html = html;
          if (result.text === undefined) result.text = stripHtml(html);
        }
      } else if (key === HYPERLINKS_KEY) {
        result.hyperlinks = hyperlinksOf(property);
      }
    }
  }

  for (const label of asList(own(cell, "HTMLLabel"))) {
    const html = textOf(label);
    if (html === undefined) continue;
    result.html = html;
    if (result.text === undefined) result.text = stripHtml(html);
  }
  return result;
}
