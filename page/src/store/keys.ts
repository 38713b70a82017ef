/** Page-storage keys of the store, for normal and self-test runs. */

export interface StorageKeys {
  /** The store (or the library pointer). */
  STORAGE_KEY: string;
  /** The older generation, moved once when the store key is empty. */
  LEGACY_STORAGE_KEY: string;
  /** Session storage: the self-test's phase across its reload. */
  SELFTEST_PHASE_KEY: string;
  /** Where stored text that could not be read is kept before the demo replaces it. */
  UNREADABLE_KEY: string;
}

/** The keys for a normal run, or for a self-test run when `selftest` is true. */
export function storageKeys(selftest: boolean): StorageKeys {
  const base = selftest ? "orbitnotes.unified.selftest" : "orbitnotes.unified";
  return {
    STORAGE_KEY: `${base}.v3`,
    LEGACY_STORAGE_KEY: `${base}.v2`,
    SELFTEST_PHASE_KEY: "orbitnotes.unified.selftest.phase",
    UNREADABLE_KEY: `${base}.v3.unreadable`,
  };
}

/** Whether the page address carries the "selftest" query parameter. */
export function isSelftestAddress(search: string): boolean {
  return new URLSearchParams(search).has("selftest");
}
