/**
 * Per-map undo and redo histories of whole-map snapshots. A snapshot's text
 * is the compact JSON of {name, rootId, nodes}: later changes to the live
 * records cannot reach it, and two snapshots compare as text.
 *
 * In the lists a snapshot is kept as its text cut at the node entries: the
 * head (name and root id) and one text per node entry. A node entry whose
 * text equals the same node's entry in the map's newest snapshot shares that
 * string, so a step that changes one node of a large map costs one node's
 * text, not the whole map's, while the snapshot still joins back into the
 * exact text `serializeMap` gives.
 */
import type { MapRecord, NodeRecord } from "../model/types";

/** The undo snapshot text of a map (see the module comment). */
export type UndoSnapshot = string;

/** A snapshot as the lists keep it: the text cut into its head and its node entries. */
export interface CapturedMap {
  readonly name: string;
  readonly rootId: string;
  /** `"<id>":<node JSON>` for every node, in the node table's key order. */
  readonly entries: readonly string[];
}

/** A snapshot in either form. */
export type SnapshotLike = UndoSnapshot | CapturedMap;

/** The most snapshots one map's undo list holds; the oldest is dropped beyond it. */
export const UNDO_LIMIT = 100;

/** The snapshot text of `map` at this moment: exactly `name`, `rootId` and `nodes`, in that order. */
export function serializeMap(map: MapRecord): UndoSnapshot {
  return JSON.stringify({ name: map.name, rootId: map.rootId, nodes: map.nodes });
}

/**
 * The plain-data outline of a value as it was when its text was made: primitives as they
 * are, arrays and plain objects as their keys (in enumeration order, which is the order
 * JSON text follows) and the outlines of their values. Anything else (a date, a class
 * instance) could turn into text its own way, so it never counts as unchanged.
 */
type Outline = unknown;
class Shape {
  constructor(
    readonly keys: string[] | null,
    readonly values: Outline[],
    readonly opaque: boolean,
  ) {}
}

function outlineOf(value: unknown): Outline {
  if (typeof value !== "object" || value === null) return value;
  if (Array.isArray(value)) return new Shape(null, value.map(outlineOf), false);
  const proto = Object.getPrototypeOf(value);
  if (proto !== Object.prototype && proto !== null) return new Shape(null, [], true);
  const keys: string[] = [];
  const values: Outline[] = [];
  for (const k in value) {
    keys.push(k);
    values.push(outlineOf((value as Record<string, unknown>)[k]));
  }
  return new Shape(keys, values, false);
}

/** Whether `value` still has the outline `o` (so its JSON text is still the same). */
function matches(value: unknown, o: Outline): boolean {
  if (!(o instanceof Shape)) return (typeof value !== "object" || value === null) && Object.is(value, o);
  if (o.opaque || typeof value !== "object" || value === null) return false;
  if (o.keys === null) {
    if (!Array.isArray(value) || value.length !== o.values.length) return false;
    for (let i = 0; i < value.length; i++) if (!matches(value[i], o.values[i])) return false;
    return true;
  }
  if (Array.isArray(value) || Object.getPrototypeOf(value) !== Object.prototype) return false;
  let i = 0;
  for (const k in value) {
    if (k !== o.keys[i] || !matches((value as Record<string, unknown>)[k], o.values[i])) return false;
    i++;
  }
  return i === o.keys.length;
}

/**
 * The entry text last made for each node record, with the key it stood under and the
 * record's outline then. Comparing a record with its outline is several times cheaper than
 * writing its JSON, and a step usually changes a few nodes of many, so a capture writes
 * only the entries of records that changed; an unchanged entry is the very string kept
 * in the earlier snapshots.
 */
const entryMemo = new WeakMap<object, { key: string; entry: string; outline: Outline }>();

/** Misses after which a capture looks for equal entries of the previous snapshot by text. */
const SHARE_AFTER_MISSES = 16;

/**
 * The snapshot of `map` at this moment in the cut form; node entries equal
 * to entries of `previous` reuse its strings.
 */
