/**
 * The library panel as an accessible tree: rendering its sections, the
 * roving focus, expansion, selection from a row, and the tree's keys and
 * pointer actions. The row markup is built by `rows.ts`.
 */
import { panelEditor } from "../panels/editor-calls";
import { closeTopLayer, openLayers, topLayer } from "../panels/layers";
import { state } from "../state";
import { theme } from "../theme/settings";
import { openMap } from "../ui/tabs";
import { renderAll } from "../ui/toolbar";
import { sidebarLists, sidebarMarkup, type SidebarMarkup } from "./rows";
import { askDeleteMap, askDeleteMapForever, restoreTrashedMap } from "./trash";
import { openLibMenu } from "./lib-menu";

/** The panel's tree state: expanded keys, the roving row's key, the key of the row whose menu is open. */
export const lib: {
  expanded: Set<string>;
  expandedSeeded: boolean;
  focusKey: string | null;
  menuRowKey: string | null;
} = { expanded: new Set(), expandedSeeded: false, focusKey: null, menuRowKey: null };

function scrollEl(): HTMLElement | null {
  return document.getElementById("libScroll");
}

function focusCanvas(): void {
  document.getElementById("canvas")?.focus({ preventScroll: true });
}

const CONTAINERS: ReadonlyArray<keyof SidebarMarkup> = ["searchResults", "recentBlock", "favBlock", "allList", "allCount", "trashList"];

/**
 * The markup last written into each container. Compared with the new markup
 * instead of reading `innerHTML` back, since the browser's serialisation of
 * what was written need not match the text written.
 */
const written = new Map<string, string>();

/** Re-renders the panel; containers whose markup did not change are left alone. */
export function renderSidebar(): void {
  const store = state.store;
  if (!lib.expandedSeeded && store.maps[store.activeMapId]) {
    lib.expanded.add("all:" + store.activeMapId);
    lib.expandedSeeded = true;
  }
  const tree = scrollEl();
  const hadFocus = !!tree && tree.contains(document.activeElement);
  const search = (document.getElementById("mapSearch") as HTMLInputElement | null)?.value ?? "";
  const markup = sidebarMarkup(sidebarLists(store, search), {
    store,
    selected: state.selected,
    expanded: lib.expanded,
    now: Date.now(),
    canvasBg: theme().bg,
  });
  for (const id of CONTAINERS) {
    const el = document.getElementById(id);
    // Rewriting unchanged markup would drop a click that began on a row before it ends.
    if (!el || (written.get(id) === markup[id])) continue;
    written.set(id, markup[id]);
    if (id === "allCount") el.textContent = markup.allCount;
    else el.innerHTML = markup[id];
  }
  syncLibRoving(hadFocus);
}

/** Every row of the tree, in document order. */
export function libRows(): HTMLElement[] {
  return Array.from(scrollEl()?.querySelectorAll<HTMLElement>(".tree-row") ?? []);
}

/** The row with `key`, or null. */
export function libRow(key: string | null): HTMLElement | null {
  if (!key) return null;
  return libRows().find((r) => r.dataset.tkey === key) ?? null;
}

/** Gives the roving tabindex to the focus key's row (else the first active map row, else the first row). */
export function syncLibRoving(refocus: boolean): void {
  const rows = libRows();
  const roving =
    libRow(lib.focusKey) ?? rows.find((r) => r.classList.contains("active") && !r.dataset.node) ?? rows[0] ?? null;
  for (const r of rows) r.tabIndex = r === roving ? 0 : -1;
  if (refocus && roving && document.activeElement !== roving) roving.focus({ preventScroll: true });
}

/** Makes `row` the roving row, focuses it and scrolls it into view. */
export function focusLibRow(row: HTMLElement | null): void {
  if (!row) return;
  lib.focusKey = row.dataset.tkey ?? null;
  for (const r of libRows()) r.tabIndex = r === row ? 0 : -1;
  row.focus({ preventScroll: true });
  row.scrollIntoView({ block: "nearest", inline: "nearest" });
}

/** Expands or collapses an expandable row (`open` undefined flips it); whether it changed. */
export function toggleLibRow(row: HTMLElement, open?: boolean): boolean {
  const state0 = row.getAttribute("aria-expanded");
  if (state0 === null) return false;
  const isOpen = state0 === "true";
  const want = open === undefined ? !isOpen : open;
  if (want === isOpen) return false;
  const key = row.dataset.tkey as string;
  if (want) lib.expanded.add(key);
  else lib.expanded.delete(key);
  lib.focusKey = key;
  renderSidebar();
  focusLibRow(libRow(key));
  return true;
}

/** Opens or selects what a row stands for; `leaveTree` then moves the focus to the canvas. */
export function selectLibRow(row: HTMLElement, leaveTree: boolean): void {
  const key = row.dataset.tkey as string;
  lib.focusKey = key;
  const mapId = row.dataset.map as string;
  if (row.dataset.trash === "1") {
    if (leaveTree) restoreTrashedMap(mapId);
    else focusLibRow(row);
    return;
  }
  const map = state.store.maps[mapId];
  if (!map) return;
  if (state.store.activeMapId !== mapId) openMap(mapId);
  const target = row.dataset.node ?? map.rootId;
  panelEditor.selectNode(target, { reveal: true });
  renderSidebar();
  if (leaveTree) focusCanvas();
  else focusLibRow(libRow(key));
}

