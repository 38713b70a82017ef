/**
 * The JSON text of node records, exactly as `JSON.stringify` writes it, without writing again
 * what did not change. Each record's text is kept with an outline of the record as it was then
 * (keys in enumeration order, which JSON text follows, and the primitive values); comparing a
 * record with its outline is several times cheaper than writing the record on its own, and
 * between two undo steps most records of a map stay as they were.
 */

/** The outline of a value: a primitive as it is, an array or plain object as a `Shape`. */
type Outline = unknown;

class Shape {
  constructor(
    /** Keys of a plain object in enumeration order; null for an array. */
    readonly keys: string[] | null,
    readonly values: Outline[],
    /** A value that may write itself its own way (a date, a class instance): never unchanged. */
    readonly opaque: boolean,
  ) {}
}

function isPlain(value: object): boolean {
  const proto = Object.getPrototypeOf(value);
  return (proto === Object.prototype || proto === null) && !Object.prototype.hasOwnProperty.call(value, "toJSON");
}

function outlineOf(value: unknown): Outline {
  if (typeof value !== "object" || value === null) return value;
  if (Array.isArray(value)) return new Shape(null, value.map(outlineOf), false);
  if (!isPlain(value)) return new Shape(null, [], true);
  const keys: string[] = [];
  const values: Outline[] = [];
  for (const k in value) {
    keys.push(k);
    values.push(outlineOf((value as Record<string, unknown>)[k]));
  }
  return new Shape(keys, values, false);
}

/** Whether `value` still has the outline `o`, so its JSON text is still the same. */
function matches(value: unknown, o: Outline): boolean {
  if (!(o instanceof Shape)) return (typeof value !== "object" || value === null) && Object.is(value, o);
  if (o.opaque || typeof value !== "object" || value === null) return false;
  if (o.keys === null) {
    if (!Array.isArray(value) || value.length !== o.values.length) return false;
    for (let i = 0; i < value.length; i++) if (!matches(value[i], o.values[i])) return false;
    return true;
  }
  if (Array.isArray(value) || !isPlain(value)) return false;
  const { keys, values } = o;
  let i = 0;
  for (const k in value) {
    if (k !== keys[i]) return false;
    const v = (value as Record<string, unknown>)[k];
    const ov = values[i];
    // Most members are primitives: compared here without a call.
    if (ov instanceof Shape) {
      if (!matches(v, ov)) return false;
    } else if ((typeof v === "object" && v !== null) || !Object.is(v, ov)) return false;
    i++;
  }
  return i === keys.length;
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
