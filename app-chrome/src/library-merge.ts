/**
 * Merging a store read from disk with the live store of this window. Every
 * store the library reads from disk passes through `opalWrightMergeResult`
 * before it is shown, so that a map deleted elsewhere is not brought back and
 * a map edited here is not lost to an older disk copy.
 */
import { storeStructureSig } from "../../page/src/model/signature";
import type { StoreRecord } from "../../page/src/model/types";
import { type LibraryGlobals, pageGlobals, setHas } from "./library-globals";
import { opalWrightStableJson } from "./stable-json";

type Json = Record<string, unknown>;

const hasOwn = (obj: object, key: string): boolean => Object.prototype.hasOwnProperty.call(obj, key);

function isObject(value: unknown): value is Json {
  return value !== null && typeof value === "object";
}

/** A stamp as a number: numbers as they are, numeric texts converted, anything else NaN. */
export function stampOf(value: unknown): number {
  if (typeof value === "number") return value;
  if (typeof value === "string" && value.trim() !== "") return Number(value);
  return NaN;
}

/**
 * Whether a scan that started at `startedRevision` may still be used: the
 * revision has not moved and neither a pending store nor a save timer exists.
 */
export function opalWrightScanIsCurrent(startedRevision: number, revision: number, pendingStore: unknown, pendingTimer: unknown): boolean {
  return startedRevision === revision && pendingStore == null && pendingTimer == null;
}

/** Whether a migration report adopted the folder: `adopted` exactly true and a non-empty `store` text. */
export function opalWrightAdoptedLibrary(report: unknown): boolean {
  return isObject(report) && report.adopted === true && typeof report.store === "string" && report.store !== "";
}

/** The content signature of a store; the same computation as the page's, which must stay identical. */
export function opalWrightStoreStructureSig(store: StoreRecord): string {
  return storeStructureSig(store);
}

/**
 * Whether `store` is the untouched demo store: it has maps, the page has
 * published the demo signature, and the store's signature equals it. A store
 * too malformed to sign is not the demo.
 */
export function opalWrightStoreIsDemoSeed(store: unknown, globals: LibraryGlobals = pageGlobals()): boolean {
  const sig = globals.__opalWrightDemoSeedStructureSig;
  if (!isObject(store) || !store.maps || typeof sig !== "string") return false;
  try {
    return opalWrightStoreStructureSig(store as unknown as StoreRecord) === sig;
  } catch {
    return false;
  }
}

/** All map ids of `store` when it is the untouched demo store, else an empty set. */
export function opalWrightDemoSeedMapIds(store: unknown, globals: LibraryGlobals = pageGlobals()): Set<string> {
  if (!opalWrightStoreIsDemoSeed(store, globals)) return new Set();
  return new Set(Object.keys((store as Json).maps as Json));
}

/** Options of a merge. */
export interface MergeOptions {
  /** At start: a live map that was never on disk survives only as a session map. */
  strictDisk?: boolean;
}

/**
 * May the live map `id` stay although the disk lacks it? Yes when the disk
 * has it after all or it is a session map; no under `strictDisk`; no for a
 * map of the boot demo store; otherwise yes.
 */
export function opalWrightLiveMapAllowed(
  id: string,
  diskMaps: Json,
  _liveMaps: Json,
  options: MergeOptions = {},
  globals: LibraryGlobals = pageGlobals(),
): boolean {
  if (hasOwn(diskMaps, id)) return true;
  if (setHas(globals.__opalWrightSessionMapIds, id)) return true;
  if (options.strictDisk === true) return false;
  if (setHas(globals.__opalWrightBootMapIds, id)) return false;
  return true;
}

/**
 * The signature by which stores are compared after a scan: the stable text of
 * their maps, Trash, active map, tabs and favourites (an empty object's text
 * for a non-object).
 */
export function opalWrightLibraryScanSignature(data: unknown, memo?: WeakMap<object, string>): string {
  if (!isObject(data)) return opalWrightStableJson({});
  return opalWrightStableJson(
    {
    maps: data.maps || {},
    trash: data.trash || [],
    activeMapId: data.activeMapId || "",
    openTabs: data.openTabs || [],
      favorites: data.favorites || [],
    },
    memo,
  );
}

/** The signature of the library data alone: tabs and the active map belong to a window, not to the library. */
function sharedSignature(store: unknown, memo: WeakMap<object, string>): string {
  return opalWrightLibraryScanSignature({ ...(isObject(store) ? store : {}), activeMapId: "", openTabs: [] }, memo);
}

/** The outcome of a merge. */
export interface MergeResult {
  /** The merged store's JSON text when anything changed, else null (or the disk text when the disk held no maps). */
  mergedJson: string | null;
  mergedStore: unknown;
  diskStore: unknown;
  changed: boolean;
  /** The window must show something new. */
  needsApply: boolean;
  /** The disk lacks something this window has. */
  needsPersist: boolean;
}

