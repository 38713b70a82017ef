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
import type { StoreRecord } from "../model/types";
import { liveMapIds } from "./rows";
import { focusLibRow, lib, libRow } from "./sidebar";
import { hasOwn } from "../model/basics";

/** A map's name between curly quotation marks. */
export function quoted(name: string): string {
  return "\u201C" + name + "\u201D";
}

function hasMap(id: string): boolean {
  return hasOwn(state.store.maps, id);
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
 * Moves a map to Trash (`moveToTrash`), then selects the root of a new
 * active map, re-renders, saves at once, says so and focuses its Trash row.
 * Not undoable.
 */
export function deleteMap(id: string): void {
  if (!hasMap(id)) return;
  panelEditor.commitEdit();
  cancelTween();
  const name = state.store.maps[id].name;
  const { activeChanged, freshId } = moveToTrash(state.store, id, Date.now());
  // A map made in this session must survive a library merge that runs before it is first saved.
  if (freshId) noteSessionMap(freshId);
  if (activeChanged) {
    const store = state.store;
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
  hooks.showToast(quoted(name) + " moved to Trash");
  focusLibRow(libRow("trash:" + id));
}

/**
 * The store side of moving map `id` to Trash at time `stamp`: the id goes
 * to the front of `trash` (an earlier entry is dropped), the map is stamped
 * `trashedAt` and leaves the tabs and favourites. With no live map left a
 * fresh "Untitled map" in the trashed map's drawing is added; with no tab
 * left the first live map gets one; when the active map went to Trash (or
 * no longer names a live map) the first tab becomes active.
 */
export function moveToTrash(store: StoreRecord, id: string, stamp: number): { activeChanged: boolean; freshId: string | null } {
  const map = store.maps[id];
  if (!map) return { activeChanged: false, freshId: null };
  store.trash = [id, ...store.trash.filter((t) => t !== id)];
  map.trashedAt = stamp;
  store.openTabs = store.openTabs.filter((t) => t !== id);
  store.favorites = store.favorites.filter((f) => f !== id);
  let freshId: string | null = null;
  if (!liveMapIds(store).length) {
    const fresh = makeFreshMap("Untitled map", [], map.view);
    store.maps[fresh.id] = fresh;
    freshId = fresh.id;
  }
  if (!store.openTabs.length) store.openTabs.push(liveMapIds(store)[0]);
  const active = store.activeMapId;
  if (active === id || !hasMapIn(store, active) || store.trash.includes(active)) {
    store.activeMapId = store.openTabs[0];
    return { activeChanged: true, freshId };
  }
  return { activeChanged: false, freshId };
}

function noteSessionMap(id: string): void {
  const note = (window as { __opalWrightNoteSessionMap?: (id: string) => void }).__opalWrightNoteSessionMap;
  if (typeof note === "function") note(id);
}

function hasMapIn(store: StoreRecord, id: string): boolean {
  return hasOwn(store.maps, id);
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
