/**
 * What the page's import jobs, adoption and export need from the rest of the
 * editor, passed in as one object so that each module is testable with fakes.
 */
import type { MapRecord, NodeRecord, StoreRecord } from "../model/types";

/** The members of the import bundle (`window.OpalwrightImport`) the page uses; each may be missing. */
export interface ImportBundle {
  importFileDigest?: (bytes: Uint8Array) => Promise<string>;
  decodeBytes?: (bytes: Uint8Array) => string;
  parseImportToMap?: (
    input: { name: string; bytes: Uint8Array },
    ctx: { uid: (prefix: string) => string; now: () => number; colors: string[] },
  ) => MapRecord;
  safeColor?: (value: unknown) => string | null;
}

/** The library's page hooks; each is called only when the library has defined it. */
export interface LibraryHooks {
  holdLibraryScan?: () => void;
  releaseLibraryScan?: () => void;
  flushLibrary?: () => Promise<unknown>;
  noteSessionMap?: (id: string) => void;
}

/** The editor functions an import uses. */
export interface ImportEnvironment {
  /** The live store. */
  store: () => StoreRecord;
  /** The import bundle, or undefined while it is not loaded. */
  bundle: () => ImportBundle | undefined;
  /** Resolves once the import bundle has loaded or failed to (starting its load if it has not begun). */
  bundleLoaded: () => Promise<unknown>;
  /** The library hooks as defined right now. */
  library: () => LibraryHooks;
  /** Shows a page toast. */
  showToast: (message: string) => void;
  /** Shows a failure in a toast that stays long enough to read. */
  showFailure: (message: string) => void;
  /** Saves the store at once. */
  saveNow: () => unknown;
  /** Commits open edits and saves; false when refused because a modal dialog is open. */
  flushActiveDocument: (requireSave: boolean) => boolean;
  /** Activates a map in a tab; `persist` false skips the save. */
  openMap: (id: string, options?: { persist?: boolean }) => void;
  /** Re-renders and focuses the map's row in the library list. */
  focusLibraryMap: (id: string) => void;
  /** Repaints the map view. */
  refreshMapView: () => void;
  /** Arranges the current map (null: the whole map). */
  arrange: (scopeId: string | null) => unknown;
  /** Normalises one map record in place; false when it cannot be used. */
  normalizeMapData: (map: MapRecord, id: string) => boolean;
  uid: (prefix: string) => string;
  now: () => number;
  /** The hex values of the branch palette, in order. */
  colors: () => string[];
  /** Reports a failure nobody is shown (the page console). */
  logError: (message: string, error?: unknown) => void;
}

/** What export needs: the current map, the sibling order, a toast and the document for the download link. */
export interface ExportEnvironment {
  currentMap: () => MapRecord | undefined;
  childrenOf: (id: string, map: MapRecord) => NodeRecord[];
  showToast: (message: string) => void;
  /** Whether the host reports where each download went (then it, not the export, tells the user). */
  hostReportsDownloads: () => boolean;
  document: Document;
  createObjectURL: (blob: Blob) => string;
  revokeObjectURL: (url: string) => void;
}

/** The message of a thrown value: an Error's message, a plain string as is, else "". */
export function errorMessage(error: unknown): string {
  if (typeof error === "string") return error;
  if (error && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return "";
}
