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
import { hasOwn } from "../../page/src/model/basics";

type Json = Record<string, unknown>;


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
  /** Maps whose file could not be read: the window keeps them as it has them, and they are not saved for it. */
  unreadableIds?: ReadonlySet<string>;
  /** The id of a conflict copy (a new map id each call). */
  newMapId?: () => string;
}

/** A map changed both on disk and in this window: the disk's copy keeps the id, the window's is `copyId`. */
export interface MergeConflict {
  id: string;
  copyId: string;
  /** The copy's name: the map's name and " (conflict)". */
  name: string;
}

/** The suffix of a conflict copy's name. */
export const CONFLICT_SUFFIX = " (conflict)";

/** What becomes of a map present both in the window and on disk with different content. */
type Decision = "disk" | "live" | "conflict";

/**
 * With a baseline (the map as this window last knew it on disk): the side
 * that still equals it gave way to the side that changed; when both changed,
 * neither may be lost. Without one, the newer `modified` stamp wins and ties
 * go to the live copy (the window's edit may have landed in the same
 * millisecond).
 */
function decide(liveMap: unknown, diskMap: unknown, liveText: string, diskText: string, baseline: unknown): Decision {
  if (typeof baseline === "string") {
    if (liveText === baseline) return "disk";
    if (diskText === baseline) return "live";
    return "conflict";
  }
  const liveStamp = stampOf(isObject(liveMap) ? liveMap.modified : undefined);
  const diskStamp = stampOf(isObject(diskMap) ? diskMap.modified : undefined);
  return (Number.isNaN(liveStamp) ? 0 : liveStamp) >= (Number.isNaN(diskStamp) ? 0 : diskStamp) ? "live" : "disk";
}

/** The window's copy of a map saved beside the disk's: a new id, the conflict name, the same content. */
function conflictCopy(id: string, liveMap: unknown, options: MergeOptions): { copy: Json; conflict: MergeConflict } {
  const source: Json = isObject(liveMap) ? liveMap : {};
  const copyId = options.newMapId ? options.newMapId() : `${id}-conflict-${Date.now().toString(36)}`;
  const base = typeof source.name === "string" && source.name.trim() !== "" ? source.name : "Untitled map";
  const name = base + CONFLICT_SUFFIX;
  return { copy: { ...source, id: copyId, name }, conflict: { id, copyId, name } };
}

/** Whether a live map the disk lacks was deleted elsewhere: known on disk and untouched here since. */
function deletedElsewhere(id: string, liveMap: unknown, stable: (v: unknown) => string, globals: LibraryGlobals): boolean {
  const baselines = globals.__opalWrightDiskBaselines;
  const diskModified = globals.__opalWrightDiskModified;
  const baseline = isObject(baselines) && hasOwn(baselines, id) ? baselines[id] : undefined;
  if (typeof baseline !== "string") return false;
  const recorded = isObject(diskModified) && hasOwn(diskModified, id) ? diskModified[id] : undefined;
  const liveStamp = stampOf(isObject(liveMap) ? liveMap.modified : undefined);
  const unchanged = stable(liveMap) === baseline || (typeof recorded === "number" && Number.isFinite(recorded) && liveStamp <= recorded);
  return unchanged && setHas(globals.__opalWrightDiskMapIds, id);
}

const baselineOf = (globals: LibraryGlobals, id: string): unknown => {
  const baselines = globals.__opalWrightDiskBaselines;
  return isObject(baselines) && hasOwn(baselines, id) ? baselines[id] : undefined;
};

/** The lists of a merged store: Trash and favourites from disk, the active map and tabs the window's, limited to live maps. */
function mergedLists(liveStore: Json, disk: Json, mergedMaps: Json, newHere: (id: string) => boolean, liveIds: string[]) {
  const trash: unknown[] = Array.isArray(disk.trash) ? disk.trash : [];
  const alive = (id: unknown): id is string => typeof id === "string" && hasOwn(mergedMaps, id) && !trash.includes(id);
  const active = alive(liveStore.activeMapId) ? liveStore.activeMapId : disk.activeMapId;
  const tabs: unknown[] = (Array.isArray(liveStore.openTabs) ? liveStore.openTabs : []).filter(alive);
  for (const id of liveIds) {
    if (hasOwn(mergedMaps, id) && newHere(id) && alive(id) && !tabs.includes(id)) tabs.push(id);
  }
  const activeMapId = active || tabs[0] || disk.activeMapId;
  const openTabs = tabs.length > 0 ? tabs : activeMapId ? [activeMapId] : Array.isArray(disk.openTabs) ? disk.openTabs : [];
  const favorites = (Array.isArray(disk.favorites) ? disk.favorites : []).filter(alive);
  return { activeMapId, openTabs, favorites, trash };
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
  /** Maps changed on both sides: the window's copies saved beside the disk's. */
  conflicts: MergeConflict[];
}

