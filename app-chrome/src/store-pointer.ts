/**
 * The pointer stub the page keeps in page storage in place of the store while
 * the maps live in the library folder, and the hand-over of a store text to
 * the library's save queue.
 */

/** The page-storage key of the store (the same key as the page's own). */
export const LIBRARY_KEY = "orbitnotes.unified.v3";
/** The `storageRole` of a pointer stub. */
export const LIBRARY_POINTER_ROLE = "local-pointer";

function parseOrFail(text: string): { ok: true; value: unknown } | { ok: false } {
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    return { ok: false };
  }
}

/**
 * Whether `value` (a parsed value, or a text parsed first; invalid JSON is not
 * a pointer) is a pointer stub: an object whose `storageRole` is
 * "local-pointer", or whose `libraryMode` is exactly true and whose `maps` is
 * missing, not an object or has no keys.
 */
export function opalWrightStoreIsPointer(value: unknown): boolean {
  let data = value;
  if (typeof value === "string") {
    const parsed = parseOrFail(value);
    if (!parsed.ok) return false;
    data = parsed.value;
  }
  if (data === null || typeof data !== "object") return false;
  const record = data as Record<string, unknown>;
  if (record.storageRole === LIBRARY_POINTER_ROLE) return true;
  if (record.libraryMode === true) {
    const maps = record.maps;
    return maps === null || typeof maps !== "object" || Object.keys(maps as object).length === 0;
  }
  return false;
}

function listOr(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

function stubText(activeMapId: unknown, openTabs: unknown[], favorites: unknown[], trash: unknown[]): string {
  return JSON.stringify({
    version: 1,
    storageRole: LIBRARY_POINTER_ROLE,
    libraryMode: true,
    activeMapId,
    openTabs,
    favorites,
    trash,
    maps: {},
  });
}

/**
 * The pointer stub of the store text `raw`: its active map id (or "") and its
 * tab, favourite and Trash lists (or []), with no maps, so that only ids reach
 * page storage. A text that parses to a non-object is returned unchanged; a
 * text that is not JSON gives the stub with an empty id and empty lists.
 */
export function opalWrightLibraryStub(raw: string): string {
  const parsed = parseOrFail(raw);
  if (!parsed.ok) return stubText("", [], [], []);
  const data = parsed.value;
  if (data === null || typeof data !== "object") return raw;
  const record = data as Record<string, unknown>;
  const active = typeof record.activeMapId === "string" ? record.activeMapId : "";
  return stubText(active, listOr(record.openTabs), listOr(record.favorites), listOr(record.trash));
}

/** The pointer stub of a store value (as `opalWrightLibraryStub` of its text, without writing the text). */
export function opalWrightLibraryStubOf(value: unknown): string {
  if (value === null || typeof value !== "object") return JSON.stringify(value);
  const record = value as Record<string, unknown>;
  const active = typeof record.activeMapId === "string" ? record.activeMapId : "";
  return stubText(active, listOr(record.openTabs), listOr(record.favorites), listOr(record.trash));
}

/** What `opalWrightPersistThroughLibrary` needs from the synchronisation. */
export interface PersistHooks {
  /** Whether library mode is on. */
  libraryEnabled: boolean;
  /** The save queue. */
  noteSaved?: unknown;
  /** Writes page storage (with the interception suspended); may throw. */
  setItem?: unknown;
}

/**
 * Hands the store text `json` to the library: null when library mode is off
 * or there is no save queue (the caller keeps the store itself); false, with a
 * console warning, for a pointer text; otherwise the text goes to the save
 * queue, its stub is written under `LIBRARY_KEY` (a failure there is ignored:
 * a full page storage must not block saving to the library), and true.
 */
export function opalWrightPersistThroughLibrary(json: string, hooks: PersistHooks, console: Pick<Console, "warn"> = globalThis.console): boolean | null {
  if (!hooks.libraryEnabled || typeof hooks.noteSaved !== "function") return null;
  if (opalWrightStoreIsPointer(json)) {
    console.warn("Refusing to queue library save for a local storage pointer");
    return false;
  }
  (hooks.noteSaved as (text: string) => void)(json);
  if (typeof hooks.setItem === "function") {
    try {
      (hooks.setItem as (key: string, value: string) => void)(LIBRARY_KEY, opalWrightLibraryStub(json));
    } catch {
      // The store is safe in the save queue; the stub is only a convenience.
    }
  }
  return true;
}
