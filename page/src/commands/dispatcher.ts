/**
 * The page's command dispatcher, `runAppCommand`, and the menu-state
 * publisher, `publishAppMenu`. Both work over a `CommandEnv` that reads the
 * page and carries actions out, so the guard order and every branch are
 * tested with a recording fake; `install.ts` builds the real one.
 */
import { childrenOf, nodeOf } from "../model/tree";
import type { MapRecord, NodeRecord, StoreRecord } from "../model/types";
import { commandGroup, isCloseCommand, isExportCommand, openMapTarget, shapeTarget } from "./ids";
import { buildMenuSnapshot, type MenuFacts, type MenuSnapshot } from "./snapshot";
import { hasOwn } from "../model/basics";

/** The page's answers to a quit or close the host held back. */
export type FinishAction = "quit" | "close-window" | "show-window";

/** The overlays that make the page modal. */
export type ModalOverlay = "paletteOverlay" | "aboutOverlay" | "confirmOverlay" | "quickEntryOverlay" | "findOverlay";
export const MODAL_OVERLAYS: readonly ModalOverlay[] = ["paletteOverlay", "aboutOverlay", "confirmOverlay", "quickEntryOverlay", "findOverlay"];

/** The toast for a close while a question or quick entry waits for an answer. */
export const CLOSE_BLOCKED_TOAST = "Finish or cancel the dialog before closing.";
/** The toast of the save command (the flush before it has saved). */
export const SAVED_TOAST = "Saved locally";

/** What the dispatcher reads from the page and does to it. */
export interface CommandEnv {
  store(): StoreRecord;
  viewMode(): "map" | "outline";
  selected(): string | null;
  selectedIds(): ReadonlySet<string>;
  focusMode(): boolean;
  libraryShown(): boolean;
  inspectorVisible(): boolean;
  /** The lengths of a map's undo and redo lists. */
  historyDepth(mapId: string): { undo: number; redo: number };
  /** Whether an overlay exists and is not hidden. */
  overlayShown(id: ModalOverlay): boolean;
  /** A text field has the focus. */
  typing(): boolean;
  /** Whether the focused field's own editing history can step back (forward). */
  fieldCan(step: "undo" | "redo"): boolean;
  /** The focused field steps its own editing history. */
  fieldStep(step: "undo" | "redo"): void;
  /** A node drag, a pan or a pinch is under way. */
  gestureBusy(): boolean;

  closeMenus(): void;
  hideContextMenu(): void;
  /** Closes the library row menu without giving its row the focus back. */
  closeLibMenu(): void;
  hideAbout(): void;
  paletteIsOpen(): boolean;
  closePalette(): void;
  findIsOpen(): boolean;
  closeFind(): void;
  showToast(message: string): void;

  /** Commits open edits and saves at once; false when a sheet is open or (with `requireSave`) the save failed. */
  flushActiveDocument(requireSave: boolean): boolean;
  /** The store cannot go anywhere now (the library is not in step, unreadable or empty), so a close loses nothing the page could keep. */
  nothingToSave(): boolean;
  saveNow(): void;
  /** Dispatches the life-cycle answer. */
  finish(action: FinishAction): void;
  /** Dispatches the menu snapshot. */
  dispatchState(snapshot: MenuSnapshot): void;

  undo(): void;
  redo(): void;
  newMap(): void;
  openMap(id: string): void;
  closeTab(id: string): void;
  startTabEdit(mapId: string): void;
  importMap(): void;
  exportMap(kind: "json" | "md"): void;
  openFind(): void;
  openPalette(query: string): void;
  openQuickEntry(): void;
  showInspectorSection(mode: "props" | "help", fieldId?: string): void;
  setFocusMode(on: boolean): void;
  toggleLibrary(): void;
  toggleInspector(): void;
  /** Focuses the library's search field and selects its text. */
  focusLibrarySearch(): void;
  setView(mode: "map" | "outline"): void;
  setMapView(view: "classic" | "organic"): void;
  arrange(id: string | null): void;
  addChild(id: string): string | null;
  addSibling(id: string): string | null;
  startEdit(id: string): void;
  deleteSelection(): void;
  deleteNode(id: string): void;
  toggleFold(id: string): void;
  openColorMenu(id: string): void;
  applyShape(shape: string): void;
}

