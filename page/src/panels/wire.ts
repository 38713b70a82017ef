/**
 * `installPanels`: plugs the panels into the page's hooks and binds the
 * listeners of the menus, sheets, node toolbar, context menu and library
 * panel, once, when the page script starts.
 */
import { automation } from "../boot";
import { eventsWired } from "../editing/wiring";
import { isTypingTarget } from "../editing/keyboard";
import { setHotFocus } from "../paint/render";
import { state } from "../state";
import { DARK_QUERY, MORE_CONTRAST_QUERY, THEME_KEY, CONTRAST_KEY } from "../theme/settings";
import { provideHooks } from "../ui/hooks";
import { INSP_DOCK_ABOVE, LIB_DOCK_MIN, renderAll, renderToolbar, syncChromeClasses } from "../ui/toolbar";
import { closeColorMenu, colorMenuOpen, onColorMenuClick, onColorMenuPointerOver, openColorMenu } from "./color-menu";
import { confirmOpen, dismissConfirmDialog, onConfirmKeydown } from "./confirm";
import { contextMenuOpen, hideContextMenu, onContextMenuClick, showContextMenu } from "./context-menu";
import { panelEditor } from "./editor-calls";
import { closeTopLayer, setFocusMode, showConfirm, toggleInspector, toggleLibrary } from "./layers";
import {
  applyContrast,
  applyTheme,
  choices,
  closeMenus,
  hideAbout,
  openSettings,
  readChoices,
  setContrastChoice,
  setThemeChoice,
  showAbout,
  syncThemeMenu,
} from "./menus";
import { hideNodeTools, onToolsClick, onToolsEnter, onToolsLeave, positionNodeTools, setHoverNode } from "./node-tools";
import { installLibrarySidebar } from "../library-sidebar/wire";
import { renderSidebar } from "../library-sidebar/sidebar";
import { restoreTrashedMap } from "../library-sidebar/trash";

let installed = false;

function on(id: string, event: string, handler: (e: Event) => void, options?: AddEventListenerOptions): void {
  document.getElementById(id)?.addEventListener(event, handler, options);
}

function isOutside(target: EventTarget | null, ...ids: string[]): boolean {
  const node = target as Node | null;
  return ids.every((id) => {
    const el = document.getElementById(id);
    return !el || !node || !el.contains(node);
  });
}

/** A press on an overlay's own backdrop (not on its sheet). */
function onBackdrop(id: string, run: () => void): void {
  on(id, "pointerdown", (e) => {
    if (e.target === document.getElementById(id)) run();
  });
}

/** Runs one entry of the settings menu. */
export function runSettingsEntry(entry: string): void {
  closeMenus();
  switch (entry) {
    case "about":
      showAbout();
      break;
    case "reset":
      showConfirm();
      break;
    case "quickentry":
      panelEditor.openQuickEntry();
      break;
    case "find":
      panelEditor.openFind();
      break;
    case "export-json":
      panelEditor.exportMap("json");
      break;
    case "export-md":
      panelEditor.exportMap("md");
      break;
    case "import":
      panelEditor.importMap();
      break;
    default:
      break;
  }
}

/** The node a stage event is over, or null. */
function nodeIdFrom(target: EventTarget | null): string | null {
  const el = target as Element | null;
  const group = el && typeof el.closest === "function" ? el.closest(".node[data-id]") : null;
  const id = group?.getAttribute("data-id") ?? null;
  const map = state.store.maps[state.store.activeMapId];
  return id && map && map.nodes[id] ? id : null;
}

