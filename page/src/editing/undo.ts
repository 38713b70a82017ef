/**
 * Per-map undo and redo histories of whole-map snapshots. A snapshot's text
 * is the compact JSON of {name, rootId, nodes}: later changes to the live
 * records cannot reach it, and two snapshots compare as text.
 *
 * In the lists a snapshot is kept as its text cut at the node entries: the
 * head (name and root id) and one text per node entry. A node record that
 * has not changed since its entry was last written gives that very string
 * again (`keptEntry`), so a step that changes one node of a large map writes
 * and holds one node's text, not the whole map's, while the snapshot still
 * joins back into the exact text `serializeMap` gives. The entries are held in
 * chunks (`entry-chunks.ts`) that snapshots made from one another share where
 * they agree, so such a step also holds one chunk of entries and the table of
 * chunks, not a list of every entry.
 *
 * Which records changed since the history last read a map (a capture or a
 * restore) it learns from the node-write journal (`model/node-writes.ts`):
 * a capture copies the last one and writes again only the entries of the
 * nodes noted since, so it costs what the steps between changed, not the
 * size of the map. A map whose node table was replaced meanwhile, or a
 * journal that no longer reaches back, is read whole.
 */
import { placesOf, type IdTable } from "../model/id-table";
import {
  checkingNodeWrites,
  entersLast,
  noteMemberWrite,
  noteNodesRemoved,
  noteTableReplaced,
  tableFollows,
  unnotedWrite,
  writeMark,
  writtenSince,
  type WriteMark,
} from "../model/node-writes";
import { freshEntry, keptEntry, recordEntry } from "../model/record-text";
import { chunkedOf, CHUNK, flatOf, itemAt, patchedList, type Chunked } from "./entry-chunks";
import type { MapRecord, NodeRecord } from "../model/types";
import { hasOwn } from "../model/basics";
import { hasNode } from "../model/tree";

/** The undo snapshot text of a map (see the module comment). */
export type UndoSnapshot = string;

/** A snapshot as the lists keep it: the text cut into its head and its node entries. */
export interface CapturedMap {
  readonly name: string;
  readonly rootId: string;
  /** `"<id>":<node JSON>` for every node, in the node table's key order. */
  readonly entries: Chunked;
}

/** A snapshot in either form. */
export type SnapshotLike = UndoSnapshot | CapturedMap;

/** The most snapshots one map's undo list holds; the oldest is dropped beyond it. */
export const UNDO_LIMIT = 100;

/** The snapshot text of `map` at this moment: exactly `name`, `rootId` and `nodes`, in that order. */
export function serializeMap(map: MapRecord): UndoSnapshot {
  return JSON.stringify({ name: map.name, rootId: map.rootId, nodes: map.nodes });
}

/** Misses after which a capture looks for equal entries of the previous snapshot by text. */
const SHARE_AFTER_MISSES = 16;

/**
 * The snapshot of `map` at this moment in the cut form; node entries equal
 * to entries of `previous` reuse its strings.
 */
export function captureMap(map: MapRecord, previous?: CapturedMap | null): CapturedMap {
  return captureLive(map, previous, null);
}

/** A capture of the live map with, by position, the id and the live record each entry was made from. */
interface LiveCapture {
  readonly snapshot: CapturedMap;
  readonly ids: readonly string[];
  readonly records: readonly NodeRecord[];
}

/**
 * `captureMap`, also giving (when `live`) the id and record of each entry,
 * so a restore can keep the records whose text it finds again.
 */
function captureLive(map: MapRecord, previous: CapturedMap | null | undefined, live: { ids: string[]; records: NodeRecord[] } | null): CapturedMap {
  // An unchanged record gives the string it gave last time, which earlier snapshots hold
  // already. Records that are new objects (after a restore every one is) are looked up by
  // their whole entry text, so a hit is an identical entry wherever it stood; the table of
  // the previous snapshot's entries is built only once many records turn out new.
  let shared: Map<string, string> | null = null;
  let misses = 0;
  const entries: string[] = [];
  for (const id of Object.keys(map.nodes)) {
    const node = map.nodes[id];
    let entry = keptEntry(id, node);
    if (entry === null) {
      entry = freshEntry(id, node);
      if (entry === null) continue;
      if (previous && ++misses > SHARE_AFTER_MISSES) {
        shared ??= new Map(flatOf(previous.entries).map((e) => [e, e]));
        entry = shared.get(entry) ?? entry;
      }
    }
    entries.push(entry);
    if (live) {
      live.ids.push(id);
      live.records.push(node);
    }
  }
  return { name: map.name, rootId: map.rootId, entries: chunkedOf(entries, previous?.entries) };
}

