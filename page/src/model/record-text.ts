/**
 * The JSON text of node records, exactly as `JSON.stringify` writes it, without writing again
 * what did not change. Each record's text is kept with an outline of the record as it was then
 * (keys in enumeration order, which JSON text follows, and the primitive values); comparing a
 * record with its outline is several times cheaper than writing the record on its own, and
 * between two undo steps most records of a map stay as they were.
 */
import { hasOwn } from "./basics";

/**
 * The outline of a value, flat: one list per record rather than a tree of small records, so a
 * check reads few objects besides the record itself (on a large map, reading that memory is
 * most of what a check of every record costs). In the order of the JSON text: a primitive
 * stands as itself; a plain object as the list of its keys (one list shared by the objects with
 * the same keys in the same order), then the outlines of its values; an array as `LIST`, its
 * length, then the outlines of its elements; any other object (a date, a class instance, one
 * with its own `toJSON`) as `OPAQUE`, which never matches, since it may write itself its own way.
 */
type Outline = unknown[];

const LIST = Object.freeze({ list: true });
const OPAQUE = Object.freeze({ opaque: true });

/** Key lists by their text, so that objects with the same keys share one list. */
const keyLists = new Map<string, string[]>();
/** Beyond this many different key lists the table starts again (lists are then shared less). */
const KEY_LISTS_MAX = 512;

function sharedKeys(keys: string[]): string[] {
  // A separator no key holds unescaped: JSON text of each key.
  const text = JSON.stringify(keys);
  const known = keyLists.get(text);
  if (known) return known;
  if (keyLists.size >= KEY_LISTS_MAX) keyLists.clear();
  keyLists.set(text, keys);
  return keys;
}

function isPlain(value: object): boolean {
  const proto = Object.getPrototypeOf(value);
  return (proto === Object.prototype || proto === null) && !hasOwn(value, "toJSON");
}

function outlineInto(value: unknown, out: Outline): void {
  if (typeof value !== "object" || value === null) {
    out.push(value);
    return;
  }
  if (Array.isArray(value)) {
    out.push(LIST, value.length);
    for (let i = 0; i < value.length; i++) outlineInto(value[i], out);
    return;
  }
  if (!isPlain(value)) {
    out.push(OPAQUE);
    return;
  }
  const keys: string[] = [];
  for (const k in value) keys.push(k);
  out.push(sharedKeys(keys));
  for (const k of keys) outlineInto((value as Record<string, unknown>)[k], out);
}

function outlineOf(value: unknown): Outline {
  const out: Outline = [];
  outlineInto(value, out);
  return out;
}

/**
 * Whether `value` still has the outline that starts at `at` in `o`: the place just past that
 * outline when it has, else -1.
 */
function matchAt(value: unknown, o: Outline, at: number): number {
  const head = o[at++];
  if (typeof head !== "object" || head === null) return (typeof value !== "object" || value === null) && Object.is(value, head) ? at : -1;
  if (head === OPAQUE || typeof value !== "object" || value === null) return -1;
  if (head === LIST) {
    if (!Array.isArray(value) || value.length !== o[at++]) return -1;
    for (let i = 0; i < value.length && at >= 0; i++) at = matchAt(value[i], o, at);
    return at;
  }
  if (Array.isArray(value) || !isPlain(value)) return -1;
  const keys = head as string[];
  let i = 0;
  for (const k in value) {
    if (k !== keys[i]) return -1;
    const v = (value as Record<string, unknown>)[k];
    const ov = o[at];
    // Most members are primitives: compared here without a call.
    if (typeof ov === "object" && ov !== null) {
      at = matchAt(v, o, at);
      if (at < 0) return -1;
    } else if ((typeof v === "object" && v !== null) || !Object.is(v, ov)) return -1;
    else at++;
    i++;
  }
  return i === keys.length ? at : -1;
}

/** Whether `value` still has the outline `o`, so its JSON text is still the same. */
function matches(value: unknown, o: Outline): boolean {
  return matchAt(value, o, 0) === o.length;
}

/** The entry text last made for each record, with the key it stood under and its outline then. */
const entryMemo = new WeakMap<object, { key: string; entry: string; outline: Outline }>();

/**
 * `"<key>":<JSON of record>`, the member text of a record in its table, when the record is
 * unchanged since its text was last made: the very string made then (so texts kept
 * elsewhere share it). Null when the record changed or has no text yet.
 */
export function keptEntry(key: string, record: unknown): string | null {
  if (typeof record !== "object" || record === null) return null;
  const hit = entryMemo.get(record);
  return hit && hit.key === key && matches(record, hit.outline) ? hit.entry : null;
}

/**
 * The member text of a record in its table written anew (and kept for `keptEntry`), or
 * null when `JSON.stringify` leaves the member out (an undefined record, say).
 */
export function freshEntry(key: string, record: unknown): string | null {
  const body = JSON.stringify(record) as string | undefined;
  if (body === undefined) return null;
  const entry = JSON.stringify(key) + ":" + body;
  if (typeof record === "object" && record !== null) entryMemo.set(record, { key, entry, outline: outlineOf(record) });
  return entry;
}

/** The member text of a record in its table: kept when unchanged, else written anew. */
export function recordEntry(key: string, record: unknown): string | null {
  return keptEntry(key, record) ?? freshEntry(key, record);
}
