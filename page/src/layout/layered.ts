/**
 * Read-only maps and sets by string key made from an earlier one by a few changes without
 * copying it: the changes lie over the earlier one's base, which nobody changes. The tree
 * index of a large map is made from the previous index after each edit; copying its tables
 * would cost what the map holds, where the edit changed a few entries. The changes are folded
 * into a new base once they grow to a part of it, so a lookup never looks through more than
 * one layer. A base is an `IdTable` (a quarter of a `Map`'s memory in WebKit's engine), so
 * these maps, like it, iterate in the engine's property order: they are for lookups.
 */
import { IdTable } from "../model/id-table";

/** A deleted entry among the changes. */
const GONE: unique symbol = Symbol("gone");

/** Changes a layer holds at most, beyond a fixed few, as a part of its base's size. */
const FOLD_SHARE = 8;

export class LayeredMap<V> implements ReadonlyMap<string, V> {
  private constructor(
    private readonly base: IdTable<V>,
    private readonly over: Map<string, V | typeof GONE>,
    private count: number,
  ) {}

  /** `table` as a layer of no changes; `table` must not be changed afterwards. */
  static of<V>(table: IdTable<V>): LayeredMap<V> {
    return new LayeredMap(table, new Map(), table.size);
  }

  /**
   * A new layer holding what `from` holds, for `put` and `drop` to change before it is handed
   * out; `from` stays as it is.
   */
  static over<V>(from: ReadonlyMap<string, V>): LayeredMap<V> {
    if (from instanceof LayeredMap && from.over.size <= 16 + from.base.size / FOLD_SHARE) {
      return new LayeredMap(from.base, new Map(from.over), from.count);
    }
    const table = new IdTable<V>();
    for (const [k, v] of from) table.set(k, v);
    return LayeredMap.of(table);
  }

  get size(): number {
    return this.count;
  }

  /**
   * The keys whose entries may differ between `a` and `b` (each once), when both lie over one
   * base: only their changes can. Null otherwise (any key may).
   */
  static keysApart<V>(a: ReadonlyMap<string, V>, b: ReadonlyMap<string, V>): Set<string> | null {
    if (!(a instanceof LayeredMap) || !(b instanceof LayeredMap) || a.base !== b.base) return null;
    const keys = new Set<string>(a.over.keys());
    for (const k of b.over.keys()) keys.add(k);
    return keys;
  }

  get(key: string): V | undefined {
    if (this.over.size) {
      const v = this.over.get(key);
      if (v !== undefined) return v === GONE ? undefined : v;
    }
    return this.base.get(key);
  }

  has(key: string): boolean {
    if (this.over.size) {
      const v = this.over.get(key);
      if (v !== undefined) return v !== GONE;
    }
    return this.base.has(key);
  }

  /** Sets an entry (only while the layer is being made). `value` is never undefined. */
  put(key: string, value: V): void {
    if (!this.has(key)) this.count++;
    this.over.set(key, value);
  }

  /** Deletes an entry (only while the layer is being made). */
  drop(key: string): void {
    if (!this.has(key)) return;
    this.count--;
    if (this.base.has(key)) this.over.set(key, GONE);
    else this.over.delete(key);
  }

  *entries(): MapIterator<[string, V]> {
    const over = this.over;
    for (const entry of this.base) if (!over.has(entry[0])) yield entry;
    for (const [k, v] of over) if (v !== GONE) yield [k, v];
  }

  *keys(): MapIterator<string> {
    // Through the base's keys: its entries would make a pair for every key.
    const over = this.over;
    for (const k of this.base.keys()) if (!over.has(k)) yield k;
    for (const [k, v] of over) if (v !== GONE) yield k;
  }

  *values(): MapIterator<V> {
    for (const [, v] of this.entries()) yield v;
  }

  forEach(fn: (value: V, key: string, map: ReadonlyMap<string, V>) => void): void {
    for (const [k, v] of this.entries()) fn(v, k, this);
  }

  [Symbol.iterator](): MapIterator<[string, V]> {
    return this.entries();
  }
}

/** A read-only set made the same way (see `LayeredMap`). */
export class LayeredSet implements ReadonlySet<string> {
  private constructor(private readonly members: LayeredMap<true>) {}

  /** The keys of `table` as a layer of no changes; `table` must not be changed afterwards. */
  static of(table: IdTable<true>): LayeredSet {
    return new LayeredSet(LayeredMap.of(table));
  }

  /** A new layer holding what `from` holds, for `add` and `delete` to change before it is handed out. */
  static over(from: ReadonlySet<string>): LayeredSet {
    if (from instanceof LayeredSet) return new LayeredSet(LayeredMap.over(from.members));
    const table = new IdTable<true>();
    for (const k of from) table.set(k, true);
    return LayeredSet.of(table);
  }

  get size(): number {
    return this.members.size;
  }

  /** The keys whose membership may differ between `a` and `b` (see `LayeredMap.keysApart`). */
  static keysApart(a: ReadonlySet<string>, b: ReadonlySet<string>): Set<string> | null {
    if (!(a instanceof LayeredSet) || !(b instanceof LayeredSet)) return null;
    return LayeredMap.keysApart(a.members, b.members);
  }

  has(key: string): boolean {
    return this.members.has(key);
  }

  /** Adds a member (only while the layer is being made). */
  add(key: string): void {
    this.members.put(key, true);
  }

  /** Deletes a member (only while the layer is being made); true when it was one. */
  delete(key: string): boolean {
    const was = this.members.has(key);
    this.members.drop(key);
    return was;
  }

  *keys(): SetIterator<string> {
    yield* this.members.keys();
  }

  values(): SetIterator<string> {
    return this.keys();
  }

  *entries(): SetIterator<[string, string]> {
    for (const k of this.keys()) yield [k, k];
  }

  forEach(fn: (value: string, key: string, set: ReadonlySet<string>) => void): void {
    for (const k of this.keys()) fn(k, k, this);
  }

  [Symbol.iterator](): SetIterator<string> {
    return this.keys();
  }
}
