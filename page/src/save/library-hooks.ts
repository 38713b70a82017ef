/**
 * The editor hooks the chrome script's library synchronisation calls back
 * into: replacing the store with one read from disk, learning that a save
 * reached the disk, marking the library blocked, and refreshing the map view.
 * Published as page globals when the page script runs, before the library
 * starts, so the library can call them at any time.
 */
import { normalizeStore } from "../model/normalize";
import type { MapRecord, StoreRecord } from "../model/types";
import type { SavePath } from "./save-path";
import { hasNode } from "../model/tree";

/** The page side the hooks reach. */
export interface LibraryHookDeps {
  selftest: boolean;
  globals: {
    __opalWrightUseLibrary?: unknown;
    __opalWrightLibraryHydrated?: unknown;
  };
  savePath: SavePath;
  /** Replaces the live store. */
  setStore(store: StoreRecord): void;
  currentMap(): MapRecord | undefined;
  selected(): string | null;
  /** The selection becomes exactly this id (or nothing). */
  selectOnly(id: string | null): void;
  /** Gives unplaced visible nodes of the map's drawing a place. */
  ensurePlaced(map: MapRecord): void;
  renderAll(): void;
  outlineShown(): boolean;
  /** The boot log line of a refresh, with the render metrics. */
  bootLog(line: string): void;
  renderMetrics(): unknown;
  canvasHasSize(): boolean;
  fitView(): void;
  requestFrame(fn: () => void): void;
}

/** The hook functions, also published on the window by `installLibraryHooks`. */
export interface LibraryHooks {
  /** `changedIds`: only those maps of `raw` are new (the others are the live store's own, already normalised). */
  applyLibraryStore(raw: unknown, changedIds?: readonly string[]): boolean;
  onLibraryDiskSaved(report: unknown): void;
  /** A library save failed with `reason`; the library tries again. */
  onLibrarySaveFailed(reason: unknown): void;
  setSaveBlocked(): void;
  /** The library can be used again (its folder became readable). */
  clearSaveBlocked(): void;
  refreshMapView(): void;
}

/** Builds the hooks over `deps`. */
export function libraryHooks(deps: LibraryHookDeps): LibraryHooks {
  let retryScheduled = false;

  const refreshMapView = (): void => {
    const map = deps.currentMap();
    if (deps.selftest || deps.outlineShown() || !map) return;
    deps.bootLog("refreshMapView " + JSON.stringify(deps.renderMetrics()));
    if (Object.keys(map.nodes).length > 1) deps.ensurePlaced(map);
    deps.renderAll();
    if (!deps.canvasHasSize()) {
      // The window is not laid out yet: fit at once in library mode anyway, then retry each frame
      // until the canvas has a size; one retry at a time.
      if (deps.globals.__opalWrightUseLibrary === true) deps.fitView();
      if (retryScheduled) return;
      retryScheduled = true;
      const retry = (): void => {
        if (!deps.canvasHasSize()) {
          deps.requestFrame(retry);
          return;
        }
        retryScheduled = false;
        refreshMapView();
      };
      deps.requestFrame(retry);
      return;
    }
    deps.requestFrame(() => deps.fitView());
  };

  const applyLibraryStore = (raw: unknown, changedIds?: readonly string[]): boolean => {
    if (deps.selftest || deps.globals.__opalWrightUseLibrary !== true) return false;
    let parsed: unknown;
    try {
      parsed = typeof raw === "string" ? JSON.parse(raw) : raw;
    } catch {
      // Invalid JSON from the library: refused, the live store stays.
      return false;
    }
    const store = normalizeStore(parsed, typeof raw === "string" || !Array.isArray(changedIds) ? undefined : changedIds);
    if (!store) return false;
    deps.setStore(store);
    deps.globals.__opalWrightLibraryHydrated = true;
    const map = deps.currentMap();
    const sel = deps.selected();
    if (!map || !sel || !hasNode(map, sel)) deps.selectOnly(map ? map.rootId : null);
    if (!map) {
      deps.renderAll();
      return true;
    }
    if (Object.keys(map.nodes).length > 1) deps.ensurePlaced(map);
    deps.renderAll();
    deps.requestFrame(() => deps.requestFrame(refreshMapView));
    return true;
  };

  return {
    applyLibraryStore,
    onLibraryDiskSaved: (report) => deps.savePath.onLibraryDiskSaved(report),
    onLibrarySaveFailed: (reason) => deps.savePath.onLibrarySaveFailed(String(reason)),
    setSaveBlocked: () => deps.savePath.setSaveBlocked(),
    clearSaveBlocked: () => deps.savePath.clearSaveBlocked(),
    refreshMapView,
  };
}

/** Publishes the hooks as the page globals the chrome script calls. */
export function installLibraryHooks(win: Record<string, unknown>, hooks: LibraryHooks): void {
  win.__opalWrightApplyLibraryStore = hooks.applyLibraryStore;
  win.__opalWrightOnLibraryDiskSaved = hooks.onLibraryDiskSaved;
  win.__opalWrightOnLibrarySaveFailed = hooks.onLibrarySaveFailed;
  win.__opalWrightSetSaveBlocked = hooks.setSaveBlocked;
  win.__opalWrightClearSaveBlocked = hooks.clearSaveBlocked;
  win.__opalWrightRefreshMapView = hooks.refreshMapView;
}
