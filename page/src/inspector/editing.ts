/**
 * The inspector's editing cycle: one undo step per visit of its fields.
 * Focus entering the body takes a snapshot of the map; the first input in
 * the title or note field records it; leaving a field records it only when
 * the map changed meanwhile, and forgets it in any case. The snapshot names
 * its map, so a visit never records one map's state into another's history.
 */
import { serializeMap, type UndoSnapshot } from "../editing/undo";
import { nodeOf } from "../model/tree";
import type { MapRecord } from "../model/types";
import { renderOutline } from "../outline/outline";
import { renderMap } from "../paint/render";
import { hooks } from "../ui/hooks";
import { currentMap, state } from "../ui/page-state";
import { renderTabs } from "../ui/tab-strip";
import { refreshAfterMap, renderToolbar } from "../ui/toolbar";
import { cutTitle, mapNameFor, titleCounter } from "./texts";
import { noteNodeWrite } from "../model/node-writes";
import { hasOwn } from "../model/basics";

/** The pending snapshot of a visit: the map it was taken of and its text. */
export interface PendingSnapshot {
  mapId: string;
  snapshot: UndoSnapshot;
}

/** Ids of the two fields whose visits are undo steps. */
export const TITLE_FIELD = "inspTitle";
export const NOTE_FIELD = "inspNote";

/**
 * While the body is rebuilt, focus moves that the rebuild itself causes are
 * not visits: a blur of a removed field records nothing, and giving the
 * rebuilt field its focus back takes no fresh snapshot.
 */
export const rebuild = { active: false };

function pending(): PendingSnapshot | null {
  const value = state.inspUndoSnapshot as PendingSnapshot | null;
  return value && typeof value === "object" && typeof value.mapId === "string" && typeof value.snapshot === "string" ? value : null;
}

/** Focus entered the body: take a fresh snapshot of the active map. */
export function beginInspectorEdit(): void {
  if (rebuild.active) return;
  const map = currentMap();
  state.inspUndoSnapshot = map ? ({ mapId: map.id, snapshot: serializeMap(map) } satisfies PendingSnapshot) : null;
}

/**
 * A field was left (or a command is about to run): a pending snapshot is
 * recorded when its map differs from it now; in any case it is forgotten.
 */
export function commitInspectorSnapshot(): void {
  const visit = pending();
  state.inspUndoSnapshot = null;
  if (!visit) return;
  const map = hasOwn(state.store.maps, visit.mapId) ? state.store.maps[visit.mapId] : undefined;
  if (map && serializeMap(map) !== visit.snapshot) hooks.recordUndo(map, visit.snapshot);
}

/**
 * Before the first change of a visit: the pending snapshot of this map is
 * recorded and forgotten. One taken of another map (the active map changed
 * under the focused field) is dropped, and the map's state now is recorded
 * instead, so the change is still one step of the right history.
 */
function recordBeforeChange(map: MapRecord): void {
  const visit = pending();
  if (!visit) return;
  state.inspUndoSnapshot = null;
  hooks.recordUndo(map, visit.mapId === map.id ? visit.snapshot : serializeMap(map));
}

/** Shows the characters left in the title field and marks its wrapper near the limit. */
export function updateTitleCounter(): void {
  const field = document.getElementById(TITLE_FIELD) as HTMLInputElement | null;
  const count = document.getElementById("titleCount");
  const wrap = document.getElementById("titleWrap");
  if (!field || !count) return;
  const c = titleCounter(field.value.length);
  if (count.textContent !== c.text) count.textContent = c.text;
  wrap?.classList.toggle("warn", c.warn);
}

/** Input in the title or note field: applied to the primary (the root when none) at once. */
export function handleInspectorInput(event: Event): void {
  const field = event.target as HTMLInputElement | HTMLTextAreaElement | null;
  if (!field || (field.id !== TITLE_FIELD && field.id !== NOTE_FIELD)) return;
  const map = currentMap();
  if (!map) return;
  // A primary that names no node of the map gets nothing; no primary means the root.
  const node = state.selected === null ? nodeOf(map, map.rootId) : nodeOf(map, state.selected);
  if (!node) return;
  recordBeforeChange(map);
  const stamp = Date.now();
  if (field.id === TITLE_FIELD) {
    const text = cutTitle(field.value);
    if (text !== field.value) field.value = text;
    node.text = text;
    node.modified = stamp;
    noteNodeWrite(node.id);
    map.modified = stamp;
    if (node.id === map.rootId) map.name = mapNameFor(text);
    updateTitleCounter();
    // The inspector itself is left alone, so the field keeps its focus and caret.
    refreshAfterMap(
      () => renderMap(),
      () => {
        renderToolbar();
        renderTabs();
        hooks.renderLibrary();
        if (state.viewMode === "outline") renderOutline();
      },
    );
  } else {
    node.note = field.value;
    node.modified = stamp;
    noteNodeWrite(node.id);
    map.modified = stamp;
  }
  hooks.saveSoon();
}

/** A field inside the body lost the focus: the visit ends. */
export function onInspectorBlur(event: Event): void {
  if (rebuild.active) return;
  const id = (event.target as Element | null)?.id;
  if (id !== TITLE_FIELD && id !== NOTE_FIELD) return;
  commitInspectorSnapshot();
  hooks.saveSoon();
}