export function captureMap(map: MapRecord, previous?: CapturedMap | null): CapturedMap {
  // Built only once many records are new (after a restore every record is): keyed by the
  // whole entry text, so a hit is an identical entry wherever it stood.
  let shared: Map<string, string> | null = null;
  let misses = 0;
  const entries: string[] = [];
  for (const id of Object.keys(map.nodes)) {
    const node = map.nodes[id];
    const memo = typeof node === "object" && node !== null ? entryMemo.get(node) : undefined;
    if (memo && memo.key === id && matches(node, memo.outline)) {
      entries.push(memo.entry);
      continue;
    }
    let entry = JSON.stringify(id) + ":" + JSON.stringify(node);
    if (previous && ++misses > SHARE_AFTER_MISSES) {
      shared ??= new Map(previous.entries.map((e) => [e, e]));
      entry = shared.get(entry) ?? entry;
    }
    if (typeof node === "object" && node !== null) entryMemo.set(node, { key: id, entry, outline: outlineOf(node) });
    entries.push(entry);
  }
  return { name: map.name, rootId: map.rootId, entries };
}

/** The text of a snapshot in either form (the same text `serializeMap` gave at capture). */
export function snapshotText(snapshot: SnapshotLike): UndoSnapshot {
  if (typeof snapshot === "string") return snapshot;
  return '{"name":' + JSON.stringify(snapshot.name) + ',"rootId":' + JSON.stringify(snapshot.rootId) + ',"nodes":{' + snapshot.entries.join(",") + "}}";
}

/** The cut form of a snapshot text. */
function captureText(text: UndoSnapshot, previous?: CapturedMap | null): CapturedMap {
  const parsed = JSON.parse(text) as { name: string; rootId: string; nodes: Record<string, NodeRecord> };
  return captureMap({ name: parsed.name, rootId: parsed.rootId, nodes: parsed.nodes } as MapRecord, previous);
}

/**
 * Puts a snapshot back into the live map record: `name`, `rootId` and `nodes`
 * are replaced and `modified` is stamped with `stamp`. The record stays the
 * same object, so its id, tabs, favourite mark and camera stay attached.
 */
export function restoreMap(map: MapRecord, snapshot: SnapshotLike, stamp: number): void {
  const parsed = JSON.parse(snapshotText(snapshot)) as { name: string; rootId: string; nodes: Record<string, NodeRecord> };
  map.name = parsed.name;
  map.rootId = parsed.rootId;
  map.nodes = parsed.nodes;
  map.modified = stamp;
}

/** The undo and redo lists of one map, oldest first. */
export interface StackPair {
  undo: CapturedMap[];
  redo: CapturedMap[];
}

/**
 * The histories of every map, keyed by map id; in memory only, for as long as
 * the page lives (or until `clear`). The two tables may be handed in, so the
 * page's shared runtime state can own them.
 */
export class UndoHistory {
  constructor(
    readonly undoStacks: Map<string, CapturedMap[]> = new Map(),
    readonly redoStacks: Map<string, CapturedMap[]> = new Map(),
  ) {}

  /** Both lists of `mapId`, created empty on first use. */
  stackFor(mapId: string): StackPair {
    let undo = this.undoStacks.get(mapId);
    if (!undo) this.undoStacks.set(mapId, (undo = []));
    let redo = this.redoStacks.get(mapId);
    if (!redo) this.redoStacks.set(mapId, (redo = []));
    return { undo, redo };
  }

  /** The map's newest kept snapshot (either list), whose node texts a new one may share. */
  private newest(pair: StackPair): CapturedMap | null {
    return pair.undo[pair.undo.length - 1] ?? pair.redo[pair.redo.length - 1] ?? null;
  }

  /** The snapshot of `map` now, in the form the lists keep, sharing what it can. */
  capture(map: MapRecord): CapturedMap {
    return captureMap(map, this.newest(this.stackFor(map.id)));
  }

  /**
   * Records one step of `map`: `snapshot` when given (taken when an
   * interaction began), else the map as it is now. Drops the oldest step past
   * `UNDO_LIMIT` and empties the map's redo list.
   */
  push(map: MapRecord, snapshot?: SnapshotLike): void {
    const pair = this.stackFor(map.id);
    const prev = this.newest(pair);
    const entry = snapshot === undefined ? captureMap(map, prev) : typeof snapshot === "string" ? captureText(snapshot, prev) : snapshot;
    pair.undo.push(entry);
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
    pair.redo.push(captureMap(map, snapshot));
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
    pair.undo.push(captureMap(map, snapshot));
    restoreMap(map, snapshot, stamp);
    return true;
  }

  /** Empties every history (the demo reset). */
  clear(): void {
    this.undoStacks.clear();
    this.redoStacks.clear();
  }
}