/**
 * Merges the live store with the store text `diskJson` read from disk (a
 * parse failure is thrown). Maps: the disk's, with each live map that differs
 * and wins (`decide`), and a conflict copy of each live map changed on both
 * sides; a live map the disk lacks is kept unless it is not allowed
 * (`opalWrightLiveMapAllowed`) or it is unchanged since it was last seen on
 * disk (then it was deleted elsewhere), and a map whose file could not be
 * read is kept as the window has it. Trash and favourites come from disk; the
 * active map and tabs are the window's, limited to live maps, with a tab
 * added for each map new in this window.
 */
export function opalWrightMergeResult(
  live: unknown,
  diskJson: string,
  options: MergeOptions = {},
  globals: LibraryGlobals = pageGlobals(),
): MergeResult {
  const disk: unknown = JSON.parse(diskJson);
  if (!disk || !isObject(disk) || !disk.maps) {
    return { mergedJson: diskJson, mergedStore: disk, diskStore: disk, changed: false, needsApply: false, needsPersist: false, conflicts: [] };
  }
  const liveStore: Json = isObject(live) ? live : {};
  const liveMaps: Json = isObject(liveStore.maps) ? liveStore.maps : {};
  const diskMaps: Json = isObject(disk.maps) ? disk.maps : {};
  const mergedMaps: Json = { ...diskMaps };
  const unreadable = options.unreadableIds;
  const held: string[] = [];
  const conflicts: MergeConflict[] = [];
  // Each map's stable text is written once for all the comparisons below.
  const memo = new WeakMap<object, string>();
  const stable = (value: unknown): string => opalWrightStableJson(value, memo);

  for (const id of Object.keys(liveMaps)) {
    const liveMap = liveMaps[id] as Json | undefined;
    if (!hasOwn(diskMaps, id)) {
      if (unreadable && unreadable.has(id)) {
        mergedMaps[id] = liveMap;
        held.push(id);
        continue;
      }
      if (!opalWrightLiveMapAllowed(id, diskMaps, liveMaps, options, globals)) continue;
      if (deletedElsewhere(id, liveMap, stable, globals)) continue;
      mergedMaps[id] = liveMap;
      continue;
    }
    const diskMap = diskMaps[id] as Json | undefined;
    const liveText = stable(liveMap);
    const diskText = stable(diskMap);
    if (liveText === diskText) continue;
    const decision = decide(liveMap, diskMap, liveText, diskText, baselineOf(globals, id));
    if (decision === "live") mergedMaps[id] = liveMap;
    if (decision === "conflict") {
      const { copy, conflict } = conflictCopy(id, liveMap, options);
      mergedMaps[conflict.copyId] = copy;
      conflicts.push(conflict);
    }
  }

  const lists = mergedLists(liveStore, disk, mergedMaps, (id) => !hasOwn(diskMaps, id), [...Object.keys(liveMaps), ...conflicts.map((c) => c.copyId)]);
  const mergedStore: Json = { ...disk, maps: mergedMaps, ...lists };

  const diskSig = opalWrightLibraryScanSignature(disk, memo);
  const mergedSig = opalWrightLibraryScanSignature(mergedStore, memo);
  const liveSig = opalWrightLibraryScanSignature(isObject(live) ? live : {}, memo);
  const changed = mergedSig !== diskSig || liveSig !== mergedSig;
  // A map held back for an unreadable file is not the disk's to lack: saving it could not write it.
  let persistStore: Json = mergedStore;
  if (held.length > 0) {
    const without = { ...mergedMaps };
    for (const id of held) delete without[id];
    persistStore = { ...mergedStore, maps: without };
  }
  return {
    mergedJson: changed ? JSON.stringify(mergedStore) : null,
    mergedStore,
    diskStore: disk,
    changed,
    needsApply: liveSig !== mergedSig,
    needsPersist: sharedSignature(persistStore, memo) !== sharedSignature(disk, memo),
    conflicts,
  };
}