/** Opens the row menu from the keyboard: 24 px right of the row's left edge, 2 px above its bottom. */
function openMenuAtRow(row: HTMLElement): void {
  const r = row.getBoundingClientRect();
  openLibMenu(row, r.left + 24, r.bottom - 2);
}

/** The tree's keys; handled keys stop here. */
export function onLibKeydown(e: KeyboardEvent): void {
  if (e.metaKey || e.ctrlKey || e.altKey) return;
  const row = (e.target as Element | null)?.closest?.(".tree-row") as HTMLElement | null;
  if (!row) return;
  const rows = libRows();
  const at = rows.indexOf(row);
  let handled = true;
  switch (e.key) {
    case "ArrowDown":
      if (at < rows.length - 1) focusLibRow(rows[at + 1]);
      break;
    case "ArrowUp":
      if (at > 0) focusLibRow(rows[at - 1]);
      break;
    case "Home":
      focusLibRow(rows[0]);
      break;
    case "End":
      focusLibRow(rows[rows.length - 1]);
      break;
    case "ArrowRight":
      if (row.getAttribute("aria-expanded") === "false") toggleLibRow(row, true);
      else if (row.getAttribute("aria-expanded") === "true") {
        const fresh = libRows();
        const i = fresh.indexOf(libRow(row.dataset.tkey as string) as HTMLElement);
        if (i >= 0 && i < fresh.length - 1) focusLibRow(fresh[i + 1]);
      }
      break;
    case "ArrowLeft":
      if (row.getAttribute("aria-expanded") === "true") toggleLibRow(row, false);
      else if (row.dataset.parent) focusLibRow(libRow(row.dataset.parent));
      break;
    case "Enter":
      selectLibRow(row, true);
      break;
    case " ":
    case "Spacebar":
      selectLibRow(row, false);
      break;
    case "Escape": {
      // A sheet or menu over the page closes first, one layer a press;
      // only then does Escape leave the list for the canvas.
      const top = topLayer(openLayers());
      if (top && top !== "selection" && top !== "focus mode") closeTopLayer();
      else focusCanvas();
      break;
    }
    case "ContextMenu":
      openMenuAtRow(row);
      break;
    case "F10":
      if (e.shiftKey) openMenuAtRow(row);
      else handled = false;
      break;
    case "Delete":
    case "Backspace":
      if (row.dataset.node) handled = false;
      else if (row.dataset.trash === "1") askDeleteMapForever(row.dataset.map as string);
      else askDeleteMap(row.dataset.map as string);
      break;
    default:
      handled = false;
  }
  if (handled) {
    e.preventDefault();
    e.stopPropagation();
  }
}

function rowOf(e: Event): HTMLElement | null {
  return ((e.target as Element | null)?.closest?.(".tree-row") as HTMLElement | null) ?? null;
}

/** A click on a row: the twisty toggles it; elsewhere the row is selected, the focus staying in the tree. */
export function onLibClick(e: MouseEvent): void {
  const row = rowOf(e);
  if (!row) return;
  if ((e.target as Element).closest?.("[data-twisty]") && row.hasAttribute("aria-expanded")) {
    toggleLibRow(row);
    return;
  }
  selectLibRow(row, false);
}

/** A double click opens and leaves the tree, except on an expandable map row or the twisty. */
export function onLibDoubleClick(e: MouseEvent): void {
  const row = rowOf(e);
  if (!row || (e.target as Element).closest?.("[data-twisty]")) return;
  if (!row.dataset.node && row.hasAttribute("aria-expanded")) return;
  selectLibRow(row, true);
}

/** A row that receives the focus becomes the roving row. */
export function onLibFocusIn(e: FocusEvent): void {
  const row = rowOf(e);
  if (!row) return;
  lib.focusKey = row.dataset.tkey ?? null;
  for (const r of libRows()) r.tabIndex = r === row ? 0 : -1;
}

/** The panel's context menu: a row's menu over a row; suppressed elsewhere except over text fields. */
export function onLibContextMenu(e: MouseEvent): void {
  const target = e.target as Element | null;
  const row = rowOf(e);
  if (row) {
    e.preventDefault();
    focusLibRow(row);
    openLibMenu(row, e.clientX, e.clientY);
    return;
  }
  const tag = (target as HTMLElement | null)?.tagName;
  if (tag !== "INPUT" && tag !== "TEXTAREA") e.preventDefault();
}

/** Re-renders everything and gives the roving focus to the map's row in All maps. */
export function focusLibraryMap(mapId: string): void {
  lib.focusKey = "all:" + mapId;
  renderAll();
  focusLibRow(libRow("all:" + mapId));
}
