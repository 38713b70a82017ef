/** Binds the library panel's listeners: the tree, its row menu, the search field. */
import { closeLibMenu, onLibMenuClick, onLibMenuKeydown } from "./lib-menu";
import { renderSidebar } from "./sidebar";
import { onLibClick, onLibContextMenu, onLibDoubleClick, onLibFocusIn, onLibKeydown } from "./tree-events";

/** Binds the listeners once (called by the panels' installation). */
export function installLibrarySidebar(): void {
  const tree = document.getElementById("libScroll");
  tree?.addEventListener("click", (e) => onLibClick(e as MouseEvent));
  tree?.addEventListener("dblclick", (e) => onLibDoubleClick(e as MouseEvent));
  tree?.addEventListener("keydown", (e) => onLibKeydown(e as KeyboardEvent));
  tree?.addEventListener("focusin", (e) => onLibFocusIn(e as FocusEvent));
  document.getElementById("lib")?.addEventListener("contextmenu", (e) => onLibContextMenu(e as MouseEvent));
  const menu = document.getElementById("libMenu");
  menu?.addEventListener("click", onLibMenuClick);
  menu?.addEventListener("keydown", (e) => onLibMenuKeydown(e as KeyboardEvent));
  document.getElementById("mapSearch")?.addEventListener("input", () => renderSidebar());
  // A press outside the open row menu closes it (capture phase, before the press acts).
  document.addEventListener(
    "pointerdown",
    (e) => {
      const m = document.getElementById("libMenu");
      if (m && !m.hidden && !m.contains(e.target as Node)) closeLibMenu(false);
    },
    true,
  );
}
