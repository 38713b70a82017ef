/**
 * The editor's imports and exports put into the running page: the import
 * queue and its window functions, the window drop handler, the settings
 * menu's import and export entries, the import bundle's load after the
 * first frames, and the entry points the command dispatcher calls.
 */
import { focusLibraryMap } from "../library-sidebar/sidebar";
import { LASTING_TOAST_MS } from "../save/messages";
import type { MapRecord } from "../model/types";
import { providePanelEditor } from "../panels/editor-calls";
import { flushActiveDocument } from "../ui/document-flush";
import { hooks } from "../ui/hooks";
import { currentMap, state } from "../ui/page-state";
import { openMap } from "../ui/tabs";
import type { ExportKind } from "./export";
import { installImports, type PageImports } from "./index";
import { loadImportBundleAfterFirstFrames } from "./bundle-loader";

let installed: PageImports | null = null;

/**
 * Installs the page's imports once (a second call hands back the first
 * installation) over the shared page state, the save path, the tabs and
 * Arrange. Call before boot, so that the queue's window functions exist
 * when the chrome script's library start-up drains the host's queue.
 */
export function installPageImports(win: Window = window): PageImports {
  if (installed) return installed;
  installed = installImports(
    {
      store: () => state.store,
      currentMap: () => currentMap(),
      showToast: (message) => hooks.showToast(message),
      showFailure: (message) => hooks.showToast(message, LASTING_TOAST_MS),
      saveNow: () => hooks.saveNow(),
      flushActiveDocument: (requireSave) => flushActiveDocument(requireSave),
      openMap: (id, options) => openMap(id, options),
      focusLibraryMap: (id) => focusLibraryMap(id),
      arrange: (scopeId) => hooks.arrange(scopeId),
    },
    win,
  );
  const imports = installed;
  loadImportBundleAfterFirstFrames(win);
  // The settings menu's "Import…", "Export JSON" and "Export Markdown" entries.
  providePanelEditor({ importMap: () => imports.importMap(), exportMap: (kind) => imports.exportMap(kind) });
  return imports;
}

/** File > Import: opens the file picker. Does nothing before the imports are installed. */
export function importMap(): void {
  installed?.importMap();
}

/** Downloads the current map as JSON or Markdown. Does nothing before the imports are installed. */
export function exportMap(kind: ExportKind): void {
  installed?.exportMap(kind);
}

/** Adds an already parsed map to the store and opens it; null when refused or before installation. */
export function adoptImportedMap(map: MapRecord, sourceName: string): MapRecord | null {
  return installed ? installed.adoptImportedMap(map, sourceName) : null;
}
