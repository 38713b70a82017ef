/**
 * Choosing the store the page starts with: the host's library snapshot, a
 * shell waiting for the library, the page's own storage (moving the older
 * generation once), an empty library, or the demo.
 */
import { normalizeStore } from "../model/normalize";
import type { StoreRecord } from "../model/types";
import { storageKeys } from "./keys";
import { storeIsLocalPointer } from "./pointer";
import { emptyLibraryShell, seedStore } from "./seed";

/** What the page reads of the host's record of the library folder. */
export interface LibraryAccessLike {
  readable?: unknown;
  accessError?: unknown;
  onDiskMapFiles?: unknown;
  missing?: unknown;
}

/** The page globals the host's boot script writes, and the two this module writes back. */
export interface LibraryGlobals {
  /** Exactly true: the maps live as files in the library folder. */
  __opalWrightUseLibrary?: unknown;
  /** The library's store as JSON text, or null/empty; removed once read. */
  __opalWrightLibrarySnapshot?: unknown;
  /** The library folder's access record. */
  __opalWrightLibraryAccess?: unknown;
  /** The text the boot script found under the store key, or null. */
  __opalWrightLegacyRaw?: unknown;
  /** Set here: the library folder cannot be read and saving is refused. */
  __opalWrightLibraryBlocked?: boolean;
  /** Set here: the live store holds the library's maps, so saving to the library is allowed. */
  __opalWrightLibraryHydrated?: boolean;
  /** The chrome script's pointer test, when present. */
  __opalWrightStoreIsPointer?: (value: unknown) => boolean;
}

