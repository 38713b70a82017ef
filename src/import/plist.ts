/**
 * Property-list reader, binary ("bplist00") and XML forms.
 *
 * Values: null, booleans, numbers, strings, byte arrays, lists, string-keyed
 * tables (objects without a prototype, so a key such as "__proto__" is only
 * a key) and, for binary UIDs, `{ UID: number }`. Dates become ISO 8601 text.
 *
 * Both forms are decoded without recursion, so however deeply a file nests
 * its values the reader cannot run out of stack. The binary form is bounded
 * by `MAX_OBJECTS`, decodes every object once (shared objects stay shared)
 * and refuses references that form a cycle.
 */
import { decodeBytes } from "./text";
import { parseXml, xmlLocalName } from "./xml";

/** Most objects a binary property list may declare. */
export const MAX_OBJECTS = 2_000_000;

/** A decoded property-list value. */
export type PlistValue =
  | null
  | boolean
  | number
  | string
  | Uint8Array
  | PlistValue[]
  | PlistTable;

/** A decoded dictionary; a binary UID is the table `{ UID: number }`. */
export interface PlistTable {
  [key: string]: PlistValue;
}

const DAMAGED = "Binary property list is damaged.";
const BPLIST_MAGIC = "bplist00";
/** Seconds between the Unix epoch and 1 January 2001 00:00:00 UTC. */
const APPLE_EPOCH_OFFSET = 978_307_200;

/**
 * Decodes a property list: bytes beginning "bplist00" are the binary form,
 * anything else is decoded to text and read as XML. Throws an error whose
 * message names the problem ("Invalid XML in file.", "Property list is
 * empty.", "Binary property list is truncated.", "Binary property list is
 * damaged.").
 */
export function parsePlist(bytes: Uint8Array): PlistValue {
  if (hasMagic(bytes)) return parseBinaryPlist(bytes);
  return parseXmlPlist(decodeBytes(bytes));
}

function hasMagic(bytes: Uint8Array): boolean {
  if (bytes.length < BPLIST_MAGIC.length) return false;
  for (let i = 0; i < BPLIST_MAGIC.length; i++) {
    if (bytes[i] !== BPLIST_MAGIC.charCodeAt(i)) return false;
  }
  return true;
}

/** A table without a prototype. */
function newTable(): PlistTable {
  return Object.create(null) as PlistTable;
}

/** Most characters `plistText` writes for a list. */
const LIST_TEXT_LIMIT = 1 << 20;

function scalarText(value: PlistValue | undefined): string {
  if (value === undefined || value === null) return String(value);
  if (value instanceof Uint8Array) return Array.from(value).join(",");
  if (typeof value === "object") return "[object Object]";
  return String(value);
}

/**
 * A value as text, the way `String` would write it (a list as its items
 * joined by commas, nested lists flattened, null items empty), but safe for
 * tables without a prototype, which `String` cannot convert. Lists are
 * walked without recursion and their text is cut at 1 Mi characters: a list
 * that shares one sublist at every level would otherwise double at each.
 */
export function plistText(value: PlistValue | undefined): string {
  if (!Array.isArray(value)) return scalarText(value);
  const parts: string[] = [];
  let length = 0;
  const stack: Array<{ list: PlistValue[]; next: number }> = [{ list: value, next: 0 }];
  while (stack.length > 0 && length < LIST_TEXT_LIMIT) {
    const frame = stack[stack.length - 1];
    if (frame.next >= frame.list.length) {
      stack.pop();
      continue;
    }
    const item = frame.list[frame.next];
    if (frame.next++ > 0) {
      parts.push(",");
      length += 1;
    }
    if (Array.isArray(item)) {
      stack.push({ list: item, next: 0 });
    } else if (item !== null && item !== undefined) {
      const text = scalarText(item);
      parts.push(text);
      length += text.length;
    }
  }
  const text = parts.join("");
  return text.length > LIST_TEXT_LIMIT ? text.slice(0, LIST_TEXT_LIMIT) : text;
}

// ---------------------------------------------------------------------------
// XML form

/**
 * Reads an XML property list: the value of the first element child of the
 * document element. Dictionaries pair their element children from the first;
 * a pair whose first element is not a `key` is dropped whole.
 */
export function parseXmlPlist(text: string): PlistValue {
  const doc = parseXml(text);
  const first = doc.documentElement?.firstElementChild ?? null;
  if (!first) throw new Error("Property list is empty.");
  return xmlValue(first);
}

interface XmlFrame {
  kind: "array" | "dict";
  /** Elements whose values are wanted, in order. */
  items: Element[];
  /** For dicts, the key of each item. */
  keys: string[];
  next: number;
  values: PlistValue[];
}