/** Plugs the panels in and binds their listeners; a second call does nothing. */
export function installPanels(): void {
  if (installed) return;
  installed = true;

  provideHooks({
    setHoverNode,
    hideNodeTools,
    positionNodeTools,
    closeMenus,
    setContrastChoice: (choice) => setContrastChoice(choice),
    renderLibrary: renderSidebar,
    restoreTrashedMap,
  });
  automation.setFocusMode = (on) => setFocusMode(on);

  readChoices();
  syncThemeMenu();

  on("bSettings", "click", (e) => {
    e.stopPropagation();
    const menu = document.getElementById("settingsMenu");
    if (menu && !menu.hidden) closeMenus();
    else {
      closeMenus();
      openSettings(e.currentTarget as Element);
    }
  });
  on("settingsMenu", "click", (e) => {
    const el = e.target as Element;
    const theme = el.closest?.("[data-theme-choice]") as HTMLElement | null;
    if (theme) {
      e.stopPropagation();
      setThemeChoice(theme.dataset.themeChoice);
      return;
    }
    const entry = el.closest?.("[data-settings]") as HTMLElement | null;
    if (entry) {
      e.stopPropagation();
      runSettingsEntry(entry.dataset.settings as string);
    }
  });
  on("bColor", "click", (e) => {
    e.stopPropagation();
    if (colorMenuOpen()) closeColorMenu();
    else openColorMenu(e.currentTarget as Element, state.selected);
  });
  on("colorMenu", "click", onColorMenuClick);
  on("colorMenu", "pointerover", onColorMenuPointerOver);
  on("ctxMenu", "click", onContextMenuClick);
  on("bLibToggle", "click", () => toggleLibrary());
  on("bInspector", "click", () => toggleInspector());
  on("bAboutClose", "click", () => hideAbout());
  onBackdrop("aboutOverlay", hideAbout);
  onBackdrop("confirmOverlay", dismissConfirmDialog);

  on("nodeTools", "pointerenter", onToolsEnter);
  on("nodeTools", "pointerleave", onToolsLeave);
  on("nodeTools", "click", onToolsClick);
  on("stage", "pointerover", (e) => {
    const id = nodeIdFrom(e.target);
    if (id) {
      setHoverNode(id);
      setHotFocus(id);
      return;
    }
    setHoverNode(null);
    const branch = (e.target as Element | null)?.closest?.(".branch[data-child]");
    setHotFocus(branch ? branch.getAttribute("data-child") : null);
  });
  on("stage", "pointerout", (e) => {
    const to = (e as PointerEvent).relatedTarget as Node | null;
    if (!to || !document.getElementById("stage")?.contains(to)) setHotFocus(null);
  });
  on("stage", "pointerleave", () => setHoverNode(null));

  // Presses outside the open menus and floating panels close them, each on its own.
  document.addEventListener("pointerdown", (e) => {
    const t = e.target;
    const settings = document.getElementById("settingsMenu");
    if (settings && !settings.hidden && isOutside(t, "settingsMenu", "bSettings")) settings.hidden = true;
    if (colorMenuOpen() && isOutside(t, "colorMenu", "bColor", "nodeTools")) closeColorMenu();
    if (contextMenuOpen() && isOutside(t, "ctxMenu")) hideContextMenu();
    const view = document.getElementById("viewMenu");
    if (view && !view.hidden && isOutside(t, "viewMenu", "bViewMenu")) closeMenus();
    const w = window.innerWidth;
    if (w < LIB_DOCK_MIN && state.libOverlayOpen && isOutside(t, "lib", "bLibToggle")) {
      state.libOverlayOpen = false;
      syncChromeClasses();
    }
    if (w <= INSP_DOCK_ABOVE && state.inspOverlayOpen && isOutside(t, "insp", "bInspector")) {
      state.inspOverlayOpen = false;
      syncChromeClasses();
      renderToolbar();
    }
  });

  // The system's appearance and contrast, and other pages of this origin changing the choices.
  const media = (query: string, run: () => void) => {
    if (typeof matchMedia !== "function") return;
    matchMedia(query).addEventListener?.("change", run);
  };
  media(DARK_QUERY, () => {
    if (choices.theme === "system") applyTheme();
  });
  media(MORE_CONTRAST_QUERY, () => applyContrast());
  window.addEventListener("storage", (e) => {
    if (e.key !== THEME_KEY && e.key !== CONTRAST_KEY) return;
    readChoices();
    if (e.key === THEME_KEY) applyTheme();
    else applyContrast();
  });

  // Until the editor's own wiring runs, the sheet's keys, Escape and the canvas menu are bound here;
  // once it has run it routes them (it asks `onConfirmKeydown` and `closeTopLayer` itself).
  document.addEventListener("keydown", (e) => {
    if (eventsWired()) return;
    if (confirmOpen()) {
      onConfirmKeydown(e);
      return;
    }
    if ((e.key === "Escape" || e.key === "Esc") && !isTypingTarget(e.target) && closeTopLayer()) e.preventDefault();
  });
  on("stage", "contextmenu", (e) => {
    if (eventsWired()) return;
    e.preventDefault();
    const me = e as MouseEvent;
    const id = nodeIdFrom(me.target);
    if (id) {
      state.selected = id;
      if (!state.selectedIds.has(id)) state.selectedIds = new Set([id]);
      renderAll();
    }
    showContextMenu(me.clientX, me.clientY, id);
  });

  installLibrarySidebar();
}
