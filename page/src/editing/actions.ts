/**
 * The editing actions on the active map's nodes. Each runs the page's one
 * change order: finish the animation, take the centres, record the undo step,
 * change the records, stamp `modified`, re-place what moved, repaint, animate
 * from the old centres, then save (at once or after 250 ms) and announce.
 */
import { hintOf, writeHint } from "../model/hints";
import type { MapRecord, NodeRecord } from "../model/types";
import { currentMap, nodeIn, type Centres, type Editor } from "./context";
import { setSelection } from "./selection";
import {
  childList,
  colorTargets,
  deleteNodeMessage,
  deleteSelectionMessage,
  deletionTargets,
  descendantCount,
  descendantList,
  insertChild,
  insertSibling,
  removeSubtrees,
  shapeAnnouncement,
  shapeTargets,
  shapeValue,
  shownIds,
} from "./structure";
import { noteNodeWrite } from "../model/node-writes";

/** Animation length of structural changes, ms. */
export const CHANGE_TWEEN_MS = 260;
/** Animation length of undo and redo, ms. */
export const UNDO_TWEEN_MS = 320;

/**
 * The shared tail of both add actions: the node reveals itself, unplaced
 * nodes of the shown drawing get a place, an unfolded parent's opened
 * descendants settle, the node becomes the whole selection, and the map is
 * repainted and animated from `before` with the node brought into sight.
 * Without an unfold nothing needs the places before the repaint, which
 * places the newcomers itself and draws the scene it placed them in.
 */
export function placeNewNode(ed: Editor, map: MapRecord, node: NodeRecord, before: Centres | null, unfoldedId: string | null): void {
  const { host } = ed;
  host.revealOnce(node.id);
  if (unfoldedId) {
    host.ensurePlaced(map, map.view);
    const shown = shownIds(map);
    const seeds = descendantList(map, unfoldedId).filter((id) => id !== node.id && shown.has(id));
    if (seeds.length) host.settle(map, map.view, seeds);
  }
  setSelection(ed.state, [node.id], node.id);
  host.renderAll({ from: before, ms: CHANGE_TWEEN_MS });
  host.panToNode(node.id);
}

/** Adds a child under `parentId` (the root when no such node); returns the new id, or null with no map. */
export function addChild(ed: Editor, parentId: string | null | undefined, text?: string): string | null {
  const map = currentMap(ed);
  if (!map) return null;
  ed.host.finishAnimation();
  const before = ed.host.currentCentres();
  ed.history.push(map);
  const stamp = ed.now();
  const { node, unfolded } = insertChild(map, parentId, text, stamp, ed.makeNode);
  map.modified = stamp;
  placeNewNode(ed, map, node, before, unfolded);
  ed.save.saveSoon();
  return node.id;
}

/**
 * Adds a "New idea" sibling in front of `id` (`before`) or behind it; with
 * `id` naming no node or the root, a child of the root. Returns the new id.
 */
export function addSibling(ed: Editor, id: string | null | undefined, before = false): string | null {
  const map = currentMap(ed);
  if (!map) return null;
  if (!nodeIn(map, id) || id === map.rootId) return addChild(ed, map.rootId);
  ed.host.finishAnimation();
  const centres = ed.host.currentCentres();
  ed.history.push(map);
  const stamp = ed.now();
  const node = insertSibling(map, id as string, before, stamp, ed.makeNode);
  ed.host.placeNear(node.id, id as string);
  map.modified = stamp;
  placeNewNode(ed, map, node, centres, null);
  ed.save.saveSoon();
  return node.id;
}

/**
 * Deletes a node and its subtree, asking first unless `force`. With the node
 * in a larger highlighted set the whole selection is deleted instead. The
 * root is refused.
 */
export function deleteNode(ed: Editor, id: string | null | undefined, force = false): void {
  const { state, host } = ed;
  const map = currentMap(ed);
  host.finishAnimation();
  const node = nodeIn(map, id);
  if (!map || !node) return;
  if (node.id === map.rootId) {
    ed.messages.showToast("The root node cannot be deleted");
    return;
  }
  if (state.selectedIds.size > 1 && state.selectedIds.has(node.id) && !force) {
    deleteSelection(ed, false);
    return;
  }
  if (!force) {
    host.showConfirmDialog({
      title: "Delete node?",
      message: deleteNodeMessage(node.text, descendantCount(map, node.id)),
      confirmLabel: "Delete",
      onConfirm: () => deleteNode(ed, node.id, true),
    });
    return;
  }
  ed.history.push(map);
  const parentId = nodeIn(map, node.parent) ? (node.parent as string) : map.rootId;
  removeSubtrees(map, [node.id]);
  const next = nodeIn(map, parentId) ? parentId : map.rootId;
  setSelection(state, [next], next);
  map.modified = ed.now();
  host.renderAll();
  ed.save.saveNow();
  ed.messages.showToast("Branch deleted");
  ed.messages.announce("Deleted " + node.text);
}

/** Deletes every highlighted node other than the root with its subtree, asking first unless `force`. */
export function deleteSelection(ed: Editor, force = false): void {
  const { state, host } = ed;
  const map = currentMap(ed);
  host.finishAnimation();
  if (!map) return;
  const targets = deletionTargets(map, state.selectedIds);
  if (!targets.length) {
    if (state.selected && nodeIn(map, state.selected) && state.selected !== map.rootId) deleteNode(ed, state.selected, force);
    else ed.messages.showToast("The root node cannot be deleted");
    return;
  }
  const n = targets.length;
  if (!force) {
    const total = targets.reduce((sum, id) => sum + 1 + descendantCount(map, id), 0);
    host.showConfirmDialog({
      title: "Delete nodes?",
      message: deleteSelectionMessage(n, total),
      confirmLabel: "Delete",
      onConfirm: () => deleteSelection(ed, true),
    });
    return;
  }
  ed.history.push(map);
  removeSubtrees(map, targets);
  setSelection(state, [map.rootId], map.rootId);
  map.modified = ed.now();
  host.renderAll();
  ed.save.saveNow();
  ed.messages.showToast("Nodes deleted");
  ed.messages.announce("Deleted " + n + (n === 1 ? " node" : " nodes"));
}

