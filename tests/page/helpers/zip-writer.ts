/**
 * A small ZIP writer for tests. It writes exactly what it is told, including
 * lies: declared sizes, CRCs, methods and ZIP64 fields can all be set by
 * hand, so the reader's checks can be driven one at a time.
 */
import { deflateRawSync } from "node:zlib";

/** One entry to write. */
export interface TestZipEntry {
  name: string;
  /** The uncompressed contents (a string is written as UTF-8). */
  data?: Uint8Array | string;
  /** 0 stored, 8 DEFLATE (the default), anything else is written as given. */
  method?: number;
  /** The bytes written as the entry's payload instead of the (compressed) data. */
  payload?: Uint8Array;
  /** Declared sizes and CRC; default to the true values. */
  uncompressedSize?: number;
  compressedSize?: number;
  crc?: number;
  /** Writes 0xFFFFFFFF in the central record and the true values in a ZIP64 extra block. */
  zip64?: boolean;
}

export interface TestZipOptions {
  /** The archive comment (after the end record). */
  comment?: Uint8Array | string;
  /** Adds a ZIP64 end record and locator in front of the end record. */
  zip64End?: boolean;
  /** Declared entry count in the end record (defaults to the true count). */
  declaredCount?: number;
  /** Bytes put between the last local entry and the central directory. */
  gap?: number;
}

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

/** CRC-32 (IEEE) of the bytes. */
export function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/** Raw DEFLATE of the bytes. */
export function deflateRaw(bytes: Uint8Array | string): Uint8Array {
  return new Uint8Array(deflateRawSync(typeof bytes === "string" ? Buffer.from(bytes) : bytes));
}

function toBytes(data: Uint8Array | string | undefined): Uint8Array {
  if (data === undefined) return new Uint8Array(0);
  return typeof data === "string" ? new TextEncoder().encode(data) : data;
}

class Writer {
  private parts: Uint8Array[] = [];
  length = 0;
  bytes(b: Uint8Array): void {
    this.parts.push(b);
    this.length += b.length;
  }
  u16(v: number): void {
    this.bytes(new Uint8Array([v & 0xff, (v >>> 8) & 0xff]));
  }
  u32(v: number): void {
    this.bytes(new Uint8Array([v & 0xff, (v >>> 8) & 0xff, (v >>> 16) & 0xff, (v >>> 24) & 0xff]));
  }
  u64(v: number): void {
    this.u32(v % 0x1_0000_0000);
    this.u32(Math.floor(v / 0x1_0000_0000));
  }
  done(): Uint8Array {
    const out = new Uint8Array(this.length);
    let at = 0;
    for (const p of this.parts) {
      out.set(p, at);
      at += p.length;
    }
    return out;
  }
}

/** Writes an archive of the given entries. */
export function makeZip(entries: TestZipEntry[], options: TestZipOptions = {}): Uint8Array {
  const w = new Writer();
  const central: Array<() => void> = [];
  for (const entry of entries) {
    const data = toBytes(entry.data);
    const method = entry.method ?? 8;
    const payload = entry.payload ?? (method === 8 ? deflateRaw(data) : data);
    const name = new Uint8Array(Array.from(entry.name, (c) => c.charCodeAt(0) & 0xff));
    const crc = entry.crc ?? crc32(data);
    const usize = entry.uncompressedSize ?? data.length;
    const csize = entry.compressedSize ?? payload.length;
    const offset = w.length;
    w.u32(0x04034b50);
    w.u16(20);
    w.u16(0);
    w.u16(method);
    w.u32(0);
    w.u32(crc);
    w.u32(csize);
    w.u32(usize);
    w.u16(name.length);
    w.u16(0);
    w.bytes(name);
    w.bytes(payload);
    central.push(() => {
      const extra = new Writer();
      if (entry.zip64) {
        extra.u16(1);
        extra.u16(24);
        extra.u64(usize);
        extra.u64(csize);
        extra.u64(offset);
      }
      const extraBytes = extra.done();
      w.u32(0x02014b50);
      w.u16(45);
      w.u16(entry.zip64 ? 45 : 20);
      w.u16(0);
      w.u16(method);
      w.u32(0);
      w.u32(crc);
      w.u32(entry.zip64 ? 0xffffffff : csize);
      w.u32(entry.zip64 ? 0xffffffff : usize);
      w.u16(name.length);
      w.u16(extraBytes.length);
      w.u16(0);
      w.u16(0);
      w.u16(0);
      w.u32(0);
      w.u32(entry.zip64 ? 0xffffffff : offset);
      w.bytes(name);
      w.bytes(extraBytes);
    });
  }
  if (options.gap) w.bytes(new Uint8Array(options.gap));
  const dirOffset = w.length;
  for (const write of central) write();
  const dirSize = w.length - dirOffset;
  const count = options.declaredCount ?? entries.length;
  if (options.zip64End) {
    const recordOffset = w.length;
    w.u32(0x06064b50);
    w.u64(44);
    w.u16(45);
    w.u16(45);
    w.u32(0);
    w.u32(0);
    w.u64(count);
    w.u64(count);
    w.u64(dirSize);
    w.u64(dirOffset);
    w.u32(0x07064b50);
    w.u32(0);
    w.u64(recordOffset);
    w.u32(1);
  }
  const comment = toBytes(options.comment);
  w.u32(0x06054b50);
  w.u16(0);
  w.u16(0);
  w.u16(options.zip64End ? 0xffff : count & 0xffff);
  w.u16(options.zip64End ? 0xffff : count & 0xffff);
  w.u32(dirSize);
  w.u32(options.zip64End ? 0xffffffff : dirOffset);
  w.u16(comment.length);
  w.bytes(comment);
  return w.done();
}
