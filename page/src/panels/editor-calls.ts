/**
 * The editing functions the panels call (node toolbar, context menu, colour
 * menu, library row menu, demo reset). The panels reach them only through
 * `panelEditor`, so the page's editor assembly can plug in its own with
 * `providePanelEditor`. Until it does, they run the editing actions over an
 * editor built here from the page's shared state: the same undo tables
 * (`state.undoStacks`, `state.redoStacks`), the same save path and
 * messages (`hooks`), and the page's painting and camera.
 */
import { getView, panToNode } from "../camera/camera";
import * as actions from "../editing/actions";
import type { ConfirmRequest, Editor, EditorHost, EditorState } from "../editing/context";
import type { SceneLike } from "../editing/geometry";
import { RenameEditor } from "../editing/rename";
import { selectNode as selectEditorNode } from "../editing/selection";
import { UndoHistory } from "../editing/undo";
import { ensurePlaced, settle } from "../layout/placement";
import { makeNode } from "../model/records";
import { layoutEnv } from "../paint/layout-api";
import { placementRequests, renderMap } from "../paint/render";
import { currentCentres, finishTween, tweenFrom } from "../paint/tween";
import { FONT_STACK, state } from "../state";
import { hooks } from "../ui/hooks";
import { exportMap, type ExportKind } from "../import-jobs/export";
import { FALLBACK_ACCEPT, importMap } from "../import-jobs/file-input";
import { childrenOf } from "../model/tree";
import { renderAll } from "../ui/toolbar";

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
  /** Deletes a node, asking first. */
  deleteNode(id: string): void;
  /** Selects a node of the active map; with `reveal`, opens its folded ancestors and brings it into sight. */
  selectNode(id: string | null, options?: { reveal?: boolean }): void;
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

/** Where the default editor shows its questions; the confirmation sheet sets it. */
export const confirmSink: { show: (request: ConfirmRequest) => void; closeColorMenu: () => void } = {
  show: () => {},
  closeColorMenu: () => {},
};

let built: { ed: Editor; rename: RenameEditor } | null = null;

function focusCanvas(): void {
  document.getElementById("canvas")?.focus({ preventScroll: true });
}

/** The editor over the page's state, built on first use. */
function pageEditor(): { ed: Editor; rename: RenameEditor } {
  if (built) return built;
  const outlineRows = (): string[] =>
    Array.from(document.querySelectorAll<HTMLElement>("#outline .ol-row[data-id]")).map((r) => r.dataset.id as string);
  const host: EditorHost = {
    finishAnimation: () => void finishTween(),
    currentCentres: () => currentCentres(),
    scene: () => state.scene as unknown as SceneLike | null,
    ensurePlaced: (map, view) => ensurePlaced(map, view, { env: layoutEnv(), requests: placementRequests }),
    settle: (map, view, seeds, opts) => settle(map, view, seeds, opts ?? {}, layoutEnv()),
    placeNear: (newId, nearId) => void placementRequests.set(newId, { near: nearId }),
    revealOnce: (id) => void state.revealOnce.add(id),
    renderAll: () => renderAll(),
    renderMap: () => renderMap(),
    renderSelection: () => renderAll(),
    tweenFrom: (centres, ms) => void tweenFrom(centres, ms),
    panToNode: (id) => panToNode(id),
    showConfirmDialog: (request) => confirmSink.show(request),
    closeColorMenu: () => confirmSink.closeColorMenu(),
    setActiveDescendant: (id) => {
      const canvas = document.getElementById("canvas");
      // The painted node groups carry no element ids, so only clearing is meaningful here.
      if (!id) canvas?.removeAttribute("aria-activedescendant");
    },
    outlineRows: () => (state.viewMode === "outline" ? outlineRows() : []),
    scrollRowIntoView: (id) =>
      document.querySelector(`#outline .ol-row[data-id="${CSS.escape(id)}"]`)?.scrollIntoView({ block: "nearest", inline: "nearest" }),
    commitEdit: () => built?.rename.commitEdit(),
  };
  const ed: Editor = {
    state: state as unknown as EditorState,
    host,
    history: new UndoHistory(state.undoStacks as Map<string, string[]>, state.redoStacks as Map<string, string[]>),
    save: { saveSoon: () => hooks.saveSoon(), saveNow: () => hooks.saveNow() },
    messages: { showToast: (m) => hooks.showToast(m), announce: (m) => hooks.announce(m) },
    makeNode,
    now: () => Date.now(),
  };
  const rename = new RenameEditor(ed, {
    document,
    canvas: () => document.getElementById("canvas"),
    outlineRow: (id) => document.querySelector<HTMLElement>(`#outline .ol-row[data-id="${CSS.escape(id)}"]`),
    camera: () => getView(),
    focusCanvas,
    fontFamily: () => FONT_STACK,
  });
  built = { ed, rename };
  return built;
}

const defaults: PanelEditor = {
  startEdit: (id) => pageEditor().rename.startEdit(id),
  commitEdit: () => {
    if (state.editing) pageEditor().rename.commitEdit();
  },
  cancelEdit: () => {
    if (state.editing) pageEditor().rename.cancelEdit();
  },
  addChild: (id) => actions.addChild(pageEditor().ed, id),
  addSibling: (id) => actions.addSibling(pageEditor().ed, id, false),
  toggleFold: (id) => actions.toggleFold(pageEditor().ed, id),
  applyColor: (id, color) => actions.applyColor(pageEditor().ed, id, color),
  deleteNode: (id) => actions.deleteNode(pageEditor().ed, id, false),
  selectNode: (id, options) => selectEditorNode(pageEditor().ed, id, options),
  clearHistory: () => {
    state.undoStacks.clear();
    state.redoStacks.clear();
  },
  paletteOpen: () => overlayShown("paletteOverlay"),
  closePalette: () => {
    window.__mm?.closePalette();
    setOverlay("paletteOverlay", false);
  },
  findOpen: () => overlayShown("findOverlay"),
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
      accept: () => (window as { OpalwrightImport?: { IMPORT_ACCEPT?: string } }).OpalwrightImport?.IMPORT_ACCEPT || FALLBACK_ACCEPT,
      importBytes: async (name, bytes) => {
        // The import queue publishes this once the page's imports are installed.
        const enqueue = window.__opalWrightImportPathAsync;
        if (typeof enqueue === "function") await enqueue(name, bytes);
        else hooks.showToast("Import is not available");
      },
      showToast: (m) => hooks.showToast(m),
    }),
  exportMap: (kind) =>
    exportMap(
      {
        currentMap: () => state.store.maps[state.store.activeMapId],
        childrenOf,
        showToast: (m) => hooks.showToast(m),
        document,
        createObjectURL: (blob) => URL.createObjectURL(blob),
        revokeObjectURL: (url) => URL.revokeObjectURL(url),
      },
      kind,
    ),
};

function overlayShown(id: string): boolean {
  const el = document.getElementById(id);
  return !!el && !el.hidden;
}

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