function xmlScalar(el: Element): { value: PlistValue } | { frame: XmlFrame } {
  const name = xmlLocalName(el);
  switch (name) {
    case "dict": {
      const children = Array.from(el.children);
      const items: Element[] = [];
      const keys: string[] = [];
      for (let i = 0; i + 1 < children.length; i += 2) {
        if (xmlLocalName(children[i]) !== "key") continue;
        keys.push(children[i].textContent ?? "");
        items.push(children[i + 1]);
      }
      return { frame: { kind: "dict", items, keys, next: 0, values: [] } };
    }
    case "array":
      return { frame: { kind: "array", items: Array.from(el.children), keys: [], next: 0, values: [] } };
    case "string":
    case "date":
      return { value: el.textContent ?? "" };
    case "integer":
    case "real":
      return { value: Number((el.textContent ?? "").trim() || NaN) };
    case "true":
      return { value: true };
    case "false":
      return { value: false };
    default:
      return { value: null };
  }
}

function finishXmlFrame(frame: XmlFrame): PlistValue {
  if (frame.kind === "array") return frame.values;
  const table = newTable();
  frame.keys.forEach((key, i) => {
    table[key] = frame.values[i];
  });
  return table;
}

function xmlValue(root: Element): PlistValue {
  const start = xmlScalar(root);
  if ("value" in start) return start.value;
  const stack: XmlFrame[] = [start.frame];
  let result: PlistValue = null;
  while (stack.length > 0) {
    const frame = stack[stack.length - 1];
    if (frame.next >= frame.items.length) {
      stack.pop();
      const value = finishXmlFrame(frame);
      if (stack.length === 0) result = value;
      else stack[stack.length - 1].values.push(value);
      continue;
    }
    const item = xmlScalar(frame.items[frame.next++]);
    if ("value" in item) frame.values.push(item.value);
    else stack.push(item.frame);
  }
  return result;
}

// ---------------------------------------------------------------------------
// Binary form

function damaged(): Error {
  return new Error(DAMAGED);
}

/** Reads an unsigned big-endian number of `size` bytes; past the end is damage. */
function readUnsigned(buf: Uint8Array, pos: number, size: number): number {
  if (pos < 0 || pos + size > buf.length) throw damaged();
  let value = 0;
  for (let i = 0; i < size; i++) value = value * 256 + buf[pos + i];
  return value;
}

function readSigned64(buf: Uint8Array, pos: number): number {
  if (pos < 0 || pos + 8 > buf.length) throw damaged();
  const view = new DataView(buf.buffer, buf.byteOffset + pos, 8);
  return Number(view.getBigInt64(0, false));
}

function readFloat(buf: Uint8Array, pos: number, size: 4 | 8): number {
  if (pos < 0 || pos + size > buf.length) throw damaged();
  const view = new DataView(buf.buffer, buf.byteOffset + pos, size);
  return size === 4 ? view.getFloat32(0, false) : view.getFloat64(0, false);
}

function slice(buf: Uint8Array, pos: number, length: number): Uint8Array {
  if (!Number.isFinite(length) || pos < 0 || pos + length > buf.length) throw damaged();
  return buf.subarray(pos, pos + length);
}

let latin1Decoder: TextDecoder | null = null;

function latin1(bytes: Uint8Array): string {
  latin1Decoder ??= new TextDecoder("latin1");
  return latin1Decoder.decode(bytes);
}

function utf16be(bytes: Uint8Array): string {
  const parts: string[] = [];
  const units: number[] = [];
  for (let i = 0; i + 1 < bytes.length; i += 2) {
    units.push((bytes[i] << 8) | bytes[i + 1]);
    if (units.length === 8192) {
      parts.push(String.fromCharCode(...units));
      units.length = 0;
    }
  }
  parts.push(String.fromCharCode(...units));
  return parts.join("");
}

function dateText(seconds: number): PlistValue {
  const time = (seconds + APPLE_EPOCH_OFFSET) * 1000;
  const date = new Date(time);
  // A date outside what can be written is kept as no value rather than
  // failing the whole list: it is a bad field, not a damaged structure.
  return Number.isNaN(date.getTime()) ? null : date.toISOString();
}

interface BinaryFrame {
  ref: number;
  kind: "array" | "dict";
  refs: number[];
  next: number;
  values: PlistValue[];
}

interface Trailer {
  offsetSize: number;
  refSize: number;
  count: number;
  top: number;
  tableOffset: number;
}

function readTrailer(buf: Uint8Array): Trailer {
  if (buf.length < 40) throw new Error("Binary property list is truncated.");
  const at = buf.length - 32;
  const trailer = {
    offsetSize: buf[at + 6],
    refSize: buf[at + 7],
    count: readUnsigned(buf, at + 8, 8),
    top: readUnsigned(buf, at + 16, 8),
    tableOffset: readUnsigned(buf, at + 24, 8),
  };
  if (
    trailer.offsetSize === 0 ||
    trailer.refSize === 0 ||
    trailer.count > MAX_OBJECTS ||
    trailer.tableOffset >= buf.length
  ) {
    throw damaged();
  }
  return trailer;
}

/**
 * Reads a binary property list. Every object is decoded at most once; a
 * reference outside the object table, or to an object still being decoded
 * (a cycle), and every read past the end of the buffer fail with "Binary
 * property list is damaged.". Only a marker byte outside the buffer reads
 * as 0, which is null.
 */
