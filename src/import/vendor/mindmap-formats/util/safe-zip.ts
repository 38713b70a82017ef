/**
 * A ZIP reader for untrusted archives that bounds everything it allocates.
 *
 * The whole archive is read from memory. The central directory is listed
 * first, then the plan (entry count, declared sizes, compression ratio) is
 * checked before a single byte is inflated, and every entry is inflated in
 * fixed slices under its own output budget. Declared sizes are never trusted
 * for allocation: output is collected block by block and cut off as soon as
 * it passes the budget.
 *
 * Not checked on purpose: CRC-32 values, the encryption flag, the local
 * header's sizes and method, data descriptors, disk numbers, overlapping
 * entries. Entry names are only keys, never paths.
 */
import { Inflate, strFromU8 } from "fflate";

/** Bounds applied to one archive. */
export interface ZipLimits {
  /** Largest archive accepted, in bytes. */
  maxCompressedBytes: number;
  /** Largest total of uncompressed sizes, declared and extracted. */
  maxUncompressedBytes: number;
  /** Most central-directory entries. */
  maxEntries: number;
  /** Largest ratio of total declared uncompressed size to total compressed size. */
  maxCompressionRatio: number;
}

/** The limits used unless a caller passes its own. */
export const DEFAULT_ZIP_LIMITS: Readonly<ZipLimits> = Object.freeze({
  maxCompressedBytes: 64 * 1024 * 1024,
  maxUncompressedBytes: 256 * 1024 * 1024,
  maxEntries: 4096,
  maxCompressionRatio: 200,
});

/** One central-directory record, in directory order. */
export interface ZipEntry {
  /** The name, one character per byte (ISO-8859-1), whatever the UTF-8 flag says. */
  name: string;
  /** Compression method number (0 stored, 8 DEFLATE). */
  compression: number;
  compressedSize: number;
  uncompressedSize: number;
  localHeaderOffset: number;
  /** Where the entry's data starts: after the local header, its name and its extra field. */
  dataOffset: number;
}

/** Every failure the reader itself detects; inflater failures keep their own error. */
export class ZipLimitError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "ZipLimitError";
  }
}

const SIG_LOCAL = 0x04034b50;
const SIG_CENTRAL = 0x02014b50;
const SIG_END = 0x06054b50;
const SIG_ZIP64_END = 0x06064b50;
const SIG_ZIP64_LOCATOR = 0x07064b50;

const END_RECORD_SIZE = 22;
/** The end record, a comment of at most 65,535 bytes and two positions more. */
const END_SEARCH_WINDOW = 65_559;
const CENTRAL_RECORD_SIZE = 46;
const LOCAL_HEADER_SIZE = 30;
const ZIP64_MARK = 0xffffffff;
const INFLATE_SLICE = 16_384;

// Reads past the end of the buffer see zeros, so a truncated structure shows
// up as a signature mismatch or a size check rather than an out-of-range read.
function byteAt(buf: Uint8Array, pos: number): number {
  return pos >= 0 && pos < buf.length ? buf[pos] : 0;
}

function u16(buf: Uint8Array, pos: number): number {
  return byteAt(buf, pos) | (byteAt(buf, pos + 1) << 8);
}

function u32(buf: Uint8Array, pos: number): number {
  return (u16(buf, pos) + u16(buf, pos + 2) * 0x10000) >>> 0;
}

function u64(buf: Uint8Array, pos: number): number {
  const value = u32(buf, pos) + u32(buf, pos + 4) * 0x1_0000_0000;
  if (value > Number.MAX_SAFE_INTEGER) {
    throw new ZipLimitError("ZIP zip64 size exceeds safe integer range");
  }
  return value;
}

function findEndRecord(buf: Uint8Array): number {
  const lowest = Math.max(0, buf.length - END_SEARCH_WINDOW);
  for (let pos = buf.length - END_RECORD_SIZE; pos >= lowest; pos--) {
    if (u32(buf, pos) === SIG_END) return pos;
  }
  throw new ZipLimitError("Invalid ZIP: end of central directory not found");
}

/** Fills in the ZIP64 extended values of the first "id 1" block of an extra field. */
function applyZip64Extra(
  buf: Uint8Array,
  start: number,
  length: number,
  sizes: { compressedSize: number; uncompressedSize: number; localHeaderOffset: number },
): void {
  const end = start + length;
  let pos = start;
  while (pos + 4 <= end) {
    const id = u16(buf, pos);
    const size = u16(buf, pos + 2);
    if (id === 1 && size >= 8) {
      let at = pos + 4;
      if (sizes.uncompressedSize === ZIP64_MARK) {
        sizes.uncompressedSize = u64(buf, at);
        at += 8;
      }
      if (sizes.compressedSize === ZIP64_MARK) {
        sizes.compressedSize = u64(buf, at);
        at += 8;
      }
      if (sizes.localHeaderOffset === ZIP64_MARK) {
        sizes.localHeaderOffset = u64(buf, at);
      }
      return;
    }
    pos += 4 + size;
  }
}

