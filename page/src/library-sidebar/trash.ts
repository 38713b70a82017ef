/**
 * Moving maps to Trash, restoring them and deleting them for good. Every
 * Trash change is saved at once and none is undoable.
 */
import { fitView, forgetCameras } from "../camera/camera";
import { makeFreshMap } from "../model/records";
import { cancelTween } from "../paint/tween";
import { showConfirmDialog } from "../panels/confirm";
import { panelEditor } from "../panels/editor-calls";
import { state } from "../state";
import { hooks } from "../ui/hooks";
import { openMap } from "../ui/tabs";
import { renderAll } from "../ui/toolbar";
import { liveMapIds } from "./rows";
import { focusLibRow, lib, libRow } from "./sidebar";

/** A map's name between curly quotation marks. */
export function quoted(name: string): string {
  return "\u201C" + name + "\u201D";
}

function hasMap(id: string): boolean {
  return Object.prototype.hasOwnProperty.call(state.store.maps, id);
}

/** Asks before moving an existing map that is not in Trash to Trash. */
export function askDeleteMap(id: string): void {
  if (!hasMap(id) || state.store.trash.includes(id)) return;
  showConfirmDialog(
    "Delete " + quoted(state.store.maps[id].name) + "?",
    "The map moves to Trash. You can restore it from there.",
    "Move to Trash",
    () => deleteMap(id),
  );
}

/**
 * Moves a map to Trash: front of the Trash list, stamped, out of the tabs
 * and favourites. A fresh "Untitled map" keeps the library from being
 * empty; a tab is always left open; a trashed active map gives way to the
 * first tab.
 */
export function deleteMap(id: string): void {
  if (!hasMap(id)) return;
  panelEditor.commitEdit();
  cancelTween();
  const store = state.store;
  const map = store.maps[id];
  store.trash = [id, ...store.trash.filter((t) => t !== id)];
  map.trashedAt = Date.now();
  store.openTabs = store.openTabs.filter((t) => t !== id);
  store.favorites = store.favorites.filter((f) => f !== id);
  if (!liveMapIds(store).length) {
    const fresh = makeFreshMap("Untitled map", [], map.view);
    store.maps[fresh.id] = fresh;
  }
  if (!store.openTabs.length) store.openTabs.push(liveMapIds(store)[0]);
  if (store.activeMapId === id || !hasMap(store.activeMapId) || store.trash.includes(store.activeMapId)) {
    store.activeMapId = store.openTabs[0];
    const active = store.maps[store.activeMapId];
    state.selected = active ? active.rootId : null;
    state.selectedIds = new Set(state.selected ? [state.selected] : []);
    forgetCameras(store.activeMapId);
    state.revealNext = true;
    requestAnimationFrame(() => fitView());
  }
  lib.focusKey = "trash:" + id;
  renderAll();
  hooks.saveNow();
  hooks.showToast(quoted(map.name) + " moved to Trash");
  focusLibRow(libRow("trash:" + id));
}

/** Takes a map out of Trash and opens it. */
export function restoreTrashedMap(id: string): void {
  if (!hasMap(id)) return;
  const store = state.store;
  store.trash = store.trash.filter((t) => t !== id);
  delete store.maps[id].trashedAt;
  lib.focusKey = "all:" + id;
  openMap(id);
  hooks.saveNow();
  hooks.showToast(quoted(store.maps[id].name) + " restored");
}

/** Asks before deleting a map in Trash for good. */
export function askDeleteMapForever(id: string): void {
  // Only maps in Trash: a live map is never deleted for good in one step.
  if (!hasMap(id) || !state.store.trash.includes(id)) return;
  showConfirmDialog("Delete " + quoted(state.store.maps[id].name) + " permanently?", "This cannot be undone.", "Delete", () => {
    const store = state.store;
    if (!store.trash.includes(id)) return;
    store.trash = store.trash.filter((t) => t !== id);
    delete store.maps[id];
    forgetCameras(id);
    renderAll();
    hooks.saveNow();
    hooks.showToast("Map deleted");
  });
}