export interface Dispatcher {
  runAppCommand(command: string): void;
  publishAppMenu(): void;
  menuModalOpen(): boolean;
  menuBlocksClose(): boolean;
  canRunMapCommand(): boolean;
  showLibraryForOpen(): void;
  /** The snapshot `publishAppMenu` would send now. */
  snapshot(): MenuSnapshot;
}

function currentMapOf(store: StoreRecord): MapRecord | undefined {
  return hasOwn(store.maps, store.activeMapId) ? store.maps[store.activeMapId] : undefined;
}

export function createDispatcher(env: CommandEnv): Dispatcher {
  const menuModalOpen = () => MODAL_OVERLAYS.some((id) => env.overlayShown(id));
  const menuBlocksClose = () => env.overlayShown("confirmOverlay") || env.overlayShown("quickEntryOverlay");
  const canRunMapCommand = () => !menuModalOpen() && !env.typing() && !env.gestureBusy();

  const facts = (): MenuFacts => {
    const store = env.store();
    const map = currentMapOf(store);
    const typing = env.typing();
    const depth = map ? env.historyDepth(map.id) : { undo: 0, redo: 0 };
    return {
      store,
      viewMode: env.viewMode(),
      selected: env.selected(),
      selectedIds: env.selectedIds(),
      modal: menuModalOpen(),
      typing,
      fieldCanUndo: typing && env.fieldCan("undo"),
      fieldCanRedo: typing && env.fieldCan("redo"),
      mapCommandsAllowed: canRunMapCommand(),
      undoDepth: depth.undo,
      redoDepth: depth.redo,
      focusMode: env.focusMode(),
      libraryShown: env.libraryShown(),
      inspectorVisible: env.inspectorVisible(),
    };
  };

  const snapshot = () => buildMenuSnapshot(facts());
  const publishAppMenu = () => env.dispatchState(snapshot());

  const showLibraryForOpen = () => {
    if (env.focusMode()) env.setFocusMode(false);
    if (!env.libraryShown()) env.toggleLibrary();
    env.focusLibrarySearch();
  };

  /** The document commands, after a successful flush. */
  const runDocument = (command: string): void => {
    const store = env.store();
    const map = currentMapOf(store);
    const target = openMapTarget(command);
    if (target !== null) {
      if (hasOwn(store.maps, target) && !store.trash.includes(target)) env.openMap(target);
      return;
    }
    switch (command) {
      case "new-map":
        env.newMap();
        return;
      case "open-library":
        showLibraryForOpen();
        return;
      case "save":
        env.showToast(SAVED_TOAST);
        return;
      case "rename-map":
        if (map) env.startTabEdit(map.id);
        return;
      case "import":
        env.importMap();
        return;
      case "export-json":
        env.exportMap("json");
        return;
      case "export-md":
        env.exportMap("md");
        return;
      case "close-tab":
        if (store.openTabs.length > 1) {
          env.closeTab(store.activeMapId);
          env.saveNow();
        } else env.finish("close-window");
        return;
      case "close-window":
        env.finish("close-window");
        return;
      case "quit":
        env.finish("quit");
        return;
      case "next-tab":
      case "previous-tab": {
        const tabs = store.openTabs;
        const n = tabs.length;
        if (!n) return;
        const i = tabs.indexOf(store.activeMapId);
        env.openMap(tabs[command === "next-tab" ? (i + 1 + n) % n : (i - 1 + n) % n]);
        return;
      }
      default:
        return;
    }
  };

  /** The map and node commands; nothing for an id that matches none or whose condition fails. */
  const runMapCommand = (command: string, map: MapRecord | undefined, node: NodeRecord | undefined): void => {
    const inMapMode = env.viewMode() !== "outline";
    switch (command) {
      case "view-map":
        env.setView("map");
        return;
      case "view-outline":
        env.setView("outline");
        return;
      case "view-classic":
      case "view-organic":
        if (inMapMode) env.setMapView(command === "view-classic" ? "classic" : "organic");
        return;
      case "library":
        env.toggleLibrary();
        return;
      case "inspector":
        env.toggleInspector();
        return;
      case "focus":
        env.setFocusMode(!env.focusMode());
        return;
      case "arrange-map":
        if (inMapMode) env.arrange(null);
        return;
    }
    if (!map || !node) return;
    const hasParent = !!node.parent && !!nodeOf(map, node.parent);
    const shape = shapeTarget(command);
    if (shape !== null) {
      env.applyShape(shape);
      return;
    }
    switch (command) {
      case "child": {
        const id = env.addChild(node.id);
        if (id) env.startEdit(id);
        return;
      }
      case "sibling": {
        if (!hasParent) return;
        const id = env.addSibling(node.id);
        if (id) env.startEdit(id);
        return;
      }
      case "rename-node":
        env.startEdit(node.id);
        return;
      case "delete-node":
        if (!hasParent) return;
        if (env.selectedIds().size > 1) env.deleteSelection();
        else env.deleteNode(node.id);
        return;
      case "fold":
        if (childrenOf(node.id, map).length > 0) env.toggleFold(node.id);
        return;
      case "note":
        env.showInspectorSection("props", "inspNote");
        return;
      case "color":
        env.openColorMenu(node.id);
        return;
      case "arrange-branch":
        if (hasParent && inMapMode) env.arrange(node.id);
        return;
      default:
        return;
    }
  };

  const runAppCommand = (command: string): void => {
    env.closeMenus();
    env.hideContextMenu();
    env.closeLibMenu();

    const group = commandGroup(command);
    if (group === "history") {
      const step = command as "undo" | "redo";
      // Text edits never mix with map snapshots: a focused field keeps its own history.
      if (env.typing()) env.fieldStep(step);
      else if (canRunMapCommand()) env[step]();
      publishAppMenu();
      return;
    }

    if (isCloseCommand(command)) {
      if (menuBlocksClose()) {
        env.showToast(CLOSE_BLOCKED_TOAST);
        return;
      }
      if (env.paletteIsOpen()) env.closePalette();
      if (env.findIsOpen()) env.closeFind();
      env.hideAbout();
      env.closeMenus();
    }

    if (menuModalOpen()) return;

    if (group === "document") {
      // A refused save drops the command and keeps the window with its
      // changes. When the library cannot take the store at all (not yet in
      // step, unreadable, or holding no map) no save could have helped: the
      // command goes ahead, so a fresh library can be quit and given its first
      // map, except "save", which would claim a save that did not happen.
      if (!env.flushActiveDocument(!isExportCommand(command)) && (command === "save" || !env.nothingToSave())) {
        env.finish("show-window");
        return;
      }
      runDocument(command);
      publishAppMenu();
      return;
    }

    if (group === "overlay") {
      if (command === "find") env.openFind();
      else if (command === "palette") env.openPalette("");
      else if (command === "quick-entry") env.openQuickEntry();
      else {
        env.showInspectorSection("help");
        publishAppMenu();
      }
      return;
    }

    if (!canRunMapCommand()) return;
    const map = currentMapOf(env.store());
    runMapCommand(command, map, map ? nodeOf(map, env.selected()) : undefined);
    publishAppMenu();
  };

  return { runAppCommand, publishAppMenu, menuModalOpen, menuBlocksClose, canRunMapCommand, showLibraryForOpen, snapshot };
}
