/**
 * Per-map undo and redo histories of whole-map snapshots. A snapshot is the
 * compact JSON text of {name, rootId, nodes}: held as text so later changes to
 * the live records cannot reach it, and comparable as text.
 */
import type { MapRecord, NodeRecord } from "../model/types";

/** The undo snapshot text of a map (see the module comment). */
export type UndoSnapshot = string;

/** The most snapshots one map's undo list holds; the oldest is dropped beyond it. */
export const UNDO_LIMIT = 100;

/** The snapshot of `map` at this moment: exactly `name`, `rootId` and `nodes`, in that order. */
export function serializeMap(map: MapRecord): UndoSnapshot {
  return JSON.stringify({ name: map.name, rootId: map.rootId, nodes: map.nodes });
}

/**
 * Puts a snapshot back into the live map record: `name`, `rootId` and `nodes`
 * are replaced and `modified` is stamped with `stamp`. The record stays the
 * same object, so its id, tabs, favourite mark and camera stay attached.
 */
export function restoreMap(map: MapRecord, snapshot: UndoSnapshot, stamp: number): void {
  const parsed = JSON.parse(snapshot) as { name: string; rootId: string; nodes: Record<string, NodeRecord> };
  map.name = parsed.name;
  map.rootId = parsed.rootId;
  map.nodes = parsed.nodes;
  map.modified = stamp;
}

/** The undo and redo lists of one map, oldest first. */
export interface StackPair {
  undo: UndoSnapshot[];
  redo: UndoSnapshot[];
}

/**
 * The histories of every map, keyed by map id; in memory only, for as long as
 * the page lives (or until `clear`). The two tables may be handed in, so the
 * page's shared runtime state can own them.
 */
export class UndoHistory {
  constructor(
    readonly undoStacks: Map<string, UndoSnapshot[]> = new Map(),
    readonly redoStacks: Map<string, UndoSnapshot[]> = new Map(),
  ) {}

  /** Both lists of `mapId`, created empty on first use. */
  stackFor(mapId: string): StackPair {
    let undo = this.undoStacks.get(mapId);
    if (!undo) this.undoStacks.set(mapId, (undo = []));
    let redo = this.redoStacks.get(mapId);
    if (!redo) this.redoStacks.set(mapId, (redo = []));
    return { undo, redo };
  }

  /**
   * Records one step of `map`: `snapshot` when given (taken when an
   * interaction began), else the map as it is now. Drops the oldest step past
   * `UNDO_LIMIT` and empties the map's redo list.
   */
  push(map: MapRecord, snapshot?: UndoSnapshot): void {
    const pair = this.stackFor(map.id);
    pair.undo.push(snapshot ?? serializeMap(map));
    if (pair.undo.length > UNDO_LIMIT) pair.undo.splice(0, pair.undo.length - UNDO_LIMIT);
    pair.redo.length = 0;
  }

  /**
   * Steps `map` back: the current state goes to the redo list and the newest
   * undo snapshot is restored. False (nothing changed) when there is none.
   */
  stepBack(map: MapRecord, stamp: number): boolean {
    const pair = this.stackFor(map.id);
    const snapshot = pair.undo.pop();
    if (snapshot === undefined) return false;
    pair.redo.push(serializeMap(map));
    restoreMap(map, snapshot, stamp);
    return true;
  }

  /**
   * Steps `map` forward again: the current state goes straight onto the undo
   * list (the redo list is kept) and the newest redo snapshot is restored.
   * Every redo entry came from an undo, so the undo list stays within its bound.
   */
  stepForward(map: MapRecord, stamp: number): boolean {
    const pair = this.stackFor(map.id);
    const snapshot = pair.redo.pop();
    if (snapshot === undefined) return false;
    pair.undo.push(serializeMap(map));
    restoreMap(map, snapshot, stamp);
    return true;
  }

  /** Empties every history (the demo reset). */
  clear(): void {
    this.undoStacks.clear();
    this.redoStacks.clear();
  }
}
