/** The map title from an iMindMap archive's metadata files. */
import type { X2jOptions } from "fast-xml-parser";
import { decodeBytes } from "../../../../text";
import { parseXmlObject } from "../../../../xml";
import { asList, isXmlObject, own, textOf } from "./object-form";

const META_FILES = ["mapmeta.xml", "mapappmeta.xml"];
const META_LISTS = new Set(["Color", "ExtraColor"]);

const META_OPTIONS: X2jOptions = {
  ignoreAttributes: false,
  attributeNamePrefix: "",
  textNodeName: "#text",
  parseTagValue: true,
  parseAttributeValue: false,
  trimValues: true,
  isArray: (name: string, _path: unknown, _leaf: boolean, isAttribute: boolean) =>
    !isAttribute && META_LISTS.has(name),
};

function titleIn(doc: unknown): string | undefined {
  const meta = own(doc, "MapMeta") ?? own(doc, "mapmeta") ?? doc;
  const title = asList(own(meta, "Title"))[0];
  if (title === undefined) return undefined;
  if (isXmlObject(title)) {
    const value = textOf(asList(own(title, "value"))[0]);
    if (value !== undefined) return value;
  }
  return textOf(title);
}

/**
 * The map title stored in "mapmeta.xml", else in "mapappmeta.xml", or
 * undefined. Both files are converted when present, and a file that cannot
 * be converted fails the import with the parser's message.
 */
export function readMapTitle(table: Map<string, Uint8Array>): string | undefined {
  let title: string | undefined;
  for (const name of META_FILES) {
    const bytes = table.get(name);
    if (!bytes) continue;
    const doc: unknown = parseXmlObject(decodeBytes(bytes), META_OPTIONS);
    title ??= titleIn(doc);
  }
  return title;
}
