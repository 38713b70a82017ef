/**
 * The page's link to the library folder: each save of the editor becomes a
 * debounced, queued `library_save`; the store's pointer stub stays in page
 * storage; the library starts once the document has loaded (status, first-run
 * migration, first scan); the folder is scanned for changes made elsewhere on
 * focus, on becoming visible and every 4 seconds; the library choices of the
 * settings menu and the access dialog act through the library queue.
 *
 * Both directions cost what changed, not the size of the library: a save
 * hands over the live store itself and only the maps that changed since they
 * were last in step with the disk are written out and sent (with the ids of
 * every map held, for the host's guards); a scan names the folder's
 * generation this window last took in, so an unchanged folder answers with
 * no store and a changed one with only the maps that changed.
 *
 * Everything runs on the page's one event loop. Commands that change the
 * library or depend on the pending store run one after another on the library
 * queue; scans run beside it and drop their result when the revision or the
 * pending state changed while they waited.
 */
import { uid } from "../../page/src/model/ids";
import { opalWrightAdvanceDiskBaselines, opalWrightAdvanceSomeBaselines, opalWrightMapsOf, opalWrightNoteSavedBaselines } from "./disk-baselines";
import type { LibraryGlobals } from "./library-globals";
import {
  type MergeConflict,
  opalWrightAdoptedLibrary,
  opalWrightDemoSeedMapIds,
  opalWrightMergeDelta,
  opalWrightMergeResult,
  opalWrightScanIsCurrent,
  opalWrightStoreIsDemoSeed,
} from "./library-merge";
import { liveSaveBody, stampKey, type KnownMap } from "./live-save";
import { opalWrightStableJson } from "./stable-json";
import { LIBRARY_KEY, opalWrightLibraryStub, opalWrightLibraryStubOf, opalWrightPersistThroughLibrary, opalWrightStoreIsPointer } from "./store-pointer";
import { hasOwn } from "../../page/src/model/basics";

/** Wait after the last store handed to the queue before it is saved. */
export const SAVE_DEBOUNCE_MS = 400;
/** Wait before a failed library save is tried again (and again, until one succeeds). */
export const SAVE_RETRY_MS = 3000;
/** Interval of the background scan. */
export const RESCAN_INTERVAL_MS = 4000;
/** How long the library toast stays. */
export const LIBRARY_TOAST_MS = 3200;
/** How long a library toast that reports a failure stays: its text is longer and has to be read. */
export const LIBRARY_FAILURE_TOAST_MS = 6000;

/** Shown once when a scan finds the folder gone. */
export const MISSING_NOTICE = "The library folder is missing. It will be recreated the next time a map is saved.";
/** Shown when a save had to create the folder again. */
export const RECREATED_NOTICE = "The library folder was missing. It has been recreated.";
/** The reason of a failed save that came without a message of its own. */
export const SAVE_FAILED_REASON = "the library could not be written";
/** Shown when a library action failed without a message of its own. */
export const CHANGE_FOLDER_FAILED = "Could not change the library folder.";

/** The notice naming the map files that could not be read (they are left as they are and tried again at each scan). */
export function unreadableNotice(files: readonly string[]): string {
  const names = files.join(", ");
  return files.length === 1
    ? `Could not read the map file ${names}. It is left as it is and tried again.`
    : `Could not read ${files.length} map files: ${names}. They are left as they are and tried again.`;
}

/** The notice of maps changed both on disk and here: the disk's copy stays, this window's is saved beside it. */
export function conflictNotice(conflicts: readonly MergeConflict[]): string {
  const names = conflicts.map((c) => `“${c.name}”`).join(", ");
  return conflicts.length === 1
    ? `This map was also changed by another program. Your version is kept as ${names}.`
    : `${conflicts.length} maps were also changed by another program. Your versions are kept as ${names}.`;
}

/** `LibraryStatus` as the host answers `library_status` and `library_set_location`. */
export interface LibraryStatus {
  kind?: string;
  preference?: string;
  path?: string;
  displayPath?: string;
  icloudAvailable?: boolean;
  missing?: boolean;
  migrated?: boolean;
  readable?: boolean;
  accessError?: string;
  onDiskMapFiles?: number;
}

/** A map file the host could not read, with the map the index says it holds ("" when none). */
export interface UnreadableFile {
  file: string;
  id: string;
}

/**
 * `ScanReport`. A scan names the generation of the folder it read; given the
 * generation the page last took in (`since`), an unchanged folder answers
 * `unchanged` with no store, and a changed one a `delta`: a store holding
 * only the maps changed or added since (with the whole library's lists) and
 * the ids `removed` since. Otherwise `store` is the whole composed store.
 */
export interface ScanReport {
  missing?: boolean;
  store?: string | null;
  generation?: number;
  unchanged?: boolean;
  delta?: boolean;
  removed?: string[];
  unreadable?: UnreadableFile[];
}

