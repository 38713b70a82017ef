/**
 * Access to the plain objects that the XML-to-object conversion yields:
 * tables keyed by attribute and child names, "#text" for an element's own
 * text, and lists where a name repeats. Only own properties are read, so a
 * name such as "constructor" never reaches an object's prototype.
 */

/** An element converted to an object. */
export type XmlObject = { [key: string]: unknown };

/** True for a converted element that has attributes or children. */
export function isXmlObject(value: unknown): value is XmlObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The own property `key` of a converted element, else undefined. */
export function own(value: unknown, key: string): unknown {
  return isXmlObject(value) && Object.prototype.hasOwnProperty.call(value, key) ? value[key] : undefined;
}

/** A value as a list: a list as it is, absent as empty, anything else as one item. */
export function asList(value: unknown): unknown[] {
  if (value === undefined || value === null) return [];
  return Array.isArray(value) ? value : [value];
}

/** A string value, or the "#text" of a table; else undefined. */
export function textOf(value: unknown): string | undefined {
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  const text = own(value, "#text");
  return typeof text === "string" || typeof text === "number" ? String(text) : undefined;
}
