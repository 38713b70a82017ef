/** Selecting a row of the library tree: opening its map or node, or restoring a map from Trash. */
import { panelEditor } from "../panels/editor-calls";
import { state } from "../state";
import { openMap } from "../ui/tabs";
import { focusCanvas, focusLibRow, lib, libRow, renderSidebar } from "./sidebar";
import { restoreTrashedMap } from "./trash";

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