/** `MigrateReport`. */
export interface MigrateReport {
  already?: boolean;
  written?: number;
  adopted?: boolean;
  store?: string | null;
}

/** `SaveReport`. */
export interface SaveReport {
  recreated?: boolean;
  written?: number;
  skipped?: string[];
}

/** The page globals the synchronisation reads and writes. */
export interface LibraryWindow extends LibraryGlobals {
  __opalWrightUseLibrary?: unknown;
  __opalWrightLegacyRaw?: unknown;
  __opalWrightLibraryBlocked?: boolean;
  __opalWrightLibraryHydrated?: boolean;
  __opalWrightApplyLibraryStore?: unknown;
  __opalWrightOnLibraryDiskSaved?: unknown;
  __opalWrightOnLibrarySaveFailed?: unknown;
  __opalWrightSetSaveBlocked?: unknown;
  __opalWrightClearSaveBlocked?: unknown;
  __opalWrightLibraryAccess?: unknown;
  __opalWrightRefreshMapView?: unknown;
  __mm?: { store?: unknown };
  __opalWrightPersistStore?: (json: string) => boolean | null;
  /** Queues a save of the live store itself: only the maps changed since they were last in step with the disk are written out. */
  __opalWrightPersistLiveStore?: () => boolean | null;
  /** The generation of the folder read for the boot snapshot (0 for none). */
  __opalWrightLibraryGeneration?: unknown;
  __opalWrightFlushLibrary?: () => Promise<void>;
  __opalWrightStoreIsPointer?: (value: unknown) => boolean;
  __opalWrightHoldLibraryScan?: () => void;
  __opalWrightReleaseLibraryScan?: () => void;
  __opalWrightNoteSessionMap?: (id: unknown) => void;
}

/** A library button's action in the settings block. */
export type LibraryChoice = "icloud" | "local" | "custom" | "reveal";

/** The DOM side of the library: its toast, the settings block, the access dialog. */
export interface LibraryView {
  /** Shows the page toast with `message` and writes it into the live region. */
  showToast(message: string): void;
  hideToast(): void;
  /** An in-place editor or a blocking overlay is open (scans wait). */
  editorOrOverlayOpen(): boolean;
  /** Adds the library choices to the settings menu (once, when the menu exists). */
  installSettings(onChoice: (choice: LibraryChoice) => void): void;
  /** Shows a status in the settings block. */
  paint(status: LibraryStatus): void;
  /** Shows the access dialog; `onChoose` runs when its button is pressed (the view disables the button meanwhile). */
  showAccessDialog(status: LibraryStatus, onChoose: () => Promise<void>): void;
  hideAccessDialog(): void;
}

