/**
 * The library panel as an accessible tree: its state, rendering its
 * sections, the roving focus and expansion. The row markup is built by
 * `rows.ts`; selecting a row is `select.ts`, the tree's keys and pointer
 * actions are `tree-events.ts`, which sit above this module and the row menu.
 */
import { state } from "../state";
import { theme } from "../theme/settings";
import { renderAll } from "../ui/toolbar";
import { patchMarkup } from "../dom-patch";
import { sidebarLists, sidebarMarkup, type SidebarMarkup } from "./rows";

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

export function focusCanvas(): void {
  document.getElementById("canvas")?.focus({ preventScroll: true });
}

const CONTAINERS: ReadonlyArray<keyof SidebarMarkup> = ["searchResults", "recentBlock", "favBlock", "allList", "allCount", "trashList"];

/** Rows are paired by their tree key, so a row added or removed above leaves the rows below untouched. */
const rowKey = (el: Element): string | null => el.getAttribute("data-tkey") || el.id || null;

/**
 * Re-renders the panel. Each container is made equal to its new markup in
 * place: the panel is refreshed after every edit, and only the rows whose
 * texts or states changed are written (rewriting a row under the pointer
 * would also drop a click that began on it before it ends).
 */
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
    if (el) patchMarkup(el, markup[id], rowKey);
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

/** Writing an equal tab index still changes the row's attribute, which the engine counts as a change. */
function setTabIndex(row: HTMLElement, index: number): void {
  if (row.tabIndex !== index) row.tabIndex = index;
}

/** Gives the roving tabindex to the focus key's row (else the first active map row, else the first row). */
export function syncLibRoving(refocus: boolean): void {
  const rows = libRows();
  const roving =
    libRow(lib.focusKey) ?? rows.find((r) => r.classList.contains("active") && !r.dataset.node) ?? rows[0] ?? null;
  for (const r of rows) setTabIndex(r, r === roving ? 0 : -1);
  if (refocus && roving && document.activeElement !== roving) roving.focus({ preventScroll: true });
}

/** Makes `row` the roving row, focuses it and scrolls it into view. */
export function focusLibRow(row: HTMLElement | null): void {
  if (!row) return;
  lib.focusKey = row.dataset.tkey ?? null;
  for (const r of libRows()) setTabIndex(r, r === row ? 0 : -1);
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

/** Re-renders everything and gives the roving focus to the map's row in All maps. */
export function focusLibraryMap(mapId: string): void {
  lib.focusKey = "all:" + mapId;
  renderAll();
  focusLibRow(libRow("all:" + mapId));
}
