/**
 * A table by string key (node ids, label texts) for the memos that hold one
 * entry per node of a map. It answers like a `Map` but for its order: its
 * keys come in the engine's property order (integer-like keys first), so it
 * is only for lookups and for passes whose order does not matter.
 *
 * The entries live in a prototype-less object. In WebKit's engine a `Map`
 * entry costs about four times the memory of an object property, and the
 * editor keeps several such memos for every node: at 20,000 nodes each
 * `Map` is about 4 MB, the table about 1 MB.
 */
export class IdTable<V> {
  #entries: Record<string, V> = Object.create(null) as Record<string, V>;
  #size = 0;

  get size(): number {
    return this.#size;
  }

  get(key: string): V | undefined {
    return this.#entries[key];
  }

  has(key: string): boolean {
    return key in this.#entries;
  }

  set(key: string, value: V): this {
    if (!(key in this.#entries)) this.#size++;
    this.#entries[key] = value;
    return this;
  }

  delete(key: string): boolean {
    if (!(key in this.#entries)) return false;
    delete this.#entries[key];
    this.#size--;
    return true;
  }

  clear(): void {
    this.#entries = Object.create(null) as Record<string, V>;
    this.#size = 0;
  }

  /** The keys as they are now: the table may be changed while the list is walked. */
  keys(): string[] {
    return Object.keys(this.#entries);
  }

  /** The entries as they are now (see `keys`). */
  entries(): Array<[string, V]> {
    const table = this.#entries;
    return Object.keys(table).map((key) => [key, table[key]!]);
  }

  [Symbol.iterator](): Iterator<[string, V]> {
    return this.entries()[Symbol.iterator]();
  }
}

/** The place of each id of `ids` (a table's keys, in order). */
export function placesOf(ids: readonly string[]): IdTable<number> {
  const places = new IdTable<number>();
  for (let i = 0; i < ids.length; i++) places.set(ids[i] as string, i);
  return places;
}