function captureWithRecords(map: MapRecord, previous: CapturedMap | null | undefined): LiveCapture {
  const live = { ids: [] as string[], records: [] as NodeRecord[] };
  return { snapshot: captureLive(map, previous, live), ...live };
}

/**
 * What the history last read of a live map: the capture of that moment, the
 * node table it read, the journal's place then, and (once a later read needed
 * them) the place of each id in the capture, which the reads made from this
 * one share while the places hold.
 */
interface LastRead {
  readonly capture: LiveCapture;
  readonly table: Record<string, NodeRecord>;
  readonly mark: WriteMark;
  readonly places: IdTable<number> | null;
}

const lastReads = new WeakMap<MapRecord, LastRead>();

/** The most changed nodes a capture is made from the last read for: beyond, a whole read is as cheap. */
function changeLimit(count: number): number {
  return 64 + (count >> 3);
}

/**
 * The capture of `map` now, with the id and record of each entry: made from
 * the last read when the map still has the table it read and the journal
 * reaches back to it, else read whole (`previous` lends its strings). It
 * becomes the map's last read.
 */
function readLive(map: MapRecord, previous: CapturedMap | null | undefined): LiveCapture {
  const last = lastReads.get(map);
  const read = (last && tableFollows(last.table, map.nodes) ? readChanges(map, last) : null) ?? { capture: captureWithRecords(map, previous), places: null };
  if (checkingNodeWrites()) checkCapture(map, read.capture);
  lastReads.set(map, { capture: read.capture, table: map.nodes, mark: writeMark(), places: read.places });
  return read.capture;
}

/**
 * The last read of `map` with the entries of the nodes noted since written
 * again. Null, for a whole read, when the journal does not reach back or
 * many nodes changed.
 */
function readChanges(map: MapRecord, last: LastRead): { capture: LiveCapture; places: IdTable<number> | null } | null {
  const since = writtenSince(last.mark);
  if (since === null) return null;
  const { snapshot, ids, records } = last.capture;
  if (!since.ids.size) return { capture: { snapshot: { name: map.name, rootId: map.rootId, entries: snapshot.entries }, ids, records }, places: last.places };
  if (since.ids.size > changeLimit(ids.length)) return null;
  const places = last.places ?? placesOf(ids);
  // The engine appends a new key behind a table's others, so one new member goes last, and a
  // record put under a key the table has keeps its place. A key taken out and put back moves
  // to the end, and several new ones, or one that the engine puts in front, come in an order
  // the journal does not tell: the table's own order decides then.
  const present = (id: string) => hasNode(map, id);
  const inOrder = () => ({ capture: readInOrder(map, last.capture, places, since.ids), places: null });
  for (const id of since.removed) if (present(id)) return inOrder();
  let added: string | null = null;
  for (const id of since.members) {
    if (!present(id) || places.get(id) !== undefined) continue;
    if (added !== null || !entersLast(id)) return inOrder();
    added = id;
  }
  return patchedRead(map, last.capture, places, since.ids, added);
}

/**
 * `last` with the entries of `changed` written again, each changed record in
 * its place, a gone one taken out and `added` behind; the places made to
 * hold for it when only the last ones went. Null when a node came in without
 * a member write.
 */