/** The outcome of merging what changed on disk since the window's last scan. */
export interface DeltaMergeResult {
  /** The live store with the changes: a new object whose `maps` is a new object; unchanged maps are the live ones. */
  mergedStore: Json;
  /** Maps of the merged store that are not the live objects (from disk, or conflict copies). */
  changedIds: string[];
  /** Maps that left the store. */
  droppedIds: string[];
  /** The maps read from disk (the very objects merged in). */
  diskMaps: Json;
  needsApply: boolean;
  needsPersist: boolean;
  conflicts: MergeConflict[];
}

const sameList = (a: unknown, b: unknown): boolean => JSON.stringify(a ?? null) === JSON.stringify(b ?? null);

/**
 * Merges only what changed on disk since the generation this window last
 * took in: `partialJson` is a store whose `maps` hold just the maps changed
 * or added on disk (its lists are the whole library's), `removed` the maps
 * gone from disk. The same rules as `opalWrightMergeResult` apply to those
 * maps; every other live map is unchanged on disk and stays as it is, so the
 * cost follows the change, not the library.
 */
export function opalWrightMergeDelta(
  live: unknown,
  partialJson: string,
  removed: readonly string[],
  options: MergeOptions = {},
  globals: LibraryGlobals = pageGlobals(),
): DeltaMergeResult {
  const disk: unknown = JSON.parse(partialJson);
  const diskStore: Json = isObject(disk) ? disk : {};
  const liveStore: Json = isObject(live) ? live : {};
  const liveMaps: Json = isObject(liveStore.maps) ? liveStore.maps : {};
  const diskMaps: Json = isObject(diskStore.maps) ? diskStore.maps : {};
  const mergedMaps: Json = { ...liveMaps };
  const changedIds: string[] = [];
  const droppedIds: string[] = [];
  const conflicts: MergeConflict[] = [];
  let needsPersist = false;
  const memo = new WeakMap<object, string>();
  const stable = (value: unknown): string => opalWrightStableJson(value, memo);

  for (const id of Object.keys(diskMaps)) {
    const diskMap = diskMaps[id];
    if (!hasOwn(liveMaps, id)) {
      mergedMaps[id] = diskMap;
      changedIds.push(id);
      continue;
    }
    const liveMap = liveMaps[id];
    // Most often the disk's copy is the one this window saved last: the same JSON text is the
    // same content as stored, found by the engine's own writer in a fraction of the time the
    // two stable texts would take (for a large map, hundreds of milliseconds after every save).
    if (JSON.stringify(liveMap) === JSON.stringify(diskMap)) continue;
    const liveText = stable(liveMap);
    const diskText = stable(diskMap);
    if (liveText === diskText) continue;
    const decision = decide(liveMap, diskMap, liveText, diskText, baselineOf(globals, id));
    if (decision === "live") {
      needsPersist = true;
      continue;
    }
    mergedMaps[id] = diskMap;
    changedIds.push(id);
    if (decision === "conflict") {
      const { copy, conflict } = conflictCopy(id, liveMap, options);
      mergedMaps[conflict.copyId] = copy;
      changedIds.push(conflict.copyId);
      conflicts.push(conflict);
      needsPersist = true;
    }
  }
  const unreadable = options.unreadableIds;
  for (const id of removed) {
    if (!hasOwn(liveMaps, id) || hasOwn(diskMaps, id) || (unreadable && unreadable.has(id))) continue;
    if (!opalWrightLiveMapAllowed(id, diskMaps, liveMaps, options, globals) || deletedElsewhere(id, liveMaps[id], stable, globals)) {
      delete mergedMaps[id];
      droppedIds.push(id);
    } else {
      needsPersist = true;
    }
  }

  const newHere = (id: string): boolean => !setHas(globals.__opalWrightDiskMapIds, id) && !hasOwn(diskMaps, id);
  const lists = mergedLists(liveStore, diskStore, mergedMaps, newHere, [...Object.keys(liveMaps), ...conflicts.map((c) => c.copyId)]);
  const mergedStore: Json = { ...liveStore, maps: mergedMaps, ...lists };
  const listsMoved =
    !sameList(lists.activeMapId, liveStore.activeMapId) ||
    !sameList(lists.openTabs, liveStore.openTabs) ||
    !sameList(lists.favorites, liveStore.favorites) ||
    !sameList(lists.trash, liveStore.trash);
  // Favourites or Trash naming maps the disk does not know yet are this window's to save.
  if (!sameList(lists.favorites, diskStore.favorites) || !sameList(lists.trash, diskStore.trash)) needsPersist = true;
  return {
    mergedStore,
    changedIds,
    droppedIds,
    diskMaps,
    needsApply: changedIds.length > 0 || droppedIds.length > 0 || listsMoved,
    needsPersist,
    conflicts,
  };
}
