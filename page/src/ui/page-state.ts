/**
 * The state the drawing, camera, tabs and toolbar read: the page-wide state
 * object, and the few fields only these modules keep (the running tween,
 * the open tab rename, the node ringed by find, the canvas size last seen
 * by the recentring).
 */
import type { Tween } from "../paint/tween-types";

export { state } from "../state";
export { currentMap } from "../queries";
export { $ as byId } from "../dom";

export interface TabEditing {
  mapId: string;
  /** The undo snapshot of the map taken when the rename began. */
  before: unknown;
}

export interface ViewState {
  tween: Tween | null;
  tabEditing: TabEditing | null;
  /** The node ringed by find, or null. */
  findHighlightId: string | null;
  /** The canvas's client size as last seen by the recentring. */
  canvasSize: { w: number; h: number };
}

export const viewState: ViewState = {
  tween: null,
  tabEditing: null,
  findHighlightId: null,
  canvasSize: { w: 0, h: 0 },
};

/** The node id of the open in-place rename, or null (the rename record belongs to the editor). */
export function editingId(editing: unknown): string | null {
  if (!editing || typeof editing !== "object") return null;
  const id = (editing as { id?: unknown }).id;
  return typeof id === "string" ? id : null;
}
