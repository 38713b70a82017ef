/**
 * Read-only maps and sets made from an earlier one by a few changes without copying it: the
 * changes lie over the earlier one's base, which nobody changes. The tree index of a large
 * map is made from the previous index after each edit; copying its tables would cost what
 * the map holds, where the edit changed a few entries. The changes are folded into a new base
 * once they grow to a part of it, so a lookup never looks through more than one layer.
 */

/** A deleted entry among the changes. */
const GONE: unique symbol = Symbol("gone");

/** Changes a layer holds at most, beyond a fixed few, as a part of its base's size. */
const FOLD_SHARE = 8;

export class LayeredMap<K, V> implements ReadonlyMap<K, V> {
  private constructor(
    private readonly base: ReadonlyMap<K, V>,
    private readonly over: Map<K, V | typeof GONE>,
    private count: number,
  ) {}

  /** `map` as a layer of no changes; `map` must not be changed afterwards. */
  static of<K, V>(map: Map<K, V>): LayeredMap<K, V> {
    return new LayeredMap(map, new Map(), map.size);
  }

  /**
   * A new layer holding what `from` holds, for `put` and `drop` to change before it is handed
   * out; `from` stays as it is.
   */
  static over<K, V>(from: ReadonlyMap<K, V>): LayeredMap<K, V> {
    if (from instanceof LayeredMap && from.over.size <= 16 + from.base.size / FOLD_SHARE) {
      return new LayeredMap(from.base, new Map(from.over), from.count);
    }
    return LayeredMap.of(new Map(from));
  }

  get size(): number {
    return this.count;
  }

  get(key: K): V | undefined {
    if (this.over.size) {
      const v = this.over.get(key);
      if (v !== undefined) return v === GONE ? undefined : v;
    }
    return this.base.get(key);
  }

  has(key: K): boolean {
    if (this.over.size) {
      const v = this.over.get(key);
      if (v !== undefined) return v !== GONE;
    }
    return this.base.has(key);
  }

  /** Sets an entry (only while the layer is being made). `value` is never undefined. */
  put(key: K, value: V): void {
    if (!this.has(key)) this.count++;
    this.over.set(key, value);
  }

  /** Deletes an entry (only while the layer is being made). */
  drop(key: K): void {
    if (!this.has(key)) return;
    this.count--;
    if (this.base.has(key)) this.over.set(key, GONE);
    else this.over.delete(key);
  }

  *entries(): MapIterator<[K, V]> {
    const over = this.over;
    for (const entry of this.base) if (!over.has(entry[0])) yield entry;
    for (const [k, v] of over) if (v !== GONE) yield [k, v];
  }

  *keys(): MapIterator<K> {
    for (const [k] of this.entries()) yield k;
  }

  *values(): MapIterator<V> {
    for (const [, v] of this.entries()) yield v;
  }

  forEach(fn: (value: V, key: K, map: ReadonlyMap<K, V>) => void): void {
    for (const [k, v] of this.entries()) fn(v, k, this);
  }

  [Symbol.iterator](): MapIterator<[K, V]> {
    return this.entries();
  }
}

/** A read-only set made the same way (see `LayeredMap`). */
export class LayeredSet<K> implements ReadonlySet<K> {
  private constructor(private readonly members: LayeredMap<K, true>) {}

  /** `set` as a layer of no changes; `set` must not be changed afterwards. */
  static of<K>(set: Set<K>): LayeredSet<K> {
    const map = new Map<K, true>();
    for (const k of set) map.set(k, true);
    return new LayeredSet(LayeredMap.of(map));
  }

  /** A new layer holding what `from` holds, for `add` and `delete` to change before it is handed out. */
  static over<K>(from: ReadonlySet<K>): LayeredSet<K> {
    if (from instanceof LayeredSet) return new LayeredSet(LayeredMap.over(from.members));
    return LayeredSet.of(new Set(from));
  }

  get size(): number {
    return this.members.size;
  }

  has(key: K): boolean {
    return this.members.has(key);
  }

  /** Adds a member (only while the layer is being made). */
  add(key: K): void {
    this.members.put(key, true);
  }

  /** Deletes a member (only while the layer is being made); true when it was one. */
  delete(key: K): boolean {
    const was = this.members.has(key);
    this.members.drop(key);
    return was;
  }

  *keys(): SetIterator<K> {
    for (const [k] of this.members) yield k;
  }

  values(): SetIterator<K> {
    return this.keys();
  }

  *entries(): SetIterator<[K, K]> {
    for (const k of this.keys()) yield [k, k];
  }

  forEach(fn: (value: K, key: K, set: ReadonlySet<K>) => void): void {
    for (const k of this.keys()) fn(k, k, this);
  }

  [Symbol.iterator](): SetIterator<K> {
    return this.keys();
  }
}
