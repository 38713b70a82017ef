/**
 * What the editing actions work with: the page's runtime state, the painting
 * and layout side (`EditorHost`), the undo history, the save path and the
 * messages. The page builds one `Editor` at boot; tests build one with fakes.
 */
import { activeMap, nodeOf } from "../model/tree";
import type { MapRecord, NodeRecord, StoreRecord, ViewId } from "../model/types";
import type { Point, SceneLike } from "./geometry";
import type { SnapshotLike, UndoHistory } from "./undo";

/** The open in-place rename. */
export interface EditingState {
  id: string;
  mode: "map" | "outline";
}

/** The runtime state editing reads and writes (shared with the rest of the page). */
export interface EditorState {
  store: StoreRecord;
  /** The primary selected node of the active map, or null. */
  selected: string | null;
  /** The highlighted set, in insertion order. */
  selectedIds: Set<string>;
  /** "map" or "outline"; never saved. */
  viewMode: "map" | "outline";
  editing: EditingState | null;
}

/** Box centres by node id, taken before a change so nodes can glide from there. */
export type Centres = ReadonlyMap<string, Point>;

/** The drawn nodes glide from `from` (centres taken before the change) to their places over `ms`. */
export interface Glide {
  from: Centres | null;
  ms: number;
}

/** A confirmation question (the page's confirmation sheet). */
export interface ConfirmRequest {
  title: string;
  message: string;
  confirmLabel: string;
  onConfirm: () => void;
}

/**
 * The painting and layout side, as editing calls it. Each member stands for
 * one step of the page's change order, so the order is visible where the
 * actions run and a fake host can record it.
 */
export interface EditorHost {
  /**
   * Finishes a running animation at its end state; with `movingId`, only
   * when that node moves in it (the others may glide on meanwhile).
   */
  finishAnimation(movingId?: string): void;
  /** Box centres of the current scene, or null when the scene is stale. */
  currentCentres(): Centres | null;
  /** The current scene when it was built for the current map in its view; null otherwise. */
  scene(): SceneLike | null;
  /** Gives every visible node of `view` without a position a place; the ids placed. */
  ensurePlaced(map: MapRecord, view: ViewId): string[];
  /** Nudges unpinned neighbours until nothing overlaps the seeds; the ids moved. */
  settle(map: MapRecord, view: ViewId, seeds: string[], opts?: { fixed?: string[] }): Set<string>;
  /**
   * The end of a node drag: `settle` with the seeds fixed, then `renderMap`, the moved nodes
   * gliding from their painted places over `ms` when any moved; the ids moved. The drag's
   * steps painted the map as it stands, so settling works in that scene and it is painted
   * without being built again.
   */
  settleDrop(map: MapRecord, view: ViewId, seeds: string[], ms: number): Set<string>;
  /** Asks the placement of a new node to take the side of `nearId`. */
  placeNear(newId: string, nearId: string): void;
  /** Lets a node play the reveal animation on the next paint. */
  revealOnce(id: string): void;
  /**
   * Re-renders everything (map, toolbar, tabs, inspector, outline, status
   * line, library); with `glide` the map's nodes glide to their places.
   */
  renderAll(glide?: Glide): void;
  /**
   * Repaints the map drawing only; with `glide` its nodes glide to their
   * places. `placed` says the change only moved nodes that have their
   * places (a drag step), so placement has nothing to do; `moved` that only
   * the hints of those nodes and of nodes below them changed since the last
   * paint, so only their subtrees are laid out and painted again.
   */
  renderMap(opts?: { glide?: Glide; placed?: boolean; moved?: readonly string[] }): void;
  /** Re-renders what follows the selection: map, toolbar, inspector, outline (whole when `outline`), status line, library. */
  renderSelection(opts?: { outline?: boolean }): void;
  /**
   * Shows the open rename in the drawing (the node's painted group takes the
   * class `is-editing`); refreshes the toolbar and inspector when opening it
   * changed the selection (`selectionChanged`).
   */
  showEditing(id: string, selectionChanged: boolean): void;
  /**
   * Shows the map as a repaint would once the rename closed without a change:
   * takes back what `showEditing` showed (the group's `is-editing`, the node
   * toolbar stepping aside) and ends the entrance marks of the last paint.
   */
  hideEditing(id: string): void;
  /** Brings a node into sight when it lies within 80 px of the canvas edge. */
  panToNode(id: string): void;
  /** Asks a question on the confirmation sheet. */
  showConfirmDialog(request: ConfirmRequest): void;
  /** Closes the colour menu. */
  closeColorMenu(): void;
  /** Sets the canvas's `aria-activedescendant`. */
  setActiveDescendant(id: string): void;
  /** The outline's node ids in display order (empty outside outline mode). */
  outlineRows(): string[];
  /** Scrolls an outline row into view, as little as needed. */
  scrollRowIntoView(id: string): void;
  /** Commits an open rename (the rename editor). */
  commitEdit(): void;
}

/** The save path as editing calls it. */
export interface SaveCalls {
  saveSoon(): void;
  saveNow(): boolean;
}

/** The toast and the live region. */
export interface MessageCalls {
  showToast(message: string): void;
  announce(message: string): void;
}

/** Makes a node record with a new id (the model's `makeNode`). */
export type MakeNode = (
  text: string,
  parent: string | null,
  color: string | null | undefined,
  note: string | null | undefined,
  order: number,
  stamp: number,
) => NodeRecord;

export interface Editor {
  state: EditorState;
  host: EditorHost;
  history: UndoHistory;
  save: SaveCalls;
  messages: MessageCalls;
  makeNode: MakeNode;
  now(): number;
}

/** The active map, or undefined. */
export function currentMap(ed: Editor): MapRecord | undefined {
  return activeMap(ed.state.store);
}

/** The node `id` of the active map, or undefined. */
export function nodeIn(map: MapRecord | undefined, id: string | null | undefined): NodeRecord | undefined {
  return nodeOf(map, id);
}