function patchedRead(
  map: MapRecord,
  last: LiveCapture,
  places: IdTable<number>,
  changed: ReadonlySet<string>,
  added: string | null,
): { capture: LiveCapture; places: IdTable<number> | null } | null {
  const nodes = map.nodes;
  const writes = new Map<number, string>();
  const records = last.records.slice();
  const gone: number[] = [];
  for (const id of changed) {
    if (id === added) continue;
    const at = places.get(id);
    const present = hasOwn(nodes, id);
    if (at === undefined) {
      if (present) return null;
    } else if (!present) gone.push(at);
    else {
      const entry = recordEntry(id, nodes[id]);
      if (entry === null) return null;
      writes.set(at, entry);
      records[at] = nodes[id] as NodeRecord;
    }
  }
  const addedEntry = added === null ? null : recordEntry(added, nodes[added]);
  if (added !== null && addedEntry === null) return null;
  const behind = addedEntry === null ? [] : [addedEntry];
  const was = last.snapshot.entries;
  let lists: { entries: Chunked; ids: string[]; records: NodeRecord[] };
  let nextPlaces: IdTable<number> | null = places;
  const count = last.ids.length;
  if (!gone.length) lists = { entries: patchedList(was, writes, count, behind), ids: last.ids.slice(), records };
  else if (Math.min(...gone) === count - gone.length) {
    // Only the last ones went (the undo of an add): the list is cut behind the others.
    const keep = count - gone.length;
    for (const at of gone) places.delete(last.ids[at] as string);
    lists = { entries: patchedList(was, writes, keep, behind), ids: last.ids.slice(0, keep), records: records.slice(0, keep) };
  } else {
    nextPlaces = null;
    const out = new Set(gone);
    const keep = (_: unknown, i: number) => !out.has(i);
    const entries = flatOf(was);
    for (const [at, entry] of writes) entries[at] = entry;
    lists = { entries: chunkedOf(entries.filter(keep).concat(behind), was), ids: last.ids.filter(keep), records: records.filter(keep) };
  }
  if (added !== null) {
    nextPlaces?.set(added, lists.ids.length);
    lists.ids.push(added);
    lists.records.push(nodes[added] as NodeRecord);
  }
  return { capture: { snapshot: { name: map.name, rootId: map.rootId, entries: lists.entries }, ids: lists.ids, records: lists.records }, places: nextPlaces };
}

/** `last` made again in the order of the map's table: the entries of `changed` written anew, the others taken from `last`. */
function readInOrder(map: MapRecord, last: LiveCapture, places: IdTable<number>, changed: ReadonlySet<string>): LiveCapture {
  const nodes = map.nodes;
  const lastEntries = flatOf(last.snapshot.entries);
  const entries: string[] = [];
  const ids: string[] = [];
  const records: NodeRecord[] = [];
  for (const id of Object.keys(nodes)) {
    const at = changed.has(id) ? undefined : places.get(id);
    const entry = at === undefined ? recordEntry(id, nodes[id]) : (lastEntries[at] as string);
    if (entry === null) continue;
    entries.push(entry);
    ids.push(id);
    records.push(nodes[id] as NodeRecord);
  }
  return { snapshot: { name: map.name, rootId: map.rootId, entries: chunkedOf(entries, last.snapshot.entries) }, ids, records };
}

/** Throws when `capture` is not what a whole read of `map` gives: a node was changed without a note. */
function checkCapture(map: MapRecord, capture: LiveCapture): void {
  const whole = captureWithRecords(map, null);
  const wholeEntries = flatOf(whole.snapshot.entries);
  const entries = flatOf(capture.snapshot.entries);
  const n = Math.max(whole.ids.length, capture.ids.length, wholeEntries.length, entries.length);
  for (let i = 0; i < n; i++) {
    const id = whole.ids[i];
    if (id !== capture.ids[i] || whole.records[i] !== capture.records[i] || wholeEntries[i] !== entries[i]) {
      throw unnotedWrite(id ?? capture.ids[i], "undo snapshot");
    }
  }
}

