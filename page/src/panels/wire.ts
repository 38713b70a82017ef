/**
 * `installPanels`: plugs the panels into the page's hooks and binds the
 * listeners of the menus, sheets, node toolbar, context menu and library
 * panel, once, when the page script starts.
 */
import { automation } from "../boot";
import { setHotFocus } from "../paint/render";
import { state } from "../state";
import { DARK_QUERY, MORE_CONTRAST_QUERY, THEME_KEY, CONTRAST_KEY } from "../theme/settings";
import { provideHooks } from "../ui/hooks";
import { closeColorMenu, colorMenuOpen, onColorMenuClick, onColorMenuPointerOver, openColorMenu } from "./color-menu";
import { dismissConfirmDialog } from "./confirm";
import { onContextMenuClick } from "./context-menu";
import { panelEditor } from "./editor-calls";
import { setFocusMode, showConfirm, toggleInspector, toggleLibrary } from "./layers";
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

  installLibrarySidebar();
}
