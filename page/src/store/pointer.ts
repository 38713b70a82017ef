/** Recognising the pointer the chrome script keeps in page storage in place of a library store. */

declare global {
  interface Window {
    /** The chrome script's own pointer test, when the chrome script is present. */
    __opalWrightStoreIsPointer?: (value: unknown) => boolean;
  }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * Whether a parsed page-storage value is a `StorePointer` rather than a store.
 * Uses `hostCheck` (by default the chrome script's
 * `window.__opalWrightStoreIsPointer`) when there is one; otherwise a value
 * with a truthy `libraryMode` and a missing or key-less `maps` counts.
 */
export function storeIsLocalPointer(
  value: unknown,
  hostCheck: ((value: unknown) => boolean) | undefined = typeof window !== "undefined" ? window.__opalWrightStoreIsPointer : undefined,
): boolean {
  if (typeof hostCheck === "function") return Boolean(hostCheck(value));
  if (!isObject(value) || !value.libraryMode) return false;
  const maps = value.maps;
  // A value that is not an object has no keys either.
  return maps === undefined || maps === null || typeof maps !== "object" || Object.keys(maps).length === 0;
}