/** The page storage the synchronisation reads and writes. */
export interface StorageLike {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

/** What the synchronisation needs from the page. */
export interface LibrarySyncEnv {
  invoke: <T = unknown>(command: string, args?: Record<string, unknown>) => Promise<T>;
  /** Whether the host bridge exists. */
  hostPresent(): boolean;
  win: LibraryWindow;
  /** The page's storage (`localStorage`). */
  storage(): StorageLike;
  /** The object whose `setItem` every storage object shares (`Storage.prototype`); wrapped by the hook. */
  storageSetter: { setItem(this: unknown, key: string, value: string): void };
  view: LibraryView;
  console: Pick<Console, "error" | "warn">;
  requestFrame(callback: () => void): void;
  /** The window: the library-ready event is dispatched on it; focus and resize are heard on it. */
  events: EventTarget;
  /** The document: its visibility. */
  visibility: { hidden(): boolean; target: EventTarget };
}

/** The synchronisation as the chrome script uses it. */
export interface LibrarySync {
  libraryEnabled(): boolean;
  isReady(): boolean;
  enqueueLibrary<T>(task: () => T | Promise<T>): Promise<T>;
  /** Shows the library toast for `ms` (LIBRARY_TOAST_MS unless told). */
  showLibraryToast(message: string, ms?: number): void;
  noteLibraryMissing(missing: boolean, recreated: boolean): void;
  noteSaved(json: string): void;
  writePending(): Promise<void>;
  flushLibrary(): Promise<void>;
  installLibraryHook(): void;
  scanLibrary(force: boolean): Promise<void>;
  chooseLibrary(kind: string, customPath: string | null): Promise<void>;
  adoptDiskScan(diskJson: string, options?: { boot?: boolean; forceApply?: boolean }): boolean;
  finishDiskAdoption(diskJson: string): boolean;
  /** Starts the library; resolves when the start-up sequence has finished. */
  startLibrary(): Promise<void>;
  /** Queues a save of the live store (see `__opalWrightPersistLiveStore`). */
  noteSavedLive(): void;
  /** For tests: the pending store, the maps known in step with the disk and the generation taken in. */
  inspect(): {
    pendingStore: string | null;
    pendingLive: boolean;
    pendingTimer: boolean;
    revision: number;
    knownIds: string[] | null;
    generation: number | null;
    scanHold: number;
  };
}

/** The `modified` value of a map value. */
const modifiedOf = (map: unknown): unknown => (map && typeof map === "object" ? (map as { modified?: unknown }).modified : undefined);

/** The `maps` object of a store value, or {}. */
function mapsOfStore(value: unknown): Record<string, unknown> {
  const maps = value && typeof value === "object" ? (value as { maps?: unknown }).maps : undefined;
  return maps && typeof maps === "object" ? (maps as Record<string, unknown>) : {};
}

/** The user-facing text of a failure: a text error as it is, else the error's message, else the fallback. */
export function failureText(error: unknown, fallback: string): string {
  if (typeof error === "string" && error !== "") return error;
  if (error && typeof error === "object" && typeof (error as { message?: unknown }).message === "string" && (error as { message: string }).message !== "") {
    return (error as { message: string }).message;
  }
  return fallback;
}

/**
 * The changed ids of a save with every map the host refused earlier added (in
 * the store's order): the snapshot already holds a refused map's local copy,
 * so without this its edit would never count as changed again and would
 * never be written.
 */
export function withRefusedMaps(dirtyIds: string[], body: string, refused: unknown): string[] {
  if (!(refused instanceof Set) || refused.size === 0) return dirtyIds;
  const ids = new Set(dirtyIds);
  return Object.keys(opalWrightMapsOf(body)).filter((id) => ids.has(id) || refused.has(id));
}

/**
 * Makes the synchronisation of one page load and publishes
 * `window.__opalWrightFlushLibrary`. Nothing else runs until `startLibrary`.
 */
export function createLibrarySync(env: LibrarySyncEnv): LibrarySync {
  const { win, view, console } = env;
  let librarySuppress = false;
  let libraryReady = false;
  let libraryChain: Promise<unknown> = Promise.resolve();
  let pendingStore: string | null = null;
  let pendingTimer: ReturnType<typeof setTimeout> | null = null;
  let retryTimer: ReturnType<typeof setTimeout> | null = null;
  let libraryMissingNoted = false;
  let libraryToastTimer: ReturnType<typeof setTimeout> | null = null;
  let libraryScanning = false;
  let libraryScanHold = 0;
  let libraryRevision = 0;
  // Each map as this window last had it in step with the disk (null: never
  // in step, so every map counts as changed), and the folder's generation it
  // last took in (null: none, the next scan gets the whole store).
  let known: Map<string, KnownMap> | null = null;
  let generation: number | null = null;
  let pendingLive = false;
  let unreadableKey = "";
  let unreadableIds: Set<string> = new Set();
  let hookInstalled = false;
  let started = false;

  const libraryEnabled = (): boolean => win.__opalWrightUseLibrary === true && env.hostPresent();

  const enqueueLibrary = <T>(task: () => T | Promise<T>): Promise<T> => {
    const next = libraryChain.then(task, task);
    // The queue itself never rejects: each caller handles its own task's failure.
    libraryChain = next.then(
      () => undefined,
      () => undefined,
    );
    return next;
  };

  const liveStore = (): unknown => (win.__mm ? win.__mm.store : undefined);

  /** Runs `write` with the storage interception suspended (nesting keeps the outer state). */
  const suppressed = <T>(write: () => T): T => {
    const before = librarySuppress;
    librarySuppress = true;
    try {
      return write();
    } finally {
      librarySuppress = before;
    }
  };

  const showLibraryToast = (message: string, ms = LIBRARY_TOAST_MS): void => {
    view.showToast(message);
    if (libraryToastTimer !== null) clearTimeout(libraryToastTimer);
    libraryToastTimer = setTimeout(() => {
      libraryToastTimer = null;
      view.hideToast();
    }, ms);
  };
  const showFailureToast = (message: string): void => showLibraryToast(message, LIBRARY_FAILURE_TOAST_MS);

  const noteLibraryMissing = (missing: boolean, recreated: boolean): void => {
    if (recreated) {
      libraryMissingNoted = false;
      showLibraryToast(RECREATED_NOTICE);
    } else if (missing && !libraryMissingNoted) {
      libraryMissingNoted = true;
      showLibraryToast(MISSING_NOTICE);
    } else if (!missing) {
      libraryMissingNoted = false;
    }
  };

  const dropPending = (): void => {
    if (pendingTimer !== null) clearTimeout(pendingTimer);
    pendingTimer = null;
    pendingStore = null;
    pendingLive = false;
  };

  const liveMaps = (): Record<string, unknown> => mapsOfStore(liveStore());

  /** The live maps `ids` (all when absent) are now in step with the disk. */
  const knowLive = (ids?: Iterable<string>): void => {
    if (known === null) known = new Map();
    const maps = liveMaps();
    for (const id of ids ?? Object.keys(maps)) {
      const m = maps[id];
      if (m === undefined) known.delete(id);
      else known.set(id, { text: JSON.stringify(m), ref: m, stamp: stampKey(m), modified: modifiedOf(m) });
    }
  };

  /** The disk holds `map` for `id`, which differs from the live copy: the next save writes the live one. */
  const knowDisk = (id: string, map: unknown): void => {
    if (known === null) known = new Map();
    known.set(id, { text: JSON.stringify(map), ref: map, stamp: stampKey(map), modified: modifiedOf(map) });
  };

  const refusedIds = (): ReadonlySet<string> => (win.__opalWrightRefusedMapIds instanceof Set ? win.__opalWrightRefusedMapIds : new Set());

  /** A text save: changed ids are those whose text differs from what was in step with the disk. */
  const textSave = (body: string): { store: string; dirtyIds: string[]; deletedIds: string[]; texts: Map<string, KnownMap> } => {
    const maps = opalWrightMapsOf(body);
    const texts = new Map<string, KnownMap>();
    const dirty: string[] = [];
    for (const id of Object.keys(maps)) {
      const t = JSON.stringify(maps[id]);
      texts.set(id, { text: t, ref: null, stamp: stampKey(maps[id]), modified: modifiedOf(maps[id]) });
      const was = known?.get(id);
      if (!was || (was.text !== t && opalWrightStableJson(JSON.parse(was.text)) !== opalWrightStableJson(maps[id]))) dirty.push(id);
    }
    const deletedIds = known ? [...known.keys()].filter((id) => !hasOwn(maps, id)) : [];
    return { store: body, dirtyIds: withRefusedMaps(dirty, body, win.__opalWrightRefusedMapIds), deletedIds, texts };
  };

  const cancelRetry = (): void => {
    if (retryTimer !== null) clearTimeout(retryTimer);
    retryTimer = null;
  };

  /** Runs the kept store's save now; a failure was already reported and the next try planned by `writePending`. */
  const retrySave = (): void => {
    cancelRetry();
    enqueueLibrary(writePending).catch(() => undefined);
  };

  /**
   * A save failed and its store is kept: the page shows why, and the save is
   * tried again every few seconds (a newer store's own debounce may come first).
   */
  const noteSaveFailed = (error: unknown): void => {
    if (typeof win.__opalWrightOnLibrarySaveFailed === "function") {
      (win.__opalWrightOnLibrarySaveFailed as (reason: string) => void)(failureText(error, SAVE_FAILED_REASON));
    }
    cancelRetry();
    retryTimer = setTimeout(() => {
      retryTimer = null;
      if (pendingTimer === null) retrySave();
    }, SAVE_RETRY_MS);
  };

  const writePending = async (): Promise<void> => {
    const body = pendingStore;
    const live = pendingLive;
    if (body === null && !live) return;
    pendingStore = null;
    pendingLive = false;
    // Without a record of the disk every map counts as changed and nothing as deleted.
    let save: { store: string; dirtyIds: string[]; deletedIds: string[]; texts: Map<string, KnownMap>; mapIds?: string[] };
    if (body !== null) {
      save = textSave(body);
    } else {
      const store = liveStore();
      if (opalWrightStoreIsPointer(store)) {
        console.warn("Ignored local storage pointer for library save");
        return;
      }
      save = liveSaveBody(store, known, refusedIds());
    }
    const args: Record<string, unknown> = { store: save.store, dirtyIds: save.dirtyIds, deletedIds: save.deletedIds };
    if (save.mapIds) args.mapIds = save.mapIds;
    let report: SaveReport;
    try {
      report = await env.invoke<SaveReport>("library_save", args);
    } catch (error) {
      // Kept for the next try, debounce or flush, unless a newer store came meanwhile.
      if (pendingStore === null && !pendingLive) {
        if (body !== null) pendingStore = body;
        else pendingLive = true;
      }
      noteSaveFailed(error);
      throw error;
    }
    cancelRetry();
    const skipped = new Set(report && Array.isArray(report.skipped) ? report.skipped : []);
    if (known === null) known = new Map();
    for (const id of save.deletedIds) known.delete(id);
    for (const [id, entry] of save.texts) if (!skipped.has(id)) known.set(id, entry);
    try {
      opalWrightNoteSavedBaselines(save.store, report, save.deletedIds, save.dirtyIds, win, save.texts);
    } catch {
      // The save is on disk; a baseline missed here only makes the next merge keep more.
    }
    if (typeof win.__opalWrightOnLibraryDiskSaved === "function") (win.__opalWrightOnLibraryDiskSaved as (r: unknown) => void)(report);
    if (report && report.recreated === true) noteLibraryMissing(false, true);
  };

  /** A new store waits: the revision moves and the debounce starts again. */
  const restartSaveTimer = (): void => {
    libraryRevision += 1;
    if (pendingTimer !== null) clearTimeout(pendingTimer);
    pendingTimer = setTimeout(() => {
      pendingTimer = null;
      enqueueLibrary(writePending).catch((error) => console.error("Could not save the library", error));
    }, SAVE_DEBOUNCE_MS);
  };

  const noteSaved = (json: string): void => {
    if (opalWrightStoreIsPointer(json)) {
      console.warn("Ignored local storage pointer for library save");
      return;
    }
    pendingStore = json;
    restartSaveTimer();
  };

  const noteSavedLive = (): void => {
    pendingStore = null;
    pendingLive = true;
    restartSaveTimer();
  };

  const flushLibrary = (): Promise<void> => {
    if (pendingTimer !== null) clearTimeout(pendingTimer);
    pendingTimer = null;
    return enqueueLibrary(writePending);
  };

  const writeStub = (): void => {
    const store = liveStore();
    if (store === undefined) return;
    suppressed(() => {
      try {
        env.storage().setItem(LIBRARY_KEY, opalWrightLibraryStubOf(store));
      } catch {
        // A full or forbidden page storage only loses the pointer; the maps are in the folder.
      }
    });
  };

  const noteSessionMap = (id: unknown): void => {
    if (typeof id !== "string" || id === "") return;
    if (!(win.__opalWrightSessionMapIds instanceof Set)) win.__opalWrightSessionMapIds = new Set();
    win.__opalWrightSessionMapIds.add(id);
  };

  const installLibraryHook = (): void => {
    if (hookInstalled) return;
    hookInstalled = true;
    const setter = env.storageSetter;
    const original = setter.setItem;
    setter.setItem = function interceptedSetItem(this: unknown, key: string, value: string): void {
      if (String(key) !== LIBRARY_KEY || librarySuppress || !libraryEnabled()) {
        original.call(this, key, value);
        return;
      }
      const text = String(value);
      if (!opalWrightStoreIsPointer(text)) noteSaved(text);
      try {
        original.call(this, key, opalWrightLibraryStub(text));
      } catch {
        // The store went to the save queue; only its stub could not be kept.
      }
    };
    win.__opalWrightPersistStore = (json: string) =>
      opalWrightPersistThroughLibrary(
        json,
        {
          libraryEnabled: libraryEnabled(),
          noteSaved,
          setItem: (key: string, value: string) => suppressed(() => env.storage().setItem(key, value)),
        },
        console,
      );
    win.__opalWrightPersistLiveStore = () => {
      if (!libraryEnabled()) return null;
      if (opalWrightStoreIsPointer(liveStore())) {
        console.warn("Refusing to queue library save for a local storage pointer");
        return false;
      }
      noteSavedLive();
      writeStub();
      return true;
    };
    win.__opalWrightStoreIsPointer = opalWrightStoreIsPointer;
    win.__opalWrightHoldLibraryScan = () => {
      libraryScanHold += 1;
    };
    win.__opalWrightReleaseLibraryScan = () => {
      libraryScanHold = Math.max(0, libraryScanHold - 1);
    };
    win.__opalWrightNoteSessionMap = noteSessionMap;
  };

  /** Names the unreadable map files once each time the set of them changes; their maps are held as the window has them. */
  const noteUnreadable = (files: UnreadableFile[] | undefined): void => {
    const list = Array.isArray(files) ? files : [];
    unreadableIds = new Set(list.map((f) => f.id).filter((id) => typeof id === "string" && id !== ""));
    const names = list.map((f) => f.file);
    const key = names.join("\n");
    if (key === unreadableKey) return;
    unreadableKey = key;
    if (names.length > 0) showLibraryToast(unreadableNotice(names));
  };

  const mergeOptions = (strictDisk: boolean) => ({ strictDisk, unreadableIds, newMapId: () => uid("m") });

  /** Conflict copies are this window's own maps until saved; the user is told where their version went. */
  const noteConflicts = (conflicts: readonly MergeConflict[]): void => {
    if (conflicts.length === 0) return;
    for (const c of conflicts) noteSessionMap(c.copyId);
    showLibraryToast(conflictNotice(conflicts));
  };

  /** After a merge: which maps are now in step with the disk, and which still differ from it. */
  const knowMerged = (diskMaps: Record<string, unknown>, mergedMaps: Record<string, unknown>): void => {
    const refused = win.__opalWrightRefusedMapIds;
    for (const id of Object.keys(diskMaps)) {
      if (mergedMaps[id] === diskMaps[id]) {
        knowLive([id]);
        // The window now holds the disk's own copy: nothing of it waits to be written.
        if (refused instanceof Set) refused.delete(id);
      } else {
        knowDisk(id, diskMaps[id]);
      }
    }
  };

  /** Takes in a whole disk store; `applied` is false when the window refused the merged store (nothing was taken then). */
  const adoptWhole = (diskJson: string, options: { boot?: boolean; forceApply?: boolean }): { adopted: boolean; applied: boolean } => {
    const boot = options.boot === true;
    const forceApply = options.forceApply === true;
    const merge = opalWrightMergeResult(liveStore(), diskJson, mergeOptions(boot), win);
    if (!boot && !merge.needsApply && !merge.needsPersist) return { adopted: false, applied: true };
    if (forceApply || merge.needsApply) {
      const apply = win.__opalWrightApplyLibraryStore;
      if (typeof apply !== "function" || !(apply as (raw: string) => boolean)(merge.mergedJson ?? diskJson)) return { adopted: false, applied: false };
    }
    opalWrightAdvanceDiskBaselines(diskJson, liveStore(), win);
    known = new Map();
    knowMerged(mapsOfStore(merge.diskStore), mapsOfStore(merge.mergedStore));
    noteConflicts(merge.conflicts);
    if (merge.needsApply || boot) writeStub();
    // This window holds something the disk lacks: save it back.
    if (merge.needsPersist) noteSavedLive();
    return { adopted: merge.needsApply || merge.needsPersist, applied: true };
  };

  const adoptDiskScan = (diskJson: string, options: { boot?: boolean; forceApply?: boolean } = {}): boolean => adoptWhole(diskJson, options).adopted;

  /** Takes in a scan's delta: only the maps that changed on disk are merged, applied and recorded. */
  const adoptDelta = (partialJson: string, removed: readonly string[]): { adopted: boolean; applied: boolean } => {
    const merge = opalWrightMergeDelta(liveStore(), partialJson, removed, mergeOptions(false), win);
    const diskMaps = merge.diskMaps;
    if (!merge.needsApply && !merge.needsPersist) {
      // Nothing to show or save, but the changed maps' records follow the disk.
      opalWrightAdvanceSomeBaselines(diskMaps, removed, liveStore(), unreadableIds, win);
      knowMerged(diskMaps, diskMaps);
      return { adopted: false, applied: true };
    }
    if (merge.needsApply) {
      const apply = win.__opalWrightApplyLibraryStore;
      if (typeof apply !== "function" || !(apply as (raw: unknown, changed?: string[]) => boolean)(merge.mergedStore, merge.changedIds)) {
        return { adopted: false, applied: false };
      }
    }
    opalWrightAdvanceSomeBaselines(diskMaps, removed, liveStore(), unreadableIds, win);
    knowMerged(diskMaps, merge.mergedStore.maps as Record<string, unknown>);
    if (known !== null) for (const id of [...merge.droppedIds, ...removed]) if (!unreadableIds.has(id)) known.delete(id);
    noteConflicts(merge.conflicts);
    if (merge.needsApply) writeStub();
    if (merge.needsPersist) noteSavedLive();
    return { adopted: true, applied: true };
  };

  const finishDiskAdoption = (diskJson: string): boolean => adoptDiskScan(diskJson, { boot: true, forceApply: true });

  const pendingAny = (): unknown => pendingStore ?? (pendingLive ? true : null);

  /** Takes in one scan report; false when the window could not take it (its generation is then not taken either). */
  const adoptReport = (report: ScanReport): { adopted: boolean; taken: boolean } => {
    noteUnreadable(report.unreadable);
    if (report.unchanged) return { adopted: false, taken: true };
    if (!report.store) return { adopted: false, taken: false };
    const diskJson = report.store;
    if (report.delta === true) {
      const result = suppressed(() => adoptDelta(diskJson, Array.isArray(report.removed) ? report.removed : []));
      return { adopted: result.adopted, taken: result.applied };
    }
    const result = suppressed(() => adoptWhole(diskJson, {}));
    return { adopted: result.adopted, taken: result.applied };
  };

  const takeGeneration = (report: ScanReport | null | undefined): void => {
    generation = report && typeof report.generation === "number" ? report.generation : null;
  };

  const scanLibrary = async (force: boolean): Promise<void> => {
    if (!libraryEnabled() || !libraryReady || libraryScanning || libraryScanHold > 0) return;
    if (!force && (pendingAny() !== null || pendingTimer !== null)) return;
    if (view.editorOrOverlayOpen()) return;
    const startedRevision = libraryRevision;
    const current = () => opalWrightScanIsCurrent(startedRevision, libraryRevision, pendingAny(), pendingTimer);
    libraryScanning = true;
    try {
      const args: Record<string, unknown> = { commit: false };
      if (generation !== null) args.since = generation;
      const report = await env.invoke<ScanReport | null>("library_scan", args);
      if (!current() || !report) return;
      if (report.missing) {
        noteLibraryMissing(true, false);
        return;
      }
      noteLibraryMissing(false, false);
      if (!report.unchanged && (!report.store || typeof win.__opalWrightApplyLibraryStore !== "function")) return;
      if (!current()) return;
      const { adopted, taken } = adoptReport(report);
      if (taken) takeGeneration(report);
      // A forced scan that read the folder leaves this window holding its maps, whether or not
      // anything had to be applied, so saving may go ahead (the access dialog's recovery needs this).
      if (force && taken) win.__opalWrightLibraryHydrated = true;
      // The host's baseline follows what this window now holds.
      if (adopted && current()) await env.invoke("library_scan", { commit: true });
    } catch (error) {
      console.error("Could not refresh the library", error);
    } finally {
      libraryScanning = false;
    }
  };

  const chooseLibrary = async (kind: string, customPath: string | null): Promise<void> => {
    if (pendingTimer !== null) clearTimeout(pendingTimer);
    pendingTimer = null;
    await writePending();
    const status = await env.invoke<LibraryStatus>("library_set_location", { kind, customPath: customPath ?? null });
    view.paint(status);
    await scanLibrary(true);
  };

  const onLibraryChoice = (choice: LibraryChoice): void => {
    enqueueLibrary(async () => {
      if (choice === "reveal") {
        await env.invoke("library_reveal");
      } else if (choice === "custom") {
        const folder = await env.invoke<string | null>("library_pick_folder");
        if (folder) await chooseLibrary("custom", folder);
      } else {
        await chooseLibrary(choice, null);
      }
    }).catch((error) => showFailureToast(failureText(error, CHANGE_FOLDER_FAILED)));
  };

  const showLibraryAccessBlocked = (status: LibraryStatus): void => {
    view.showAccessDialog(status, () =>
      enqueueLibrary(async () => {
        const folder = await env.invoke<string | null>("library_pick_folder");
        if (!folder) return;
        await chooseLibrary("custom", folder);
        view.hideAccessDialog();
        win.__opalWrightLibraryBlocked = false;
        await scanLibrary(true);
        const again = await env.invoke<LibraryStatus>("library_status");
        if (again && again.readable === false) {
          showLibraryAccessBlocked(again);
          return;
        }
        // The page reads the folder's access record to decide whether it is blocked.
        win.__opalWrightLibraryAccess = again;
        if (typeof win.__opalWrightClearSaveBlocked === "function") (win.__opalWrightClearSaveBlocked as () => void)();
        refreshMapView();
      }).catch((error) => showFailureToast(failureText(error, CHANGE_FOLDER_FAILED))),
    );
  };

  const refreshMapView = (): void => {
    if (typeof win.__opalWrightRefreshMapView === "function") (win.__opalWrightRefreshMapView as () => void)();
  };

  /** The first-run migration: hand the page's old store to the host once. */
  const migrate = async (): Promise<void> => {
    const legacyRaw = typeof win.__opalWrightLegacyRaw === "string" ? win.__opalWrightLegacyRaw : null;
    let legacy = legacyRaw;
    if (legacy !== null && opalWrightStoreIsPointer(legacy)) legacy = null;
    if (legacy !== null) {
      try {
        // The untouched demo is not the user's work: the folder's maps win.
        if (opalWrightStoreIsDemoSeed(JSON.parse(legacy), win)) legacy = null;
      } catch {
        // A text that does not parse is left to the host to judge.
      }
    }
    const report = await env.invoke<MigrateReport>("library_migrate", { raw: legacy });
    if (opalWrightAdoptedLibrary(report)) {
      dropPending();
      finishDiskAdoption(report.store as string);
    } else if (report && Number(report.written) > 0) {
      dropPending();
      try {
        const scan = await env.invoke<ScanReport | null>("library_scan", { commit: false });
        if (scan && scan.store) {
          noteUnreadable(scan.unreadable);
          if (finishDiskAdoption(scan.store)) takeGeneration(scan);
        }
        await env.invoke("library_scan", { commit: true });
      } catch (error) {
        console.error("Could not load library after migration", error);
      }
    } else if (pendingStore === null) {
      let stored: string | null = null;
      try {
        stored = env.storage().getItem(LIBRARY_KEY);
      } catch {
        stored = null;
      }
      if (stored && stored !== legacyRaw && !opalWrightStoreIsPointer(stored)) {
        let usable = true;
        try {
          const value = JSON.parse(stored) as { libraryMode?: unknown } | null;
          usable = !opalWrightStoreIsPointer(value) && !(value && value.libraryMode);
        } catch {
          usable = true;
        }
        if (usable) pendingStore = stored;
      }
    }
  };

  /** The first scan of a library that was migrated before. */
  const bootScan = async (): Promise<void> => {
    if (win.__opalWrightLibraryHydrated !== true) {
      try {
        const scan = await env.invoke<ScanReport | null>("library_scan", { commit: false });
        if (scan && scan.store && !scan.missing) {
          noteUnreadable(scan.unreadable);
          finishDiskAdoption(scan.store);
          takeGeneration(scan);
        } else {
          win.__opalWrightLibraryHydrated = true;
        }
      } catch (error) {
        console.error("Could not hydrate migrated library", error);
        win.__opalWrightLibraryHydrated = true;
      }
      return;
    }
    // The boot snapshot already holds the library, as read at the generation
    // the boot script names: the live store is what was on disk then.
    // Without a disk baseline an external deletion would look like a new live
    // map and come back.
    const bootGeneration = win.__opalWrightLibraryGeneration;
    const store = liveStore();
    if (typeof bootGeneration === "number" && bootGeneration > 0 && store !== null && typeof store === "object") {
      opalWrightAdvanceDiskBaselines(store, store, win);
      knowLive();
      generation = bootGeneration;
    }
    try {
      const args: Record<string, unknown> = { commit: false };
      if (generation !== null) args.since = generation;
      const scan = await env.invoke<ScanReport | null>("library_scan", args);
      if (!scan || scan.missing) return;
      if (generation === null && scan.store) {
        opalWrightAdvanceDiskBaselines(scan.store, liveStore(), win);
        known = new Map();
        knowMerged(opalWrightMapsOf(scan.store), opalWrightMapsOf(scan.store));
        noteUnreadable(scan.unreadable);
        takeGeneration(scan);
        return;
      }
      // Changed since the snapshot was read: taken in as any scan is.
      const { adopted, taken } = adoptReport(scan);
      if (taken) takeGeneration(scan);
      if (adopted) await env.invoke("library_scan", { commit: true });
    } catch {
      // The boot snapshot already holds the library; the next scan tries again.
    }
  };

  const startSequence = async (): Promise<void> => {
    try {
      const status = (await env.invoke<LibraryStatus>("library_status")) || {};
      const live = liveStore() as { maps?: Record<string, unknown> } | undefined;
      const bootIds = opalWrightDemoSeedMapIds(live, win);
      win.__opalWrightBootMapIds = bootIds;
      if (!(win.__opalWrightSessionMapIds instanceof Set)) win.__opalWrightSessionMapIds = new Set();
      const liveIds = live && live.maps && typeof live.maps === "object" ? Object.keys(live.maps) : [];
      if (liveIds.length > 0 && status.onDiskMapFiles === 0) {
        // What the page holds is kept while the folder is empty.
        for (const id of liveIds) if (!bootIds.has(id)) win.__opalWrightSessionMapIds.add(id);
      }
      view.paint(status);
      if (status.readable === false && status.accessError) {
        win.__opalWrightLibraryBlocked = true;
        win.__opalWrightLibraryHydrated = false;
        showLibraryAccessBlocked(status);
        if (typeof win.__opalWrightSetSaveBlocked === "function") (win.__opalWrightSetSaveBlocked as () => void)();
        installLibraryHook();
        return;
      }
      win.__opalWrightLibraryBlocked = false;
      if (!status.migrated) await migrate();
      else await bootScan();
      installLibraryHook();
      const after = (await env.invoke<LibraryStatus>("library_status")) || {};
      view.paint(after);
      if (after.missing) noteLibraryMissing(true, false);
      try {
        await writePending();
      } catch (error) {
        console.error("Could not flush library on boot", error);
      }
      if (typeof win.__opalWrightRefreshMapView === "function") env.requestFrame(refreshMapView);
    } catch (error) {
      console.error("Could not open the library", error);
    } finally {
      libraryReady = true;
      // The open-file drain listens for this event.
      env.events.dispatchEvent(new Event("opalwright:library-ready"));
    }
  };

  const installTriggers = (): void => {
    env.events.addEventListener("focus", () => {
      // Coming back to the window is when a folder made writable elsewhere is seen soonest.
      if (retryTimer !== null) retrySave();
      void scanLibrary(false);
      refreshMapView();
    });
    env.events.addEventListener("resize", () => env.requestFrame(refreshMapView));
    env.visibility.target.addEventListener("visibilitychange", () => {
      if (env.visibility.hidden()) {
        flushLibrary().catch((error) => console.error("Could not save the library", error));
      } else {
        if (retryTimer !== null) retrySave();
        void scanLibrary(false);
        refreshMapView();
      }
    });
    setInterval(() => void scanLibrary(false), RESCAN_INTERVAL_MS);
  };

  const startLibrary = (): Promise<void> => {
    if (started || !libraryEnabled()) return Promise.resolve();
    started = true;
    win.__opalWrightNoteSessionMap = noteSessionMap;
    view.installSettings(onLibraryChoice);
    const run = enqueueLibrary(startSequence);
    installTriggers();
    return run;
  };

  win.__opalWrightFlushLibrary = flushLibrary;

  return {
    libraryEnabled,
    isReady: () => libraryReady,
    enqueueLibrary,
    showLibraryToast,
    noteLibraryMissing,
    noteSaved,
    writePending,
    flushLibrary,
    installLibraryHook,
    scanLibrary,
    chooseLibrary,
    adoptDiskScan,
    finishDiskAdoption,
    startLibrary,
    noteSavedLive,
    inspect: () => ({
      pendingStore,
      pendingLive,
      pendingTimer: pendingTimer !== null,
      revision: libraryRevision,
      knownIds: known === null ? null : [...known.keys()],
      generation,
      scanHold: libraryScanHold,
    }),
  };
}
