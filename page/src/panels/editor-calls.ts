/**
 * The editing functions the panels call (node toolbar, context menu, colour
 * menu, library row menu, demo reset), and the sheets they open that other
 * modules own (palette, find, quick entry, import, export). The panels reach
 * them only through `panelEditor`; the page's editor plugs its functions in
 * with `providePanelEditor` before boot. The editing members have no
 * stand-in: called before the editor is installed they throw, naming the
 * action. The sheet members start with the plain effect on the page's own
 * markup and the page's import and export modules.
 */
import { exportMap, type ExportKind } from "../import-jobs/export";
import { importMap } from "../import-jobs/file-input";
import { childrenOf } from "../model/tree";
import { LASTING_TOAST_MS } from "../save/messages";
import { state } from "../state";
import { hooks } from "../ui/hooks";
import { isShown } from "../dom";

/** The editing functions the panels use. */
export interface PanelEditor {
  /** Opens the in-place rename editor on a node of the active map. */
  startEdit(id: string): void;
  /** Commits an open rename. */
  commitEdit(): void;
  /** Drops an open rename without applying it. */
  cancelEdit(): void;
  /** Adds a child "New idea" under `id`; the new id, or null. */
  addChild(id: string): string | null;
  /** Adds a sibling behind `id`; the new id, or null. */
  addSibling(id: string): string | null;
  /** Folds or unfolds a node. */
  toggleFold(id: string): void;
  /** Applies a palette value, or "inherit", to a node (or the highlighted set it is in). */
  applyColor(id: string, color: string): void;
  /** Gives the primary (the root when none), or the highlighted set it is in, a shape; "" or an unknown id means the default. */
  applyShape(shape: string): void;
  /** Deletes a node, asking first. */
  deleteNode(id: string): void;
  /** Selects a node of the active map; with `reveal`, opens its folded ancestors and brings it into sight. */
  selectNode(id: string | null, options?: { reveal?: boolean }): void;
  /**
   * Opens the folded ancestors of a node of the active map, as no undo step and so that no
   * undo or redo of another step folds them again; whether any was folded.
   */
  revealAncestors(id: string): boolean;
  /** Empties every undo and redo history. */
  clearHistory(): void;
  /** Whether the command palette is open, and closing it. */
  paletteOpen(): boolean;
  closePalette(): void;
  /** Whether the find sheet is open, closing and opening it. */
  findOpen(): boolean;
  closeFind(): void;
  openFind(): void;
  /** Opens quick entry. */
  openQuickEntry(): void;
  /** Opens the file picker to import a map. */
  importMap(): void;
  /** Exports the active map as JSON or Markdown. */
  exportMap(kind: ExportKind): void;
}

function notInstalled(name: string): never {
  throw new Error(`The page's editor is not installed: ${name} cannot run`);
}

const defaults: PanelEditor = {
  startEdit: () => notInstalled("rename"),
  commitEdit: () => notInstalled("commit rename"),
  cancelEdit: () => notInstalled("cancel rename"),
  addChild: () => notInstalled("add child"),
  addSibling: () => notInstalled("add sibling"),
  toggleFold: () => notInstalled("fold"),
  applyColor: () => notInstalled("colour"),
  applyShape: () => notInstalled("shape"),
  deleteNode: () => notInstalled("delete"),
  selectNode: () => notInstalled("select"),
  revealAncestors: () => notInstalled("reveal"),
  clearHistory: () => notInstalled("clear history"),
  paletteOpen: () => isShown("paletteOverlay"),
  closePalette: () => {
    window.__mm?.closePalette();
    setOverlay("paletteOverlay", false);
  },
  findOpen: () => isShown("findOverlay"),
  closeFind: () => setOverlay("findOverlay", false),
  openFind: () => {
    setOverlay("findOverlay", true);
    document.getElementById("findInput")?.focus({ preventScroll: true });
  },
  openQuickEntry: () => {
    setOverlay("quickEntryOverlay", true);
    document.getElementById("quickEntryText")?.focus({ preventScroll: true });
  },
  importMap: () =>
    importMap({
      document,
      importBytes: async (name, bytes) => {
        // The import queue publishes this once the page's imports are installed.
        const enqueue = window.__opalWrightImportPathAsync;
        if (typeof enqueue === "function") await enqueue(name, bytes);
        else hooks.showToast("Import is not available");
      },
      showFailure: (m) => hooks.showToast(m, LASTING_TOAST_MS),
    }),
  exportMap: (kind) =>
    exportMap(
      {
        currentMap: () => state.store.maps[state.store.activeMapId],
        childrenOf,
        showToast: (m) => hooks.showToast(m),
        // Only the installed imports listen for the host's download reports.
        hostReportsDownloads: () => false,
        document,
        createObjectURL: (blob) => URL.createObjectURL(blob),
        revokeObjectURL: (url) => URL.revokeObjectURL(url),
      },
      kind,
    ),
};

function setOverlay(id: string, shown: boolean): void {
  const el = document.getElementById(id);
  if (el) el.hidden = !shown;
}

/** The functions in use; read a member at call time. */
export const panelEditor: PanelEditor = { ...defaults };

/** Plug in the editor assembly's own functions. */
export function providePanelEditor(partial: Partial<PanelEditor>): void {
  Object.assign(panelEditor, partial);
}
