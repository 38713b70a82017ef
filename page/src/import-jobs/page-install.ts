/**
 * The editor's imports and exports put into the running page: the import
 * queue and its window functions, the window drop handler, and the entry
 * points the settings menu and the command dispatcher call.
 */
import type { MapRecord } from "../model/types";
import { flushActiveDocument } from "../ui/document-flush";
import { hooks } from "../ui/hooks";
import { currentMap, state } from "../ui/page-state";
import { openMap } from "../ui/tabs";
import type { ExportKind } from "./export";
import { installImports, type PageImports } from "./index";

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
      saveNow: () => hooks.saveNow(),
      flushActiveDocument: (requireSave) => flushActiveDocument(requireSave),
      openMap: (id, options) => openMap(id, options),
      // The library list is drawn from the store, so re-rendering it brings
      // the map's row in; the sidebar focuses its row when it is installed.
      focusLibraryMap: () => hooks.renderLibrary(),
      arrange: (scopeId) => hooks.arrange(scopeId),
    },
    win,
  );
  return installed;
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