/**
 * Lists the central directory: one entry per record, in directory order.
 * Nothing is inflated and no limit is applied beyond what the structure
 * itself requires. Throws `ZipLimitError` for a damaged directory.
 */
export function inspectZipEntries(buf: Uint8Array): ZipEntry[] {
  const end = findEndRecord(buf);
  let count = u16(buf, end + 8);
  let dirOffset = u32(buf, end + 16);
  let zip64 = false;
  if (u32(buf, end - 20) === SIG_ZIP64_LOCATOR) {
    // Only the low halves of the 64-bit fields are read: an archive that
    // needs the high halves is far beyond the size limits anyway.
    const recordOffset = u32(buf, end - 12);
    if (u32(buf, recordOffset) === SIG_ZIP64_END) {
      zip64 = true;
      count = u32(buf, recordOffset + 32);
      dirOffset = u32(buf, recordOffset + 48);
    }
  }
  if (count * CENTRAL_RECORD_SIZE > buf.length) {
    throw new ZipLimitError("Invalid ZIP: declared entry count does not fit the archive");
  }

  const entries: ZipEntry[] = [];
  let pos = dirOffset;
  for (let i = 0; i < count; i++) {
    if (u32(buf, pos) !== SIG_CENTRAL) {
      throw new ZipLimitError("ZIP central directory signature mismatch");
    }
    const compression = u16(buf, pos + 10);
    const nameLength = u16(buf, pos + 28);
    const extraLength = u16(buf, pos + 30);
    const commentLength = u16(buf, pos + 32);
    const sizes = {
      compressedSize: u32(buf, pos + 20),
      uncompressedSize: u32(buf, pos + 24),
      localHeaderOffset: u32(buf, pos + 42),
    };
    const nameStart = pos + CENTRAL_RECORD_SIZE;
    const name = strFromU8(buf.subarray(nameStart, nameStart + nameLength), true);
    if (
      zip64 ||
      sizes.compressedSize === ZIP64_MARK ||
      sizes.uncompressedSize === ZIP64_MARK ||
      sizes.localHeaderOffset === ZIP64_MARK
    ) {
      applyZip64Extra(buf, nameStart + nameLength, extraLength, sizes);
    }
    entries.push({ name, compression, ...sizes, dataOffset: 0 });
    pos = nameStart + nameLength + extraLength + commentLength;
  }

  for (const entry of entries) {
    const at = entry.localHeaderOffset;
    if (u32(buf, at) !== SIG_LOCAL) {
      throw new ZipLimitError("ZIP local header signature mismatch");
    }
    entry.dataOffset = at + LOCAL_HEADER_SIZE + u16(buf, at + 26) + u16(buf, at + 28);
  }
  return entries;
}

/**
 * The size an entry is planned with: the declared uncompressed size when it
 * is above 0, else the compressed size of a stored entry, else 0.
 */
function effectiveSize(entry: ZipEntry): number {
  if (entry.uncompressedSize > 0) return entry.uncompressedSize;
  return entry.compression === 0 ? entry.compressedSize : 0;
}

/** Refuses an archive by its directory alone, before anything is inflated. */
function checkPlan(buf: Uint8Array, entries: ZipEntry[], limits: ZipLimits): void {
  if (entries.length > limits.maxEntries) {
    throw new ZipLimitError(`ZIP exceeds max entry count (${limits.maxEntries})`);
  }
  let compressedTotal = 0;
  let uncompressedTotal = 0;
  for (const entry of entries) {
    compressedTotal += entry.compressedSize;
    uncompressedTotal += effectiveSize(entry);
    if (uncompressedTotal > limits.maxUncompressedBytes) {
      throw new ZipLimitError(
        `ZIP declared uncompressed total exceeds limit (${uncompressedTotal} > ${limits.maxUncompressedBytes})`,
      );
    }
    if (entry.dataOffset + entry.compressedSize > buf.length) {
      throw new ZipLimitError(`ZIP entry "${entry.name}" payload extends past archive end`);
    }
  }
  const ratio =
    compressedTotal === 0 ? (uncompressedTotal > 0 ? Infinity : 1) : uncompressedTotal / compressedTotal;
  if (ratio > limits.maxCompressionRatio) {
    throw new ZipLimitError(
      `ZIP compression ratio ${ratio.toFixed(1)} exceeds limit (${limits.maxCompressionRatio})`,
    );
  }
}

