/**
 * The page's layers and modes: the demo reset and its question, the side
 * panels, focus mode, and `closeTopLayer`, by which Escape closes one layer
 * at a time in a fixed order (`LAYER_ORDER`).
 */
import { applyFocusTitle, fitView, trackCanvasCenter } from "../camera/camera";
import { cancelTween } from "../paint/tween";
import { state } from "../state";
import { seedStore } from "../store/seed";
import { hooks } from "../ui/hooks";
import { INSP_DOCK_ABOVE, LIB_DOCK_MIN, renderAll, renderToolbar, syncChromeClasses } from "../ui/toolbar";
import { colorMenuOpen } from "./color-menu";
import { cancelConfirmDialog, confirmOpen, showConfirmDialog } from "./confirm";
import { panelEditor } from "./editor-calls";
import { closeMenus, hideAbout } from "./menus";
import { isShown } from "../dom";

/** The library row menu as the layers see it (the library sidebar plugs itself in). */
export const libraryLayer: { menuOpen: () => boolean; closeMenu: () => void } = {
  menuOpen: () => {
    const m = document.getElementById("libMenu");
    return !!m && !m.hidden;
  },
  closeMenu: () => {
    const m = document.getElementById("libMenu");
    if (m) m.hidden = true;
  },
};

function focusCanvas(): void {
  document.getElementById("canvas")?.focus({ preventScroll: true });
}

/** The reset question, title, text and button. */
export const RESET_QUESTION = {
  title: "Reset demo data?",
  message: "This restores the four sample maps and discards every change stored in this browser. It cannot be undone.",
  confirmLabel: "Reset",
};

/** Asks whether to reset the demo data. */
export function showConfirm(): void {
  showConfirmDialog(RESET_QUESTION.title, RESET_QUESTION.message, RESET_QUESTION.confirmLabel, resetDemo);
}

/**
 * Puts the demo maps in place of the whole store, with the active map's root
 * selected and the map shown without the outline; cameras and every undo
 * history are forgotten. Nothing is rendered or saved.
 */
export function installDemoStore(): void {
  state.store = seedStore();
  const map = state.store.maps[state.store.activeMapId];
  state.selected = map ? map.rootId : null;
  state.selectedIds = new Set(state.selected ? [state.selected] : []);
  state.viewMode = "map";
  document.getElementById("canvas")?.classList.remove("outline-on");
  state.viewports.clear();
  panelEditor.clearHistory();
}

/** Replaces the whole store with the demo maps, forgetting cameras and every undo history; saved at once. */
export function resetDemo(): void {
  cancelTween();
  const hadMap = !!state.store.maps[state.store.activeMapId];
  // An open rename belongs to a map that is about to vanish: drop it without applying it.
  if (state.editing) panelEditor.cancelEdit();
  state.editing = null;
  hooks.removeEditors();
  installDemoStore();
  state.focusMode = false;
  state.revealNext = true;
  const confirm = document.getElementById("confirmOverlay");
  if (confirm) confirm.hidden = true;
  syncChromeClasses();
  renderAll();
  requestAnimationFrame(() => fitView());
  hooks.saveNow();
  hooks.showToast("Demo data restored");
  if (hadMap) focusCanvas();
}

/** Shows or hides the inspector: docked above 1280 px, else floating over the canvas. */
export function toggleInspector(): void {
  const w = window.innerWidth;
  if (w > INSP_DOCK_ABOVE) state.inspHidden = !state.inspHidden;
  else {
    state.inspOverlayOpen = !state.inspOverlayOpen;
    if (state.inspOverlayOpen && w < LIB_DOCK_MIN) state.libOverlayOpen = false;
  }
  afterPanels();
}

/** Shows or hides the library: docked from 900 px, else floating over the canvas. */
export function toggleLibrary(): void {
  if (window.innerWidth >= LIB_DOCK_MIN) state.libHidden = !state.libHidden;
  else {
    state.libOverlayOpen = !state.libOverlayOpen;
    if (state.libOverlayOpen) state.inspOverlayOpen = false;
  }
  afterPanels();
}

function afterPanels(): void {
  syncChromeClasses();
  trackCanvasCenter();
  renderToolbar();
}

/** Turns focus mode on or off (never saved). */
export function setFocusMode(on: boolean): void {
  state.focusMode = !!on;
  closeMenus();
  if (state.focusMode) {
    if (panelEditor.paletteOpen()) panelEditor.closePalette();
    hideAbout();
    const confirm = document.getElementById("confirmOverlay");
    if (confirm) confirm.hidden = true;
    state.pendingConfirmAction = null;
  }
  syncChromeClasses();
  applyFocusTitle();
  if (!state.focusMode) renderToolbar();
  hooks.positionNodeTools();
  focusCanvas();
}

/** The layers Escape closes, first match first. */
export const LAYER_ORDER = [
  "library row menu",
  "confirmation",
  "about",
  "palette",
  "find",
  "menus",
  "rename",
  "focus mode",
  "selection",
] as const;

export type Layer = (typeof LAYER_ORDER)[number];

/** Which layers are open now. */
export function openLayers(): Set<Layer> {
  const open = new Set<Layer>();
  if (libraryLayer.menuOpen()) open.add("library row menu");
  if (confirmOpen()) open.add("confirmation");
  if (isShown("aboutOverlay")) open.add("about");
  if (panelEditor.paletteOpen()) open.add("palette");
  if (panelEditor.findOpen()) open.add("find");
  if (isShown("settingsMenu") || colorMenuOpen()) open.add("menus");
  if (state.editing) open.add("rename");
  if (state.focusMode) open.add("focus mode");
  const map = state.store.maps[state.store.activeMapId];
  if (map && state.selected && map.nodes[state.selected]) open.add("selection");
  return open;
}

/** The first open layer in `LAYER_ORDER`, or null. */
export function topLayer(open: ReadonlySet<Layer>): Layer | null {
  return LAYER_ORDER.find((l) => open.has(l)) ?? null;
}

/** Closes the topmost open layer; whether one was closed. */
export function closeTopLayer(): boolean {
  const layer = topLayer(openLayers());
  switch (layer) {
    case "library row menu":
      libraryLayer.closeMenu();
      return true;
    case "confirmation":
      cancelConfirmDialog();
      return true;
    case "about":
      hideAbout();
      return true;
    case "palette":
      panelEditor.closePalette();
      return true;
    case "find":
      panelEditor.closeFind();
      return true;
    case "menus":
      closeMenus();
      return true;
    case "rename":
      panelEditor.cancelEdit();
      return true;
    case "focus mode":
      setFocusMode(false);
      return true;
    case "selection":
      state.selected = null;
      state.selectedIds = new Set();
      renderAll();
      return true;
    default:
      return false;
  }
}
