/**
 * The importers' way into ZIP archives: extraction with the default limits,
 * failures turned into two messages a user can act on, and entry lookup.
 */
import { decodeBytes } from "./text";
import {
  DEFAULT_ZIP_LIMITS,
  inspectZipEntries,
  safeUnzipSync,
  ZipLimitError,
  type ZipEntry,
  type ZipLimits,
} from "./vendor/mindmap-formats/util/safe-zip";

export { DEFAULT_ZIP_LIMITS, inspectZipEntries, safeUnzipSync, ZipLimitError };
export type { ZipEntry, ZipLimits };

/** Entry name to bytes, as extraction returns it. */
export type ZipTable = Map<string, Uint8Array>;

/** Shown when the archive breaks one of the reader's limits or structure checks. */
export const ZIP_TOO_LARGE_OR_DAMAGED = "Could not import archive \u2014 it is too large or damaged.";
/** Shown for every other failure, such as damaged compressed data. */
export const ZIP_NOT_VALID = "Could not read archive \u2014 file is not a valid ZIP.";

/**
 * Extracts an archive with the default limits. Throws an error with one of
 * the two messages above; never returns a partial table.
 */
export function readZip(bytes: Uint8Array): ZipTable {
  try {
    return safeUnzipSync(bytes);
  } catch (error) {
    throw new Error(error instanceof ZipLimitError ? ZIP_TOO_LARGE_OR_DAMAGED : ZIP_NOT_VALID);
  }
}

/**
 * The decoded text of the first of `names` that is an entry of the table;
 * failing that, the same search comparing names without regard to case
 * (when two entries differ only in case, the later one wins). Null when no
 * name matches. An empty entry gives "", which callers treat as missing.
 */
export function zipText(table: ZipTable, ...names: string[]): string | null {
  for (const name of names) {
    const bytes = table.get(name);
    if (bytes) return decodeBytes(bytes);
  }
  const byLowerName = new Map<string, Uint8Array>();
  for (const [name, bytes] of table) byLowerName.set(name.toLowerCase(), bytes);
  for (const name of names) {
    const bytes = byLowerName.get(name.toLowerCase());
    if (bytes) return decodeBytes(bytes);
  }
  return null;
}