/** Folds or unfolds a node that has children; a leaf is refused with a toast. */
export function toggleFold(ed: Editor, id: string | null | undefined): void {
  const { host } = ed;
  const map = currentMap(ed);
  const node = nodeIn(map, id);
  if (!map || !node) return;
  if (!childList(map, node.id).length) {
    ed.messages.showToast("This node has no children to fold");
    return;
  }
  host.finishAnimation();
  const before = host.currentCentres();
  ed.history.push(map);
  node.folded = !node.folded;
  noteNodeWrite(node.id);
  map.modified = ed.now();
  if (!node.folded) {
    host.ensurePlaced(map, map.view);
    const shown = shownIds(map);
    const opened = descendantList(map, node.id).filter((d) => shown.has(d));
    for (const d of opened) host.revealOnce(d);
    if (opened.length) host.settle(map, map.view, opened);
  }
  host.renderAll({ from: before, ms: CHANGE_TWEEN_MS });
  ed.save.saveSoon();
  ed.messages.announce((node.folded ? "Folded " : "Unfolded ") + node.text);
}

/**
 * Colours `id` (or the highlighted set it is part of) with a palette value,
 * or clears the own colour for "inherit". Always one undo step, also when
 * nothing changes. Descendants' stored colours are never touched.
 */
export function applyColor(ed: Editor, id: string | null | undefined, color: string): void {
  const map = currentMap(ed);
  const node = nodeIn(map, id);
  if (!map || !node) return;
  ed.history.push(map);
  const stamp = ed.now();
  const targets = colorTargets(map, ed.state.selectedIds, node.id);
  for (const t of targets) {
    const target = map.nodes[t];
    target.color = color === "inherit" ? null : color;
    target.modified = stamp;
    noteNodeWrite(t);
  }
  map.modified = stamp;
  ed.host.renderAll();
  ed.save.saveSoon();
  ed.host.closeColorMenu();
  ed.messages.announce("Color changed" + (targets.length > 1 ? " for " + targets.length + " nodes" : ""));
}

/**
 * Gives the primary (the root when none), or the highlighted set it is part
 * of, a shape (anything but a shape id means the default). Choosing what the
 * targets already have records, saves and announces nothing.
 */
export function applyShape(ed: Editor, shape: unknown): void {
  const { host } = ed;
  const map = currentMap(ed);
  host.finishAnimation();
  if (!map) return;
  const actedOn = nodeIn(map, ed.state.selected) ? (ed.state.selected as string) : map.rootId;
  const value = shapeValue(shape);
  const targets = shapeTargets(map, ed.state.selectedIds, actedOn);
  if (targets.every((t) => (map.nodes[t].shape ?? null) === value)) return;
  const before = host.currentCentres();
  ed.history.push(map);
  const stamp = ed.now();
  for (const t of targets) {
    map.nodes[t].shape = value;
    map.nodes[t].modified = stamp;
    noteNodeWrite(t);
  }
  map.modified = stamp;
  const seeds = new Set<string>();
  for (const t of targets) {
    seeds.add(t);
    for (const d of descendantList(map, t)) seeds.add(d);
  }
  seeds.delete(map.rootId);
  if (seeds.size) host.settle(map, map.view, [...seeds]);
  host.renderAll({ from: before, ms: CHANGE_TWEEN_MS });
  ed.save.saveSoon();
  ed.messages.announce(shapeAnnouncement(value));
}

/** After a restore: a primary that no longer exists gives way to the root, alone. */
function keepSelectionValid(ed: Editor, map: MapRecord): void {
  if (!nodeIn(map, ed.state.selected)) setSelection(ed.state, [map.rootId], map.rootId);
}

function step(ed: Editor, forward: boolean): void {
  const map = currentMap(ed);
  if (!map) return;
  const pair = ed.history.stackFor(map.id);
  if (!(forward ? pair.redo : pair.undo).length) {
    ed.messages.showToast(forward ? "Nothing to redo" : "Nothing to undo");
    return;
  }
  ed.host.finishAnimation();
  const before = ed.host.currentCentres();
  const stamp = ed.now();
  if (forward) ed.history.stepForward(map, stamp);
  else ed.history.stepBack(map, stamp);
  keepSelectionValid(ed, map);
  ed.host.renderAll({ from: before, ms: UNDO_TWEEN_MS });
  ed.save.saveNow();
  ed.messages.showToast(forward ? "Redone" : "Undone");
}

/** Steps the active map back one recorded change (saved at once). */
export function undo(ed: Editor): void {
  step(ed, false);
}

/** Steps the active map forward again (saved at once). */
export function redo(ed: Editor): void {
  step(ed, true);
}

/** Straightens a bent Organic branch: one undo step; nothing for a straight branch. */
export function resetBend(ed: Editor, id: string): void {
  const map = currentMap(ed);
  const node = nodeIn(map, id);
  const hint = hintOf(node, "organic");
  if (!map || !node || !hint || hint.bend === undefined) return;
  ed.history.push(map);
  writeHint(node, "organic", { bend: 0 });
  map.modified = ed.now();
  ed.host.renderMap();
  ed.save.saveSoon();
  ed.messages.announce("Branch straightened");
}