export function parseBinaryPlist(buf: Uint8Array): PlistValue {
  const { offsetSize, refSize, count, top, tableOffset } = readTrailer(buf);
  if (tableOffset + count * offsetSize > buf.length) throw damaged();
  const offsets = new Float64Array(count);
  for (let i = 0; i < count; i++) offsets[i] = readUnsigned(buf, tableOffset + i * offsetSize, offsetSize);

  // 0 not started, 1 being decoded, 2 done.
  const state = new Uint8Array(count);
  const done: PlistValue[] = new Array(count);

  // Objects of a sound list never share bytes, so all decoding together
  // reads at most the file's length. Objects that overlap (many offsets into
  // one long string, say) would multiply the work without bound.
  let readBudget = buf.length;
  const spend = (bytes: number): void => {
    readBudget -= bytes;
    if (!(readBudget >= 0)) throw damaged();
  };

  const checkRef = (ref: number): number => {
    if (!Number.isInteger(ref) || ref < 0 || ref >= count) throw damaged();
    if (state[ref] === 1) throw damaged();
    return ref;
  };

  /** A length field: the info value, or a following integer object when the info is 15. */
  const readLength = (pos: number, info: number): { length: number; start: number } => {
    if (info !== 15) return { length: info, start: pos + 1 };
    if (pos + 1 >= buf.length) throw damaged();
    const size = 2 ** (buf[pos + 1] & 0x0f);
    spend(1 + size);
    return { length: readUnsigned(buf, pos + 2, size), start: pos + 2 + size };
  };

  const readRefs = (start: number, n: number): number[] => {
    if (!Number.isFinite(n) || start + n * refSize > buf.length) throw damaged();
    spend(n * refSize);
    const refs: number[] = new Array(n);
    for (let i = 0; i < n; i++) refs[i] = readUnsigned(buf, start + i * refSize, refSize);
    return refs;
  };

  /** Decodes an object, or opens a frame for a container. */
  const open = (ref: number): BinaryFrame | null => {
    const pos = offsets[ref];
    const marker = pos < buf.length ? buf[pos] : 0;
    const type = marker >> 4;
    const info = marker & 0x0f;
    spend(1);
    let value: PlistValue;
    switch (type) {
      case 0:
        value = info === 8 ? false : info === 9 ? true : null;
        break;
      case 1: {
        const size = 2 ** info;
        spend(size);
        value = size === 8 ? readSigned64(buf, pos + 1) : readUnsigned(buf, pos + 1, size);
        break;
      }
      case 2:
        spend(info === 2 ? 4 : 8);
        value = readFloat(buf, pos + 1, info === 2 ? 4 : 8);
        break;
      case 3:
        spend(8);
        value = dateText(readFloat(buf, pos + 1, 8));
        break;
      case 4: {
        const { length, start } = readLength(pos, info);
        spend(length);
        value = slice(buf, start, length).slice();
        break;
      }
      case 5: {
        const { length, start } = readLength(pos, info);
        spend(length);
        value = latin1(slice(buf, start, length));
        break;
      }
      case 6: {
        const { length, start } = readLength(pos, info);
        spend(length * 2);
        value = utf16be(slice(buf, start, length * 2));
        break;
      }
      case 8:
        spend(info + 1);
        value = newTable();
        value.UID = readUnsigned(buf, pos + 1, info + 1);
        break;
      case 10:
      case 12: {
        const { length, start } = readLength(pos, info);
        state[ref] = 1;
        return { ref, kind: "array", refs: readRefs(start, length), next: 0, values: [] };
      }
      case 13: {
        const { length, start } = readLength(pos, info);
        state[ref] = 1;
        return { ref, kind: "dict", refs: readRefs(start, length * 2), next: 0, values: [] };
      }
      default:
        value = null;
    }
    done[ref] = value;
    state[ref] = 2;
    return null;
  };

  const finish = (frame: BinaryFrame): PlistValue => {
    if (frame.kind === "array") return frame.values;
    const table = newTable();
    const n = frame.values.length / 2;
    for (let i = 0; i < n; i++) table[plistText(frame.values[i])] = frame.values[n + i];
    return table;
  };

  const first = open(checkRef(top));
  if (!first) return done[top];
  const stack: BinaryFrame[] = [first];
  while (stack.length > 0) {
    const frame = stack[stack.length - 1];
    if (frame.next >= frame.refs.length) {
      stack.pop();
      done[frame.ref] = finish(frame);
      state[frame.ref] = 2;
      if (stack.length > 0) stack[stack.length - 1].values.push(done[frame.ref]);
      continue;
    }
    const ref = checkRef(frame.refs[frame.next++]);
    if (state[ref] === 2) {
      frame.values.push(done[ref]);
      continue;
    }
    const child = open(ref);
    if (child) stack.push(child);
    else frame.values.push(done[ref]);
  }
  return done[top];
}
