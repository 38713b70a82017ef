/** The library tree's keys and pointer actions: they route to the tree, the selection, Trash and the row menu. */
import { closeTopLayer, openLayers, topLayer } from "../panels/layers";
import { openLibMenu } from "./lib-menu";
import { selectLibRow } from "./select";
import { focusCanvas, focusLibRow, lib, libRow, libRows, toggleLibRow } from "./sidebar";
import { askDeleteMap, askDeleteMapForever } from "./trash";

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