/** The text of a snapshot in either form (the same text `serializeMap` gave at capture). */
export function snapshotText(snapshot: SnapshotLike): UndoSnapshot {
  if (typeof snapshot === "string") return snapshot;
  return '{"name":' + JSON.stringify(snapshot.name) + ',"rootId":' + JSON.stringify(snapshot.rootId) + ',"nodes":{' + flatOf(snapshot.entries).join(",") + "}}";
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
 * With `live` (a capture of the map as it is, with its records), a node
 * whose entry is the same in both keeps its live record, which holds exactly
 * what the entry says: only the nodes the step changes become new records,
 * so layout and painting redo only those. A step that removes no node keeps
 * the node table object too, changed only where the step changed it.
 */
export function restoreMap(map: MapRecord, snapshot: SnapshotLike, stamp: number, live?: LiveCapture): void {
  if (typeof snapshot === "string" || !live) {
    const parsed = JSON.parse(snapshotText(snapshot)) as { name: string; rootId: string; nodes: Record<string, NodeRecord> };
    map.name = parsed.name;
    map.rootId = parsed.rootId;
    map.nodes = parsed.nodes;
  } else restoreLive(map, snapshot, live);
  map.modified = stamp;
}

/**
 * `restoreMap` of a snapshot in the cut form over `live`, a read of the map
 * as it is; the restored state becomes the map's last read (see `readLive`).
 */
function restoreLive(map: MapRecord, snapshot: CapturedMap, live: LiveCapture): void {
  const kept = keptNodes(snapshot.entries, live, map.nodes);
  if (!writeNodesInPlace(map.nodes, kept.ids, kept.records)) {
    const table = map.nodes;
    map.nodes = tableOf(kept.ids, kept.records);
    noteReplacement(table, map.nodes, live, kept);
  }
  map.name = snapshot.name;
  map.rootId = snapshot.rootId;
  const last = lastReads.get(map);
  const places = last?.capture === live ? placesAfter(last.places, live.ids, kept.ids) : null;
  lastReads.set(map, { capture: { snapshot, ...kept }, table: map.nodes, mark: writeMark(), places });
}

/**
 * Tells the node-write journal how the new table `next` differs from `table`, which the map
 * held as `live` read it, when it differs only by records taken out, records put under the
 * same keys, and new keys behind the others (as the undo of an add gives): then `next` takes
 * `table`'s place for whoever reads the journal. Otherwise they read `next` whole.
 */
function noteReplacement(table: Record<string, NodeRecord>, next: Record<string, NodeRecord>, live: LiveCapture, kept: { ids: string[]; records: NodeRecord[] }): void {
  const removed: string[] = [];
  const put: string[] = [];
  let j = 0;
  for (let i = 0; i < live.ids.length; i++) {
    const id = live.ids[i] as string;
    if (j < kept.ids.length && kept.ids[j] === id) {
      if (kept.records[j] !== live.records[i]) put.push(id);
      j++;
    } else if (hasOwn(next, id)) return;
    else removed.push(id);
  }
  for (; j < kept.ids.length; j++) {
    const id = kept.ids[j] as string;
    if (hasOwn(table, id) || !entersLast(id)) return;
    put.push(id);
  }
  noteNodesRemoved(removed);
  for (const id of put) noteMemberWrite(id);
  noteTableReplaced(table, next);
}

/**
 * The places of `before` (the ids of the last read) made to hold for `after`
 * when one list begins with the other (a step that added or removed nodes at
 * the end, as an add and its undo do); else null.
 */
function placesAfter(places: IdTable<number> | null, before: readonly string[], after: readonly string[]): IdTable<number> | null {
  if (!places) return null;
  const common = Math.min(before.length, after.length);
  for (let i = 0; i < common; i++) if (before[i] !== after[i]) return null;
  for (let i = common; i < before.length; i++) places.delete(before[i] as string);
  for (let i = common; i < after.length; i++) places.set(after[i] as string, i);
  return places;
}

/**
 * The ids and records of the node table of `entries`, in order, keeping the
 * live record (from `live`, a capture of `current`) of every entry the live
 * map has too. A step changes a few entries and leaves the others in the same
 * order, so each entry is first compared with the live one at the same place
 * (the very same string when unchanged); any other entry is read, and the
 * live record of its id kept when that record still gives the same text. Only
 * a step that moved entries has the live ones looked up by id.
 */
function keptNodes(chunked: Chunked, live: LiveCapture, current: Record<string, NodeRecord>): { ids: string[]; records: NodeRecord[] } {
  const ids: string[] = [];
  const records: NodeRecord[] = [];
  const entries = flatOf(chunked);
  const liveEntries = flatOf(live.snapshot.entries);
  let placeOf: Map<string, number> | null = null;
  let j = 0;
  for (const entry of entries) {
    let id: string;
    let record: NodeRecord;
    if (j < liveEntries.length && liveEntries[j] === entry) {
      id = live.ids[j] as string;
      record = live.records[j] as NodeRecord;
      j++;
    } else {
      [id, record] = onlyMember(JSON.parse("{" + entry + "}") as Record<string, NodeRecord>);
      if (hasOwn(current, id)) {
        if (keptEntry(id, current[id]) === entry) record = current[id] as NodeRecord;
        if (live.ids[j] === id) j++;
        else {
          // The live entries ahead were moved or added in the middle: go on behind this node's.
          placeOf ??= new Map(live.ids.map((liveId, i) => [liveId, i]));
          const at = placeOf.get(id);
          if (at !== undefined && at >= j) j = at + 1;
        }
      }
    }
    ids.push(id);
    records.push(record);
  }
  return { ids, records };
}

/**
 * Makes the node table `nodes` hold exactly `records` under `ids`, in that
 * order, when it can without deleting a member: when its keys are the first
 * of `ids`, in order. Members are reassigned only where their record changed
 * (an assignment keeps a key's place) and the others added behind. False,
 * with nothing changed, otherwise: a table that lost members is slower to
 * write out as JSON in the engine ever after, so such a step gets a new table.
 * A table whose prototype is not the plain one (an id "__proto__" assigned
 * into it) is never kept.
 */
function writeNodesInPlace(nodes: Record<string, NodeRecord>, ids: readonly string[], records: readonly NodeRecord[]): boolean {
  if (Object.getPrototypeOf(nodes) !== Object.prototype) return false;
  const liveIds = Object.keys(nodes);
  if (liveIds.length > ids.length) return false;
  for (let i = 0; i < liveIds.length; i++) if (ids[i] !== liveIds[i]) return false;
  for (let i = 0; i < liveIds.length; i++) {
    if (nodes[ids[i] as string] === records[i]) continue;
    setMember(nodes, ids[i] as string, records[i] as NodeRecord);
    noteMemberWrite(ids[i] as string);
  }
  // `ids` follows a table's enumeration order, where integer-like keys come first: any in the tail
  // follow integer-like keys only, so adding them keeps the order.
  for (let i = liveIds.length; i < ids.length; i++) {
    setMember(nodes, ids[i] as string, records[i] as NodeRecord);
    noteMemberWrite(ids[i] as string);
  }
  return true;
}

/** A new node table holding `records` under `ids`, in that order. */
function tableOf(ids: readonly string[], records: readonly NodeRecord[]): Record<string, NodeRecord> {
  const nodes: Record<string, NodeRecord> = {};
  for (let i = 0; i < ids.length; i++) setMember(nodes, ids[i] as string, records[i] as NodeRecord);
  return nodes;
}

/** As JSON.parse does: an own member even for the id "__proto__". */
function setMember(nodes: Record<string, NodeRecord>, id: string, record: NodeRecord): void {
  if (id === "__proto__") Object.defineProperty(nodes, id, { value: record, writable: true, enumerable: true, configurable: true });
  else nodes[id] = record;
}

function onlyMember(table: Record<string, NodeRecord>): [string, NodeRecord] {
  const id = Object.keys(table)[0] as string;
  return [id, table[id]];
}

/**
 * `keepUnfolded` over one list, newest first: each snapshot in which one of `ids` is folded
 * is replaced by a copy with it unfolded, until every id met one where it is not folded.
 * Copies, not writes into the lists' entries, since a last read may share a snapshot.
 */
function unfoldBack(list: CapturedMap[], ids: readonly string[]): void {
  const walking = ids.map((id) => ({ prefix: JSON.stringify(id) + ":", at: -1 }));
  for (let i = list.length - 1; i >= 0 && walking.length; i--) {
    const snapshot = list[i] as CapturedMap;
    const writes = new Map<number, string>();
    for (let w = walking.length - 1; w >= 0; w--) {
      const walk = walking[w] as { prefix: string; at: number };
      walk.at = entryAt(snapshot.entries, walk.prefix, walk.at);
      const opened = walk.at < 0 ? null : unfoldedEntry(itemAt(snapshot.entries, walk.at) as string, walk.prefix);
      if (opened === null) {
        walking.splice(w, 1);
        continue;
      }
      writes.set(walk.at, opened);
    }
    if (writes.size) list[i] = { name: snapshot.name, rootId: snapshot.rootId, entries: patchedList(snapshot.entries, writes, snapshot.entries.length, []) };
  }
}

/** The place of the entry that starts with `prefix` (its id's key), trying `guess` first; -1 when none. */
function entryAt(entries: Chunked, prefix: string, guess: number): number {
  if (guess >= 0 && itemAt(entries, guess)?.startsWith(prefix)) return guess;
  const { chunks } = entries;
  for (let c = 0; c < chunks.length; c++) {
    const chunk = chunks[c] as readonly string[];
    for (let k = 0; k < chunk.length; k++) if ((chunk[k] as string).startsWith(prefix)) return c * CHUNK + k;
  }
  return -1;
}

/** The entry with its record's `folded` cleared, as the live record then writes it; null when it is not folded. */
function unfoldedEntry(entry: string, prefix: string): string | null {
  const record = JSON.parse(entry.slice(prefix.length)) as Partial<NodeRecord> | null;
  if (!record || typeof record !== "object" || record.folded !== true) return null;
  record.folded = false;
  return prefix + JSON.stringify(record);
}

/** The unfoldings outside a step each map keeps for the snapshots handed out before them. */
const KEPT_UNFOLDINGS = 32;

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

  /** Each map's latest unfoldings outside a step (`keepUnfolded`), oldest first. */
  private readonly unfoldings = new Map<string, { serial: number; ids: readonly string[] }[]>();
  private unfoldSerial = 0;
  /** For each snapshot `capture` handed out, the serial of the last unfolding before it. */
  private readonly captured = new WeakMap<CapturedMap, number>();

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
    const snapshot = readLive(map, this.newest(this.stackFor(map.id))).snapshot;
    this.captured.set(snapshot, this.unfoldSerial);
    return snapshot;
  }

  /**
   * A snapshot `capture` handed out when an interaction began, with the nodes unfolded
   * outside a step since (a drag's arrow key reaching into a folded branch) unfolded in it too.
   */
  private withUnfoldings(map: MapRecord, snapshot: CapturedMap): CapturedMap {
    const seen = this.captured.get(snapshot);
    if (seen === undefined || seen === this.unfoldSerial) return snapshot;
    const ids = (this.unfoldings.get(map.id) ?? []).filter((u) => u.serial > seen).flatMap((u) => u.ids);
    const one = [snapshot];
    unfoldBack(one, ids);
    return one[0] as CapturedMap;
  }

  /**
   * Records one step of `map`: `snapshot` when given (taken when an
   * interaction began), else the map as it is now. Drops the oldest step past
   * `UNDO_LIMIT` and empties the map's redo list.
   */
  push(map: MapRecord, snapshot?: SnapshotLike): void {
    const pair = this.stackFor(map.id);
    const prev = this.newest(pair);
    const entry = snapshot === undefined ? readLive(map, prev).snapshot : typeof snapshot === "string" ? captureText(snapshot, prev) : this.withUnfoldings(map, snapshot);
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
    const live = readLive(map, snapshot);
    pair.redo.push(live.snapshot);
    restoreMap(map, snapshot, stamp, live);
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
    const live = readLive(map, snapshot);
    pair.undo.push(live.snapshot);
    restoreMap(map, snapshot, stamp, live);
    return true;
  }

  /**
   * Tells the history that the nodes `ids` of `map` were unfolded outside any step (a node
   * reached inside a folded branch): each stays unfolded in the kept snapshots of either list,
   * from the newest back to the first where it is unfolded already or absent (the step
   * recorded there folded it or added it). So no undo or redo of another step folds it again,
   * while undoing the step that folded it, or that added it, still does what it did. A
   * snapshot `capture` handed out before gets them unfolded when it is recorded.
   */
  keepUnfolded(map: MapRecord, ids: readonly string[]): void {
    if (!ids.length) return;
    const pair = this.stackFor(map.id);
    unfoldBack(pair.undo, ids);
    unfoldBack(pair.redo, ids);
    const kept = this.unfoldings.get(map.id) ?? [];
    kept.push({ serial: ++this.unfoldSerial, ids: ids.slice() });
    // An interaction spans a few key presses: older unfoldings concern no snapshot still out.
    if (kept.length > KEPT_UNFOLDINGS) kept.splice(0, kept.length - KEPT_UNFOLDINGS);
    this.unfoldings.set(map.id, kept);
  }

  /** Empties every history (the demo reset). */
  clear(): void {
    this.undoStacks.clear();
    this.redoStacks.clear();
    this.unfoldings.clear();
  }
}