/** The part of page storage the loader uses. */
export interface StorageLike {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

/** Everything `loadStore` reads: the run mode, the host's globals and page storage. */
export interface LoadEnv {
  selftest: boolean;
  globals: LibraryGlobals;
  /** Returns page storage; may throw when storage is unavailable (that counts as unreadable). */
  storage: () => StorageLike;
  /** The clock, for naming a second copy of unreadable text. */
  now?: () => number;
}

/** The chosen store and whether stored data was unreadable (so the demo replaced it). */
export interface LoadResult {
  store: StoreRecord;
  storageRecovered: boolean;
  /** The key under which unreadable stored text was kept, when there was such text. */
  unreadableKeptAs?: string;
}

declare global {
  interface Window extends LibraryGlobals {}
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A copy of the string entries of `value`, [] when it is not a list. */
function idList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((id): id is string => typeof id === "string") : [];
}

/** Library mode: not a self-test and the host said exactly true. */
export function inLibraryMode(selftest: boolean, globals: LibraryGlobals): boolean {
  return !selftest && globals.__opalWrightUseLibrary === true;
}

/**
 * Whether the page must not show the demo (nor save over the library):
 * false in a self-test or outside library mode; true when the library is
 * marked blocked, or its access record says unreadable with an error text.
 */
export function libraryMustNotSeed(selftest: boolean, globals: LibraryGlobals): boolean {
  if (!inLibraryMode(selftest, globals)) return false;
  if (globals.__opalWrightLibraryBlocked === true) return true;
  const access = globals.__opalWrightLibraryAccess;
  return isObject(access) && access.readable === false && typeof access.accessError === "string" && access.accessError !== "";
}

/**
 * Whether the access record says the library holds no maps: false without a
 * record or when unreadable; true when the folder is missing or its map-file
 * count is 0 (a null count counts as 0, a missing one does not).
 */
export function libraryAccessIsEmpty(access: unknown): boolean {
  if (!isObject(access) || access.readable === false) return false;
  return access.missing === true || Number(access.onDiskMapFiles) === 0;
}

/** Whether `raw` is stored JSON text of a real store (not a pointer) with at least one map. */
export function legacyRawHasMaps(raw: unknown, hostCheck?: (value: unknown) => boolean): boolean {
  if (typeof raw !== "string" || raw === "") return false;
  try {
    const parsed: unknown = JSON.parse(raw);
    if (!isObject(parsed) || storeIsLocalPointer(parsed, hostCheck)) return false;
    return isObject(parsed.maps) && Object.keys(parsed.maps).length > 0;
  } catch {
    // Text that does not parse holds no maps the page could use.
    return false;
  }
}

/** The snapshot's normalised store, or null when it is missing, too short, unparsable or unusable. */
function usableSnapshot(snapshot: unknown): StoreRecord | null {
  if (typeof snapshot !== "string" || snapshot.length <= 2) return null;
  try {
    return normalizeStore(JSON.parse(snapshot));
  } catch {
    // A broken snapshot is ignored; the next source is tried.
    return null;
  }
}

/**
 * Keeps stored text that could not be read under the unreadable key before
 * the demo replaces it, so the next save cannot destroy it. An earlier copy
 * of different text is never overwritten: the new copy gets a time suffix.
 * Returns the key used, or undefined when nothing could be kept.
 */
function keepUnreadable(storage: StorageLike, key: string, raw: string, stamp: number): string | undefined {
  try {
    const earlier = storage.getItem(key);
    if (earlier === raw) return key;
    const target = earlier === null ? key : `${key}.${stamp}`;
    storage.setItem(target, raw);
    return target;
  } catch (err) {
    // Storage refused the copy (full or unavailable); the page still starts with the demo.
    console.warn("Could not keep the unreadable stored maps:", err);
    return undefined;
  }
}

/**
 * The store to start with, taking the first source that decides:
 * 1. a blocked library: an empty shell (Blocked true, Hydrated false);
 * 2. an empty library with nothing else holding maps: the snapshot when usable
 *    (Hydrated true), else an empty shell (Hydrated false);
 * 3. outside a self-test, a usable snapshot (Hydrated true in library mode);
 * 4. page storage: nothing stored moves the older generation once (its maps
 *    reopen in Organic) or gives the demo; a pointer in library mode gives a
 *    shell keeping its active id and tabs (Hydrated false); a usable store is
 *    returned; an unusable or unreadable one gives the demo with
 *    `storageRecovered`, after its text is kept under the unreadable key.
 * Writes `__opalWrightLibraryBlocked` and `__opalWrightLibraryHydrated` as said.
 */
export function loadStore(env: LoadEnv): LoadResult {
  const { selftest, globals } = env;
  const library = inLibraryMode(selftest, globals);
  const keys = storageKeys(selftest);
  const hostCheck = globals.__opalWrightStoreIsPointer;

  if (libraryMustNotSeed(selftest, globals)) {
    globals.__opalWrightLibraryBlocked = true;
    globals.__opalWrightLibraryHydrated = false;
    return { store: emptyLibraryShell(), storageRecovered: false };
  }

  const access = globals.__opalWrightLibraryAccess;
  const empty =
    library && isObject(access) && libraryAccessIsEmpty(access) && !legacyRawHasMaps(globals.__opalWrightLegacyRaw, hostCheck);
  // A self-test ignores the host's globals, the snapshot included.
  const snapshot = selftest ? null : usableSnapshot(globals.__opalWrightLibrarySnapshot);
  // The text is read once: dropping it lets the page keep only the parsed store (a large
  // library's text is megabytes). Deleting never throws, unlike writing a read-only global.
  if (!selftest) Reflect.deleteProperty(globals, "__opalWrightLibrarySnapshot");
  if (empty) {
    globals.__opalWrightLibraryHydrated = snapshot !== null;
    return { store: snapshot ?? emptyLibraryShell(), storageRecovered: false };
  }
  if (snapshot) {
    if (library) globals.__opalWrightLibraryHydrated = true;
    return { store: snapshot, storageRecovered: false };
  }

  let storage: StorageLike | null = null;
  let raw: string | null = null;
  try {
    storage = env.storage();
    raw = storage.getItem(keys.STORAGE_KEY);
    if (raw === null || raw === "") {
      const oldRaw = storage.getItem(keys.LEGACY_STORAGE_KEY);
      const old: unknown = oldRaw ? JSON.parse(oldRaw) : null;
      if (isObject(old) && isObject(old.maps)) {
        for (const map of Object.values(old.maps)) {
          if (!isObject(map)) continue;
          map.renderStyle = "organic";
          delete map.view;
        }
      }
      return { store: normalizeStore(old) ?? seedStore(), storageRecovered: false };
    }
    const parsed: unknown = JSON.parse(raw);
    if (!selftest && library && storeIsLocalPointer(parsed, hostCheck)) {
      const p = parsed as Record<string, unknown>;
      globals.__opalWrightLibraryHydrated = false;
      const shell = emptyLibraryShell();
      shell.activeMapId = typeof p.activeMapId === "string" ? p.activeMapId : "";
      shell.openTabs = idList(p.openTabs);
      shell.favorites = idList(p.favorites);
      return { store: shell, storageRecovered: false };
    }
    const store = normalizeStore(parsed);
    if (store) return { store, storageRecovered: false };
  } catch (err) {
    // Unreadable storage or invalid JSON: the demo takes over below, the text is kept first.
    console.warn("Stored maps could not be read:", err);
  }
  const kept = storage && raw ? keepUnreadable(storage, keys.UNREADABLE_KEY, raw, (env.now ?? Date.now)()) : undefined;
  return { store: seedStore(), storageRecovered: true, unreadableKeptAs: kept };
}
