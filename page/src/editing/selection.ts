/** The selection of the active map (primary node and highlighted set) and the arrow-key walks. */
import type { MapRecord } from "../model/types";
import { currentMap, nodeIn, type Editor, type EditorState } from "./context";
import { spatialTarget, type Direction } from "./spatial";
import { childList } from "./structure";
import { noteNodeWrite } from "../model/node-writes";

/**
 * The highlighted set becomes exactly `ids`; the primary becomes `primary`,
 * else the set's last id in insertion order, else null. Paints nothing.
 */
export function setSelection(state: EditorState, ids: Iterable<string> | null | undefined, primary?: string | null): void {
  state.selectedIds = new Set(ids ?? []);
  if (primary !== undefined && primary !== null) {
    state.selected = primary;
    return;
  }
  let last: string | null = null;
  for (const id of state.selectedIds) last = id;
  state.selected = last;
}

/**
 * Makes `id` the primary; the highlighted set stays when it holds the node,
 * otherwise it becomes the node alone (a rename start, a right-click).
 */
export function focusKeepingSet(state: EditorState, id: string): void {
  if (!state.selectedIds.has(id)) state.selectedIds = new Set([id]);
  state.selected = id;
}

/**
 * Clears `folded` on every folded ancestor of the node, walking up until the
 * root or a missing parent (bounded against parent cycles); the ids it
 * unfolded, nearest first. No undo step, no `modified` stamp.
 */
function unfoldAncestors(map: MapRecord | undefined, id: string): string[] {
  let node = nodeIn(map, id);
  const unfolded: string[] = [];
  const seen = new Set<string>();
  while (node && !seen.has(node.id)) {
    seen.add(node.id);
    const parent = nodeIn(map, node.parent);
    if (!parent) break;
    if (parent.folded) {
      parent.folded = false;
      noteNodeWrite(parent.id);
      unfolded.push(parent.id);
    }
    node = parent;
  }
  return unfolded;
}

/**
 * Opens the folded ancestors of a node of the active map to bring it into
 * view. That is no undo step of its own, and the history keeps them open in
 * the snapshots from before, so that no undo or redo of another step folds
 * them again behind the user's back. Whether any was folded.
 */
export function revealAncestors(ed: Editor, id: string): boolean {
  const map = currentMap(ed);
  const unfolded = unfoldAncestors(map, id);
  if (!map || !unfolded.length) return false;
  ed.history.keepUnfolded(map, unfolded);
  return true;
}

/**
 * Selects a node of the active map and refreshes the chrome; with `reveal`
 * its folded ancestors open (saved after 250 ms, `revealAncestors`) and it is
 * brought into sight. An id naming no node clears the selection.
 */
export function selectNode(ed: Editor, id: string | null | undefined, options: { reveal?: boolean } = {}): void {
  const { state, host } = ed;
  if (state.editing) host.commitEdit();
  const map = currentMap(ed);
  if (!id || !nodeIn(map, id)) {
    setSelection(state, null);
    host.setActiveDescendant("");
    host.renderSelection({ outline: true });
    return;
  }
  setSelection(state, [id], id);
  let unfolded = false;
  if (options.reveal) {
    unfolded = revealAncestors(ed, id);
    if (unfolded) ed.save.saveSoon();
  }
  host.setActiveDescendant(state.selected ?? "");
  const node = nodeIn(map, state.selected);
  if (node) ed.messages.announce("Selected " + node.text);
  host.renderSelection({ outline: unfolded });
  if (options.reveal) host.panToNode(id);
}

/** The fold toggle, handed in so the walk and the actions module do not import each other. */
export type FoldToggle = (ed: Editor, id: string) => void;

/** The arrow keys on the map: the nearest node in the direction, else the parent or first child. */
export function moveSpatial(ed: Editor, direction: Direction, toggleFold: FoldToggle): void {
  const { state } = ed;
  if (state.viewMode === "outline") {
    moveOutline(ed, direction, toggleFold);
    return;
  }
  const map = currentMap(ed);
  const primary = nodeIn(map, state.selected);
  if (!map || !primary) {
    if (map) selectNode(ed, map.rootId);
    return;
  }
  const kids = childList(map, primary.id);
  if (direction === "down" && primary.folded && kids.length) {
    toggleFold(ed, primary.id);
    selectNode(ed, kids[0].id, { reveal: true });
    return;
  }
  const target = spatialTarget(ed.host.scene(), primary.id, direction);
  if (target) {
    selectNode(ed, target, { reveal: true });
    return;
  }
  if (direction === "left" || direction === "up") {
    if (nodeIn(map, primary.parent)) selectNode(ed, primary.parent, { reveal: true });
  } else if (kids.length) {
    selectNode(ed, kids[0].id, { reveal: true });
  }
}

/** The arrow keys in the outline: rows up and down, fold or go to the parent, unfold or go to the first child. */
export function moveOutline(ed: Editor, direction: Direction, toggleFold: FoldToggle): void {
  const rows = ed.host.outlineRows();
  if (!rows.length) return;
  const map = currentMap(ed);
  const primary = nodeIn(map, ed.state.selected);
  let at = primary ? rows.indexOf(primary.id) : -1;
  if (at < 0) at = 0;
  if (direction === "up") selectNode(ed, rows[Math.max(0, at - 1)]);
  else if (direction === "down") selectNode(ed, rows[Math.min(rows.length - 1, at + 1)]);
  else if (primary && map) {
    const kids = childList(map, primary.id);
    if (direction === "left") {
      if (kids.length && !primary.folded) toggleFold(ed, primary.id);
      else if (nodeIn(map, primary.parent)) selectNode(ed, primary.parent);
    } else if (kids.length && primary.folded) toggleFold(ed, primary.id);
    else if (kids.length) selectNode(ed, kids[0].id);
  }
  if (ed.state.selected) ed.host.scrollRowIntoView(ed.state.selected);
}

/**
 * Brings the outline's marks in line with the primary without rebuilding
 * it: the primary's row (class `ol-row`) gets `sel` and aria-selected
 * "true", every other row loses `sel` and gets "false".
 */
export function syncOutlineSelection(outline: ParentNode | null, primary: string | null): void {
  if (!outline) return;
  for (const row of Array.from(outline.querySelectorAll(".ol-row"))) {
    const on = primary !== null && row.getAttribute("data-id") === primary;
    row.classList.toggle("sel", on);
    row.setAttribute("aria-selected", on ? "true" : "false");
  }
}
