/**
 * The journal of node writes: the ids of the node records changed in place,
 * put into a map's node table or taken out of it, in the order they were
 * written. Every code that writes a node record of a map notes the node's
 * id here (`noteNodeWrite`), every code that puts a record into a node table
 * notes it as a member write (`noteMemberWrite`: a new key goes behind the
 * others, a record put under a key the table has keeps its place), and every
 * code that takes one out notes its removal (`noteNodeRemoved`: a key taken
 * out and put back moves to the end of the table's order). What keeps
 * something made from a map's records (the undo history's last snapshot of
 * each map) asks for the ids noted since it was made (`writtenSince`) and
 * reads only those again, instead of comparing every record of the map.
 *
 * A node table replaced as a whole (a new map, a merge from the disk) is not
 * a node write: whoever relies on the journal also checks that the table is
 * the one it read, or one that took its place with the writes between them
 * noted (`noteTableReplaced`, as an undo does).
 *
 * Checking (`checkNodeWrites`, on in the tests and the self-test; a page
 * loaded with `window.__opalWrightCheckNodeWrites` true starts with it on):
 * whoever relies on the journal compares what it made from it with a reading
 * of the whole map, and throws when a node was changed without a note, so a
 * writer that forgets to note its writes fails the tests that run it.
 */

/** A place in the journal: the writes noted before it was taken. */
export type WriteMark = number;

/** The journal keeps this many ids at most; past it, it starts again and older marks say "unknown". */
const KEPT = 1 << 15;

/** The mark of `written[0]`. */
let first = 0;
let written: string[] = [];
/** What each write of `written` did: wrote a record in place, put one into a table, took one out. */
const IN_PLACE = 0;
const PUT = 1;
const REMOVED = 2;
let kinds: number[] = [];
/** Each table that took another's place: the one it replaced. */
const replaced = new WeakMap<object, object>();
let checking = (globalThis as { __opalWrightCheckNodeWrites?: unknown }).__opalWrightCheckNodeWrites === true;

function note(id: string, kind: number): void {
  if (written.length >= KEPT) {
    first += written.length;
    written = [];
    kinds = [];
  }
  written.push(id);
  kinds.push(kind);
}

/** Notes that the node record `id` (of whichever map) was written in place. */
export function noteNodeWrite(id: string): void {
  note(id, IN_PLACE);
}

/** Notes that a node table (of whichever map) got a record under `id`. */
export function noteMemberWrite(id: string): void {
  note(id, PUT);
}

/** Notes that a node table (of whichever map) lost its member `id`. */
export function noteNodeRemoved(id: string): void {
  note(id, REMOVED);
}

/** `noteNodeRemoved` for each id. */
export function noteNodesRemoved(ids: Iterable<string>): void {
  for (const id of ids) note(id, REMOVED);
}

/**
 * Notes that the node table `next` took the place of `table` in its map, holding the same
 * records in the same order but for the writes noted before this call.
 */
export function noteTableReplaced(table: object, next: object): void {
  replaced.set(next, table);
}

/** Whether `now` is `table`, or took its place (maybe through others) as `noteTableReplaced` says. */
export function tableFollows(table: object, now: object): boolean {
  for (let t: object | undefined = now, steps = 0; t && steps < 8; t = replaced.get(t), steps++) if (t === table) return true;
  return false;
}

/** The journal's place now. */
export function writeMark(): WriteMark {
  return first + written.length;
}

/** What was noted since a mark: the ids written, those of them put into a table, and those taken out of one. */
export interface Writes {
  readonly ids: ReadonlySet<string>;
  readonly members: ReadonlySet<string>;
  readonly removed: ReadonlySet<string>;
}

const NONE: Writes = { ids: new Set(), members: new Set(), removed: new Set() };

/** The writes noted since `mark`, or null when the journal no longer reaches back to it. */
export function writtenSince(mark: WriteMark): Writes | null {
  if (mark < first || mark > first + written.length) return null;
  if (mark === first + written.length) return NONE;
  const ids = new Set<string>();
  const members = new Set<string>();
  const removed = new Set<string>();
  for (let i = mark - first; i < written.length; i++) {
    const id = written[i] as string;
    ids.add(id);
    if (kinds[i] === PUT) members.add(id);
    else if (kinds[i] === REMOVED) removed.add(id);
  }
  return { ids, members, removed };
}

/** Turns the checks against a full reading on or off (see the module comment). */
export function checkNodeWrites(on: boolean): void {
  checking = on;
}

/** Whether readers of the journal check what they made against a full reading. */
export function checkingNodeWrites(): boolean {
  return checking;
}

/** The error a check throws when the node `id` was changed without a note. */
export function unnotedWrite(id: string | undefined, what: string): Error {
  return new Error(`The node ${JSON.stringify(id ?? "?")} was changed without a note to the node-write journal (${what})`);
}

/** Whether the engine puts a new key `id` behind a table's other keys (an integer-like key goes in front, in numeric order). */
export function entersLast(id: string): boolean {
  return !(/^(?:0|[1-9]\d*)$/.test(id) && Number(id) < 4294967295);
}