/**
 * Merges the live store with the store text `diskJson` read from disk (a
 * parse failure is thrown). Maps: the disk's, with each live map that differs
 * and is at least as new; a live map the disk lacks is kept unless it is not
 * allowed (`opalWrightLiveMapAllowed`) or it is unchanged since it was last
 * seen on disk (then it was deleted elsewhere). Trash and favourites come
 * from disk; the active map and tabs are the window's, limited to live maps,
 * with a tab added for each map new in this window.
 */
export function opalWrightMergeResult(
  live: unknown,
  diskJson: string,
  options: MergeOptions = {},
  globals: LibraryGlobals = pageGlobals(),
): MergeResult {
  const disk: unknown = JSON.parse(diskJson);
  if (!disk || !isObject(disk) || !disk.maps) {
    return { mergedJson: diskJson, mergedStore: disk, diskStore: disk, changed: false, needsApply: false, needsPersist: false };
  }
  const liveStore: Json = isObject(live) ? live : {};
  const liveMaps: Json = isObject(liveStore.maps) ? liveStore.maps : {};
  const diskMaps: Json = isObject(disk.maps) ? disk.maps : {};
  const mergedMaps: Json = { ...diskMaps };
  const baselines = globals.__opalWrightDiskBaselines;
  const diskModified = globals.__opalWrightDiskModified;
  const diskIds = globals.__opalWrightDiskMapIds;
  // Each map's stable text is written once for all the comparisons below.
  const memo = new WeakMap<object, string>();
  const stable = (value: unknown): string => opalWrightStableJson(value, memo);

  for (const id of Object.keys(liveMaps)) {
    const liveMap = liveMaps[id] as Json | undefined;
    if (!hasOwn(diskMaps, id)) {
      if (!opalWrightLiveMapAllowed(id, diskMaps, liveMaps, options, globals)) continue;
      const baseline = isObject(baselines) && hasOwn(baselines, id) ? baselines[id] : undefined;
      let unchanged = false;
      if (typeof baseline === "string") {
        const recorded = isObject(diskModified) && hasOwn(diskModified, id) ? diskModified[id] : undefined;
        const liveStamp = stampOf(isObject(liveMap) ? liveMap.modified : undefined);
        unchanged =
          stable(liveMap) === baseline ||
          (typeof recorded === "number" && Number.isFinite(recorded) && liveStamp <= recorded);
      }
      // Known on disk, untouched here since, and gone now: deleted elsewhere.
      if (unchanged && setHas(diskIds, id)) continue;
      mergedMaps[id] = liveMap;
      continue;
    }
    const diskMap = diskMaps[id] as Json | undefined;
    if (stable(liveMap) === stable(diskMap)) continue;
    const liveStamp = stampOf(isObject(liveMap) ? liveMap.modified : undefined);
    const diskStamp = stampOf(isObject(diskMap) ? diskMap.modified : undefined);
    // Ties go to the live copy: the window's edit may have landed in the same millisecond.
    if ((Number.isNaN(liveStamp) ? 0 : liveStamp) >= (Number.isNaN(diskStamp) ? 0 : diskStamp)) mergedMaps[id] = liveMap;
  }

  const trash: unknown[] = Array.isArray(disk.trash) ? disk.trash : [];
  const alive = (id: unknown): id is string => typeof id === "string" && hasOwn(mergedMaps, id) && !trash.includes(id);

  const active = alive(liveStore.activeMapId) ? liveStore.activeMapId : disk.activeMapId;
  const tabs: unknown[] = (Array.isArray(liveStore.openTabs) ? liveStore.openTabs : []).filter(alive);
  for (const id of Object.keys(liveMaps)) {
    if (hasOwn(mergedMaps, id) && !hasOwn(diskMaps, id) && alive(id) && !tabs.includes(id)) tabs.push(id);
  }
  const activeMapId = active || tabs[0] || disk.activeMapId;
  const openTabs = tabs.length > 0 ? tabs : activeMapId ? [activeMapId] : Array.isArray(disk.openTabs) ? disk.openTabs : [];
  const favorites = (Array.isArray(disk.favorites) ? disk.favorites : []).filter(alive);
  const mergedStore: Json = { ...disk, maps: mergedMaps, activeMapId, openTabs, favorites, trash };

  const diskSig = opalWrightLibraryScanSignature(disk, memo);
  const mergedSig = opalWrightLibraryScanSignature(mergedStore, memo);
  const liveSig = opalWrightLibraryScanSignature(isObject(live) ? live : {}, memo);
  const changed = mergedSig !== diskSig || liveSig !== mergedSig;
  return {
    mergedJson: changed ? JSON.stringify(mergedStore) : null,
    mergedStore,
    diskStore: disk,
    changed,
    needsApply: liveSig !== mergedSig,
    needsPersist: sharedSignature(mergedStore, memo) !== sharedSignature(disk, memo),
  };
}