function joinBlocks(blocks: Uint8Array[], length: number): Uint8Array {
  if (blocks.length === 1) return blocks[0];
  const out = new Uint8Array(length);
  let at = 0;
  for (const block of blocks) {
    out.set(block, at);
    at += block.length;
  }
  return out;
}

/**
 * Inflates raw DEFLATE data, keeping at most `budget` bytes of output. The
 * data is fed in 16 KiB slices; once the output passes the budget nothing
 * more is kept and no further slice is fed, so at most one slice's output is
 * produced past it. A budget failure wins over the inflater's own error.
 */
export function inflateWithBudget(data: Uint8Array, budget: number): Uint8Array {
  if (budget <= 0) throw new ZipLimitError("ZIP inflate budget exhausted");
  const blocks: Uint8Array[] = [];
  let produced = 0;
  let kept = 0;
  let overBudget = false;
  let ended = false;
  const inflater = new Inflate((block, final) => {
    if (overBudget) return;
    produced += block.length;
    if (produced > budget) {
      overBudget = true;
      return;
    }
    if (block.length > 0) {
      blocks.push(block);
      kept += block.length;
    }
    if (final) ended = true;
  });
  const budgetError = () =>
    new ZipLimitError(
      `ZIP entry exceeded allowed uncompressed size during inflate (${produced} > ${budget})`,
    );
  try {
    if (data.length === 0) {
      inflater.push(data, true);
    } else {
      for (let at = 0; at < data.length && !overBudget; at += INFLATE_SLICE) {
        const next = Math.min(at + INFLATE_SLICE, data.length);
        inflater.push(data.subarray(at, next), next === data.length);
      }
    }
  } catch (error) {
    if (overBudget) throw budgetError();
    throw error;
  }
  if (overBudget) throw budgetError();
  if (!ended) throw new ZipLimitError("ZIP inflate ended before stream finished");
  return joinBlocks(blocks, kept);
}

/**
 * Extracts every entry of an archive within the limits, as a table from
 * entry name to bytes in directory order (a later entry with the same name
 * replaces the earlier one's bytes and keeps its place; directory entries,
 * names ending "/", are left out). A `Map`, so no name can reach an object
 * prototype. Every failure aborts the whole archive: `ZipLimitError` for
 * the reader's own checks, the inflater's error for damaged DEFLATE data.
 */
export function safeUnzipSync(
  buf: Uint8Array,
  limits: ZipLimits = DEFAULT_ZIP_LIMITS,
): Map<string, Uint8Array> {
  if (buf.length > limits.maxCompressedBytes) {
    throw new ZipLimitError(
      `ZIP archive exceeds max compressed size (${buf.length} > ${limits.maxCompressedBytes})`,
    );
  }
  const entries = inspectZipEntries(buf);
  checkPlan(buf, entries, limits);

  const table = new Map<string, Uint8Array>();
  let extracted = 0;
  for (const entry of entries) {
    const isDirectory = entry.name.endsWith("/");
    const declared = effectiveSize(entry);
    if (declared === 0) {
      // Nothing to read: any compressed data present is ignored.
      if (!isDirectory) table.set(entry.name, new Uint8Array(0));
      continue;
    }
    const budget = Math.min(declared, limits.maxUncompressedBytes - extracted);
    if (budget <= 0) throw new ZipLimitError("ZIP extracted size exceeds limit before next entry");
    const data = buf.subarray(entry.dataOffset, entry.dataOffset + entry.compressedSize);
    let output: Uint8Array;
    if (entry.compression === 0) {
      if (data.length > budget) {
        throw new ZipLimitError(
          `ZIP stored entry "${entry.name}" exceeds allowed size (${data.length} > ${budget})`,
        );
      }
      output = data.slice();
    } else if (entry.compression === 8) {
      output = inflateWithBudget(data, budget);
    } else {
      throw new ZipLimitError(
        `Unsupported ZIP compression method ${entry.compression} for "${entry.name}"`,
      );
    }
    if (output.length > declared) {
      throw new ZipLimitError(`ZIP entry "${entry.name}" decompressed larger than declared size`);
    }
    extracted += output.length;
    if (extracted > limits.maxUncompressedBytes) {
      throw new ZipLimitError(
        `ZIP extracted size exceeds limit (${extracted} > ${limits.maxUncompressedBytes})`,
      );
    }
    if (!isDirectory) table.set(entry.name, output);
  }
  return table;
}
