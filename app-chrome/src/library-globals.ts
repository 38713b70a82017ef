/** The page globals that carry the library's record of what is on disk, shared by the merge rules and the synchronisation. */

/** A set of map ids as the page globals hold it. */
export type IdSet = Set<string>;

/** The page globals read and written by the merge and baseline rules. */
export interface LibraryGlobals {
  /** Stable text of each map as last known on disk. */
  __opalWrightDiskBaselines?: Record<string, string>;
  /** The `modified` stamp of each map as last known on disk. */
  __opalWrightDiskModified?: Record<string, number>;
  /** The maps last known on disk. */
  __opalWrightDiskMapIds?: IdSet;
  /** Maps the host refused to write and that were not written since. */
  __opalWrightRefusedMapIds?: IdSet;
  /** At library start, the ids of the live store when it was the untouched demo store. */
  __opalWrightBootMapIds?: IdSet;
  /** Maps created or imported since the page was loaded, and maps kept from an empty folder at start. */
  __opalWrightSessionMapIds?: IdSet;
  /** The content signature of a fresh demo store, published by the page at load. */
  __opalWrightDemoSeedStructureSig?: string;
}

/** Whether `set` (a Set, or a list should a page have written one) holds `id`. */
export function setHas(set: unknown, id: string): boolean {
  if (set instanceof Set) return set.has(id);
  if (Array.isArray(set)) return set.includes(id);
  return false;
}

/** The page window as the library globals; in tests any object serves. */
export function pageGlobals(): LibraryGlobals {
  return globalThis as unknown as LibraryGlobals;
}
