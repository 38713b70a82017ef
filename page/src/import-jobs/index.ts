/**
 * The page's importing and exporting, put together: the import job queue and
 * its window functions, adoption, the file picker, the window drop handler
 * and export. `installImports` takes the editor functions that live in other
 * modules (toasts, the save path, opening maps, Arrange) and fills the rest
 * from the page itself.
 */
import { COLORS } from "../model/vocabulary";
import { normalizeMapData } from "../model/normalize";
import { uid } from "../model/ids";
import { now } from "../model/basics";
import { childrenOf } from "../model/tree";
import type { MapRecord, StoreRecord } from "../model/types";
import { adoptImportedMap } from "./adopt";
import type { ExportEnvironment, ImportBundle, ImportEnvironment, LibraryHooks } from "./environment";
import { downloadFailedText, downloadFinishedText, exportMap, type DownloadReport, type ExportKind } from "./export";
import { importMap, installFileDrop } from "./file-input";
import { ImportJobs } from "./jobs";
import { loadImportBundle } from "./bundle-loader";
import { installImportQueueGlobals, type ImportQueueGlobals } from "./window-api";

export type { ImportJobOutcome } from "./jobs";
export { ImportJobs } from "./jobs";

/** The page globals the imports read: the bundle and the library's hooks (each optional). */
interface ImportPageGlobals extends ImportQueueGlobals {
  OpalwrightImport?: unknown;
  __opalWrightHoldLibraryScan?: () => void;
  __opalWrightReleaseLibraryScan?: () => void;
  __opalWrightFlushLibrary?: () => Promise<unknown>;
  __opalWrightNoteSessionMap?: (id: string) => void;
  __opalWrightRefreshMapView?: () => void;
}

/** The editor functions the imports need that other modules own. */
export interface ImportEditorParts {
  store: () => StoreRecord;
  currentMap: () => MapRecord | undefined;
  showToast: (message: string) => void;
  /** Shows a failure in a toast that stays long enough to read. */
  showFailure: (message: string) => void;
  saveNow: () => unknown;
  flushActiveDocument: (requireSave: boolean) => boolean;
  openMap: (id: string, options?: { persist?: boolean }) => void;
  focusLibraryMap: (id: string) => void;
  arrange: (scopeId: string | null) => unknown;
}

/** What `installImports` hands back to the editor (menus, the dispatcher, the self-test). */
export interface PageImports {
  jobs: ImportJobs;
  importBytes: (name: string, bytes: Uint8Array | ArrayLike<number>) => Promise<void>;
  adoptImportedMap: (map: MapRecord, sourceName: string) => MapRecord | null;
  importMap: () => void;
  exportMap: (kind: ExportKind) => void;
  /** Removes the window drop handler. */
  uninstall: () => void;
}

/** The library hooks as the chrome script has defined them right now. */
function libraryHooks(win: ImportPageGlobals): LibraryHooks {
  return {
    holdLibraryScan: typeof win.__opalWrightHoldLibraryScan === "function" ? () => win.__opalWrightHoldLibraryScan!() : undefined,
    releaseLibraryScan: typeof win.__opalWrightReleaseLibraryScan === "function" ? () => win.__opalWrightReleaseLibraryScan!() : undefined,
    flushLibrary: typeof win.__opalWrightFlushLibrary === "function" ? () => win.__opalWrightFlushLibrary!() : undefined,
    noteSessionMap: typeof win.__opalWrightNoteSessionMap === "function" ? (id) => win.__opalWrightNoteSessionMap!(id) : undefined,
  };
}

/** Tells the user where each download the host finished went, or why it failed. */
function listenForDownloads(win: Window, parts: ImportEditorParts): void {
  const host = win.__opalWrightHost;
  if (!host) return;
  const report = (event: string, show: (report: DownloadReport) => void): void => {
    host.listen<DownloadReport>(event, ({ payload }) => show(payload ?? {})).catch((error) => console.error(`Could not listen for ${event}`, error));
  };
  report("download-finished", (r) => parts.showToast(downloadFinishedText(r)));
  report("download-failed", (r) => parts.showFailure(downloadFailedText(r)));
}

/**
 * Creates the import queue, publishes its window functions on `win`, wires
 * the window's file drop, and returns the entry points for the editor.
 */
export function installImports(parts: ImportEditorParts, win: Window & ImportPageGlobals = window): PageImports {
  const bundle = (): ImportBundle | undefined =>
    win.OpalwrightImport && typeof win.OpalwrightImport === "object" ? (win.OpalwrightImport as ImportBundle) : undefined;
  const env: ImportEnvironment = {
    store: parts.store,
    bundle,
    // A page that carries the bundle's own script has it already.
    bundleLoaded: () => (bundle() ? Promise.resolve() : loadImportBundle(win.document)),
    library: () => libraryHooks(win),
    showToast: parts.showToast,
    showFailure: parts.showFailure,
    saveNow: parts.saveNow,
    flushActiveDocument: parts.flushActiveDocument,
    openMap: parts.openMap,
    focusLibraryMap: parts.focusLibraryMap,
    refreshMapView: () => win.__opalWrightRefreshMapView?.(),
    arrange: parts.arrange,
    normalizeMapData: (map, id) => normalizeMapData(map, id),
    uid,
    now,
    colors: () => COLORS.map((c) => c.hex),
    logError: (message, error) => console.error(message, error),
  };
  const jobs = new ImportJobs(env);
  installImportQueueGlobals(win, jobs);

  const importBytes = (name: string, bytes: Uint8Array | ArrayLike<number>): Promise<void> => jobs.importBytes(name, bytes);
  const inputEnv = {
    document: win.document,
    importBytes,
    showFailure: parts.showFailure,
  };
  const exportEnv: ExportEnvironment = {
    currentMap: parts.currentMap,
    childrenOf,
    showToast: parts.showToast,
    hostReportsDownloads: () => !!win.__opalWrightHost,
    document: win.document,
    createObjectURL: (blob) => URL.createObjectURL(blob),
    revokeObjectURL: (url) => URL.revokeObjectURL(url),
  };
  const uninstall = installFileDrop(win, inputEnv);
  listenForDownloads(win, parts);

  return {
    jobs,
    importBytes,
    adoptImportedMap: (map, sourceName) => adoptImportedMap(env, map, sourceName),
    importMap: () => importMap(inputEnv),
    exportMap: (kind) => exportMap(exportEnv, kind),
    uninstall,
  };
}
