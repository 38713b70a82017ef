/**
 * Opening an iMindMap graph archive: the archive holding "data.xml",
 * possibly wrapped once as an inner ".imx" entry of an outer archive.
 */
import { safeUnzipSync } from "../../util/safe-zip";
import type { ImxLimits } from "./limits";

/** The first entry whose name ends ".imx" (any case), or undefined. */
export function firstImxEntry(table: Map<string, Uint8Array>): Uint8Array | undefined {
  for (const [name, bytes] of table) {
    if (name.toLowerCase().endsWith(".imx")) return bytes;
  }
  return undefined;
}

/**
 * The table of the archive that holds "data.xml": this one, or the one in
 * its first ".imx" entry, opened at the next level. Failures of the archive
 * reader pass unchanged; nesting past the limit and an oversized inner
 * archive fail with their own messages.
 */
export function openImxArchive(bytes: Uint8Array, limits: ImxLimits, level = 0): Map<string, Uint8Array> {
  // A loop rather than recursion: each pass is one level deeper.
  let current = bytes;
  for (let depth = level; ; depth++) {
    if (depth >= limits.maxNestingDepth) {
      throw new Error(`iMindMap .imx nesting depth exceeds limit (${limits.maxNestingDepth})`);
    }
    const table = safeUnzipSync(current, limits.zip);
    if (table.has("data.xml")) return table;
    const inner = firstImxEntry(table);
    if (!inner) throw new Error("Not an iMindMap .imx archive: missing data.xml");
    if (inner.length > limits.zip.maxCompressedBytes) {
      throw new Error(`Nested .imx exceeds max compressed size (${inner.length})`);
    }
    current = inner;
  }
}
