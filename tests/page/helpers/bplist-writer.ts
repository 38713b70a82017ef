/**
 * A small binary property-list writer for tests. `bplist` writes a value
 * (sharing an object wherever the same JavaScript object appears twice, so a
 * self-referencing table gives a cycle); `rawBplist` writes given object
 * bytes with a trailer whose fields can all be set by hand.
 */

/** A real number (plain numbers are written as integers). */
export class Real {
  constructor(readonly value: number) {}
}
/** A date, in seconds since 1 January 2001. */
export class AppleDate {
  constructor(readonly seconds: number) {}
}
export class Uid {
  constructor(readonly value: number) {}
}
export class PSet {
  constructor(readonly items: PValue[]) {}
}
/** Text written as UTF-16 even when it is ASCII. */
export class Utf16 {
  constructor(readonly text: string) {}
}

export type PValue =
  | null
  | boolean
  | number
  | string
  | Uint8Array
  | Real
  | AppleDate
  | Uid
  | PSet
  | Utf16
  | PValue[]
  | { [key: string]: PValue };

export interface TrailerFields {
  offsetSize?: number;
  refSize?: number;
  count?: number;
  top?: number;
  tableOffset?: number;
}

function be(value: number, size: number): number[] {
  const out: number[] = [];
  for (let i = size - 1; i >= 0; i--) out.push(Math.floor(value / 2 ** (8 * i)) & 0xff);
  return out;
}

/** A marker with its length: the info nibble, or 15 and an integer object. */
export function marker(type: number, length: number): number[] {
  if (length < 15) return [(type << 4) | length];
  const size = length < 256 ? 0 : length < 65536 ? 1 : 2;
  return [(type << 4) | 15, 0x10 | size, ...be(length, 2 ** size)];
}

/** Writes object bytes, the offset table and a trailer. */
export function rawBplist(objects: number[][], top = 0, fields: TrailerFields = {}): Uint8Array {
  const bytes: number[] = [..."bplist00"].map((c) => c.charCodeAt(0));
  const offsets: number[] = [];
  for (const object of objects) {
    offsets.push(bytes.length);
    for (const b of object) bytes.push(b);
  }
  const tableOffset = bytes.length;
  const offsetSize = fields.offsetSize ?? (tableOffset < 256 ? 1 : tableOffset < 65536 ? 2 : 4);
  for (const offset of offsets) bytes.push(...be(offset, offsetSize || 1));
  const refSize = fields.refSize ?? (objects.length < 256 ? 1 : objects.length < 65536 ? 2 : 4);
  bytes.push(0, 0, 0, 0, 0, 0, offsetSize, refSize);
  bytes.push(...be(fields.count ?? objects.length, 8));
  bytes.push(...be(fields.top ?? top, 8));
  bytes.push(...be(fields.tableOffset ?? tableOffset, 8));
  return new Uint8Array(bytes);
}

function refBytes(ref: number, size: number): number[] {
  return be(ref, size);
}

/** Writes a value as a binary property list with references `refSize` bytes wide. */
export function bplist(value: PValue, refSize = 1): Uint8Array {
  const objects: number[][] = [];
  const seen = new Map<object, number>();
  const add = (v: PValue): number => {
    if (typeof v === "object" && v !== null) {
      const known = seen.get(v);
      if (known !== undefined) return known;
    }
    const index = objects.length;
    objects.push([]);
    if (typeof v === "object" && v !== null) seen.set(v, index);
    objects[index] = encode(v);
    return index;
  };
  const encode = (v: PValue): number[] => {
    if (v === null) return [0x00];
    if (v === false) return [0x08];
    if (v === true) return [0x09];
    if (typeof v === "number") return v < 0 ? [0x13, ...bigEndianSigned64(v)] : [0x13, ...be(v, 8)];
    if (typeof v === "string") {
      if (/^[\x00-\x7f]*$/.test(v)) return [...marker(5, v.length), ...[...v].map((c) => c.charCodeAt(0))];
      return encode(new Utf16(v));
    }
    if (v instanceof Utf16) {
      const units: number[] = [];
      for (let i = 0; i < v.text.length; i++) units.push(...be(v.text.charCodeAt(i), 2));
      return [...marker(6, v.text.length), ...units];
    }
    if (v instanceof Uint8Array) return [...marker(4, v.length), ...v];
    if (v instanceof Real) return [0x23, ...float64(v.value)];
    if (v instanceof AppleDate) return [0x33, ...float64(v.seconds)];
    if (v instanceof Uid) return [0x80, v.value & 0xff];
    if (v instanceof PSet || Array.isArray(v)) {
      const items = v instanceof PSet ? v.items : v;
      const refs = items.map(add);
      return [...marker(v instanceof PSet ? 12 : 10, refs.length), ...refs.flatMap((r) => refBytes(r, refSize))];
    }
    const keys = Object.keys(v);
    const keyRefs = keys.map((k) => add(k));
    const valueRefs = keys.map((k) => add((v as Record<string, PValue>)[k]));
    return [...marker(13, keys.length), ...keyRefs.flatMap((r) => refBytes(r, refSize)), ...valueRefs.flatMap((r) => refBytes(r, refSize))];
  };
  add(value);
  if (objects.length >= 256 ** refSize) throw new Error("test writer: too many objects for the reference size");
  return rawBplist(objects, 0, { refSize });
}

function float64(value: number): number[] {
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, value, false);
  return [...new Uint8Array(view.buffer)];
}

function bigEndianSigned64(value: number): number[] {
  const view = new DataView(new ArrayBuffer(8));
  view.setBigInt64(0, BigInt(value), false);
  return [...new Uint8Array(view.buffer)];
}
