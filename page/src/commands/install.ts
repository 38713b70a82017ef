/**
 * Puts the command dispatcher into the running page: builds its `CommandEnv`
 * over the page's state and modules, plugs `runAppCommand` into the
 * keyboard and `publishAppMenu` into the hooks the renders call, and
 * registers the menu listeners. Runs once, when the page script starts.
 */
import { deleteSelection, applyShape, redo, undo } from "../editing/actions";
import { editor, nothingToSave, pointer, provideCommandRunner } from "../editing/install";
import { isTypingTarget } from "../editing/keyboard";
import { closeLibMenu } from "../library-sidebar";
import { openColorMenu, hideContextMenu, panelEditor, setFocusMode, toggleInspector, toggleLibrary } from "../panels";
import { hideAbout } from "../panels/menus";
import { setMapView } from "../paint/tween";
import { state } from "../state";
import { closeFind, findIsOpen, openFind, openQuickEntry } from "../find";
import { commitInspectorSnapshot, showInspectorSection } from "../inspector";
import { closePalette, openPalette, paletteIsOpen } from "../palette";
import { flushActiveDocument } from "../ui/document-flush";
import { hooks, provideHooks } from "../ui/hooks";
import { closeTab, newMap, openMap, startTabEdit } from "../ui/tabs";
import { libraryShown, setView, visibleInspector } from "../ui/toolbar";
import { createDispatcher, type CommandEnv, type Dispatcher, type FinishAction } from "./dispatcher";
import { isShown } from "../dom";
import { isUntouched } from "../editing/untouched-fields";

/**
 * The sheets and the inspector the dispatcher opens, from the modules that
 * own them. Each line is the one place its module is plugged in.
 */
const sheets = {
  openPalette: (query: string) => openPalette(query),
  closePalette: () => closePalette(),
  paletteIsOpen: () => paletteIsOpen(),
  openFind: () => openFind(),
  closeFind: () => closeFind(),
  findIsOpen: () => findIsOpen(),
  openQuickEntry: () => openQuickEntry(),
  commitInspectorSnapshot: () => commitInspectorSnapshot(),
  showInspectorSection: (mode: "props" | "help", fieldId?: string) => showInspectorSection(mode, fieldId),
};

/** Whether the focused field's own editing history can take the step (false when the browser cannot tell). */
function fieldCan(step: "undo" | "redo"): boolean {
  if (isUntouched(document.activeElement)) return false;
  try {
    return document.queryCommandEnabled(step);
  } catch {
    // Browsers without the query report no history; the menu item stays greyed out.
    return false;
  }
}

function dispatch(name: string, detail: unknown): void {
  window.dispatchEvent(new CustomEvent(name, { detail }));
}

const env: CommandEnv = {
  store: () => state.store,
  viewMode: () => state.viewMode,
  selected: () => state.selected,
  selectedIds: () => state.selectedIds,
  focusMode: () => state.focusMode,
  libraryShown: () => libraryShown(),
  inspectorVisible: () => visibleInspector(),
  historyDepth: (mapId) => ({ undo: state.undoStacks.get(mapId)?.length ?? 0, redo: state.redoStacks.get(mapId)?.length ?? 0 }),
  overlayShown: isShown,
  typing: () => isTypingTarget(document.activeElement),
  fieldCan,
  fieldStep: (step) => void document.execCommand(step),
  gestureBusy: () => pointer.busy,

  closeMenus: () => hooks.closeMenus(),
  hideContextMenu: () => hideContextMenu(),
  closeLibMenu: () => void closeLibMenu(false),
  hideAbout: () => hideAbout(),
  paletteIsOpen: () => sheets.paletteIsOpen(),
  closePalette: () => sheets.closePalette(),
  findIsOpen: () => sheets.findIsOpen(),
  closeFind: () => sheets.closeFind(),
  showToast: (m) => hooks.showToast(m),

  flushActiveDocument: (requireSave) => flushActiveDocument(requireSave),
  nothingToSave: () => nothingToSave(),
  saveNow: () => void hooks.saveNow(),
  finish: (action: FinishAction) => dispatch("opalwright:app-menu-finish", action),
  dispatchState: (snapshot) => dispatch("opalwright:app-menu-state", snapshot),

  undo: () => undo(editor),
  redo: () => redo(editor),
  newMap: () => newMap(),
  openMap: (id) => openMap(id),
  closeTab: (id) => closeTab(id),
  startTabEdit: (id) => startTabEdit(id),
  importMap: () => panelEditor.importMap(),
  exportMap: (kind) => panelEditor.exportMap(kind),
  openFind: () => sheets.openFind(),
  openPalette: (query) => sheets.openPalette(query),
  openQuickEntry: () => sheets.openQuickEntry(),
  showInspectorSection: (mode, fieldId) => sheets.showInspectorSection(mode, fieldId),
  setFocusMode: (on) => setFocusMode(on),
  toggleLibrary: () => toggleLibrary(),
  toggleInspector: () => toggleInspector(),
  focusLibrarySearch: () => {
    const search = document.getElementById("mapSearch") as HTMLInputElement | null;
    search?.focus({ preventScroll: true });
    search?.select();
  },
  setView: (mode) => setView(mode),
  setMapView: (view) => void setMapView(view),
  arrange: (id) => hooks.arrange(id),
  addChild: (id) => panelEditor.addChild(id),
  addSibling: (id) => panelEditor.addSibling(id),
  startEdit: (id) => panelEditor.startEdit(id),
  deleteSelection: () => deleteSelection(editor, false),
  deleteNode: (id) => panelEditor.deleteNode(id),
  toggleFold: (id) => panelEditor.toggleFold(id),
  openColorMenu: (id) => {
    const anchor = document.getElementById("bColor");
    if (anchor) openColorMenu(anchor, id);
  },
  applyShape: (shape) => applyShape(editor, shape),
};

let installed: Dispatcher | null = null;

/** Installs the dispatcher and its listeners; a second call returns the first one. */
export function installCommands(): Dispatcher {
  if (installed) return installed;
  const dispatcher = createDispatcher(env);
  installed = dispatcher;
  provideCommandRunner((id) => dispatcher.runAppCommand(id));
  provideHooks({ publishAppMenu: () => dispatcher.publishAppMenu(), commitInspectorSnapshot: sheets.commitInspectorSnapshot });

  const publish = () => dispatcher.publishAppMenu();
  window.addEventListener("opalwright:app-menu-request-state", publish);
  window.addEventListener("opalwright:app-menu-command", (e) => {
    const detail = (e as CustomEvent).detail;
    dispatcher.runAppCommand(detail === undefined || detail === null ? "" : String(detail));
  });
  // The focus has moved on only after "focusout": publish once it has settled,
  // unless a "focusin" follows at once (the focus moved to another element),
  // which publishes the settled state itself.
  let settling = 0;
  document.addEventListener("focusin", () => {
    clearTimeout(settling);
    settling = 0;
    publish();
  });
  document.addEventListener("focusout", () => {
    clearTimeout(settling);
    settling = window.setTimeout(() => {
      settling = 0;
      publish();
    }, 0);
  });
  document.addEventListener("input", publish);
  return dispatcher;
}
