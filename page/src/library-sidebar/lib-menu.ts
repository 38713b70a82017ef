/**
 * The library row menu: the actions of one row (a map, a node or a Trash
 * entry), opened from the pointer or the keyboard and run on its row.
 */
import { esc } from "../dom";
import { childrenOf } from "../model/tree";
import { closeMenus } from "../panels/menus";
import { clampMenu, hideContextMenu } from "../panels/context-menu";
import { panelEditor } from "../panels/editor-calls";
import { libraryLayer } from "../panels/layers";
import { state } from "../state";
import { hooks } from "../ui/hooks";
import { openMap } from "../ui/tabs";
import type { StoreRecord } from "../model/types";
import { selectLibRow } from "./select";
import { focusLibRow, lib, libRow, renderSidebar } from "./sidebar";
import { askDeleteMap, askDeleteMapForever, restoreTrashedMap } from "./trash";

/** One menu item: its `data-lib` action and label; "sep" stands for a separator. */
export interface LibMenuItem {
  action: string;
  label: string;
}

/** The menu size used before it can be measured. */
export const LIB_MENU_FALLBACK = { w: 180, h: 120 };

/** The items for a row: a Trash entry, a node of a map, or a map. */
export function libMenuItems(store: StoreRecord, row: { mapId: string; nodeId?: string; trash?: boolean }): LibMenuItem[] {
  const sep = { action: "sep", label: "" };
  if (row.trash) return [{ action: "restore", label: "Restore map" }, sep, { action: "forever", label: "Delete permanently…" }];
  const map = store.maps[row.mapId];
  if (row.nodeId) {
    const node = map?.nodes[row.nodeId];
    const items: LibMenuItem[] = [
      { action: "show", label: "Show on map" },
      { action: "rename", label: "Rename" },
      { action: "child", label: "Add child" },
    ];
    if (map && node && childrenOf(node.id, map).length) items.push({ action: "fold", label: node.folded ? "Unfold on map" : "Fold on map" });
    items.push(sep, { action: "delnode", label: "Delete node…" });
    return items;
  }
  const fav = store.favorites.includes(row.mapId);
  return [
    { action: "open", label: "Open map" },
    { action: "fav", label: fav ? "Remove from Favorites" : "Add to Favorites" },
    sep,
    { action: "delmap", label: "Delete map…" },
  ];
}

function menuEl(): HTMLElement | null {
  return document.getElementById("libMenu");
}

function items(): HTMLElement[] {
  return Array.from(menuEl()?.querySelectorAll<HTMLElement>("[data-lib]") ?? []);
}

/** Opens the menu of `row` at window point (x, y). */
export function openLibMenu(row: HTMLElement, x: number, y: number): void {
  const menu = menuEl();
  if (!menu) return;
  closeMenus();
  hideContextMenu();
  lib.menuRowKey = row.dataset.tkey ?? null;
  const list = libMenuItems(state.store, { mapId: row.dataset.map as string, nodeId: row.dataset.node, trash: row.dataset.trash === "1" });
  menu.innerHTML = list
    .map((it) =>
      it.action === "sep"
        ? '<div class="sep" role="separator"></div>'
        : `<button type="button" role="menuitem" data-lib="${esc(it.action)}">${esc(it.label)}</button>`,
    )
    .join("");
  menu.hidden = false;
  const size = { w: menu.offsetWidth || LIB_MENU_FALLBACK.w, h: menu.offsetHeight || LIB_MENU_FALLBACK.h };
  const at = clampMenu(x, y, size, { w: window.innerWidth, h: window.innerHeight });
  menu.style.left = `${at.left}px`;
  menu.style.top = `${at.top}px`;
  items()[0]?.focus({ preventScroll: true });
}

/** Closes the menu (with `refocus`, the focus goes back to its row); true when it was open. */
export function closeLibMenu(refocus: boolean): boolean {
  const menu = menuEl();
  if (!menu || menu.hidden) return false;
  menu.hidden = true;
  const key = lib.menuRowKey;
  lib.menuRowKey = null;
  if (refocus) focusLibRow(libRow(key));
  return true;
}

/** Runs a menu action on the menu's row. */
export function runLibMenu(action: string): void {
  const key = lib.menuRowKey;
  closeLibMenu(false);
  const row = libRow(key);
  if (!row || !key) return;
  const mapId = row.dataset.map as string;
  switch (action) {
    case "open":
    case "show":
      selectLibRow(row, true);
      return;
    case "restore":
      restoreTrashedMap(mapId);
      return;
    case "forever":
      askDeleteMapForever(mapId);
      return;
    case "delmap":
      askDeleteMap(mapId);
      return;
    case "fav": {
      const favs = state.store.favorites;
      const at = favs.indexOf(mapId);
      if (at >= 0) favs.splice(at, 1);
      else favs.push(mapId);
      renderSidebar();
      hooks.saveSoon();
      focusLibRow(libRow(key));
      return;
    }
  }
  const nodeId = row.dataset.node;
  const map = state.store.maps[mapId];
  if (!nodeId || !map || !map.nodes[nodeId]) return;
  if (state.store.activeMapId !== mapId) openMap(mapId);
  panelEditor.selectNode(nodeId, { reveal: true });
  switch (action) {
    case "rename":
      panelEditor.startEdit(nodeId);
      break;
    case "child": {
      const child = panelEditor.addChild(nodeId);
      if (child) panelEditor.startEdit(child);
      break;
    }
    case "fold":
      panelEditor.toggleFold(nodeId);
      focusLibRow(libRow(key));
      break;
    case "delnode":
      panelEditor.deleteNode(nodeId);
      break;
    default:
      break;
  }
}

/** The menu's keys; handled keys stop here. */
export function onLibMenuKeydown(e: KeyboardEvent): void {
  // A closed menu can still hold the focus for a moment; its keys then
  // belong to the page (Escape closes the next layer).
  if (!libraryLayer.menuOpen()) return;
  const list = items();
  const at = list.indexOf(document.activeElement as HTMLElement);
  let handled = true;
  switch (e.key) {
    case "ArrowDown":
      list[(at + 1 + list.length) % list.length]?.focus({ preventScroll: true });
      break;
    case "ArrowUp":
      list[(at - 1 + list.length) % list.length]?.focus({ preventScroll: true });
      break;
    case "Home":
      list[0]?.focus({ preventScroll: true });
      break;
    case "End":
      list[list.length - 1]?.focus({ preventScroll: true });
      break;
    case "Escape":
    case "Tab":
      closeLibMenu(true);
      break;
    case "Enter":
    case " ":
      if (at >= 0) runLibMenu(list[at].dataset.lib as string);
      break;
    default:
      handled = false;
  }
  if (handled) {
    e.preventDefault();
    e.stopPropagation();
  }
}

/** A click on an item runs it. */
export function onLibMenuClick(e: Event): void {
  const item = (e.target as Element | null)?.closest?.("[data-lib]") as HTMLElement | null;
  if (!item) return;
  e.stopPropagation();
  runLibMenu(item.dataset.lib as string);
}

// Escape's layer order closes this menu first, returning the focus to its row.
libraryLayer.menuOpen = () => {
  const m = menuEl();
  return !!m && !m.hidden;
};
libraryLayer.closeMenu = () => void closeLibMenu(true);
