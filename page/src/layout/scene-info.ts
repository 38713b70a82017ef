/**
 * The item table of a scene: node id to scene item, iterated in the scene's order. A build
 * after an edit makes it from the last build's table by the few entries the edit changed,
 * without copying the others (a layer over the same base, see `LayeredMap`); a table made
 * by changing one in place (a scene brought up to date below a node) changes only its own
 * layer, so the tables made from it or before it stay as they were.
 */
import type { IdTable } from "../model/id-table";
import { LayeredMap } from "./layered";
import type { SceneItem } from "./scene-types";

export class SceneInfo extends Map<string, SceneItem> {
  private constructor(
    private readonly items: LayeredMap<SceneItem>,
    /** The ids of the entries in the scene's order (the scene's own `order`). */
    private readonly order: readonly string[],
  ) {
    // A `Map` to whoever asks (`instanceof`), holding nothing itself: every method reads the layer.
    super();
  }

  /** The entries of `table`, whose keys are those of `order`; neither may change afterwards. */
  static of(table: IdTable<SceneItem>, order: readonly string[]): SceneInfo {
    return new SceneInfo(LayeredMap.of(table), order);
  }

  /**
   * The entries `layer` holds (made by `layerOver` and changed since) in the order of `order`,
   * which names each of them once.
   */
  static inOrder(layer: LayeredMap<SceneItem>, order: readonly string[]): SceneInfo {
    return new SceneInfo(layer, order);
  }

  /** A new layer holding what `from` holds, for `put` and `drop` before `inOrder` hands it out. */
  static layerOver(from: Map<string, SceneItem>): LayeredMap<SceneItem> {
    return LayeredMap.over(from instanceof SceneInfo ? from.items : from);
  }

  /** A table holding what `from` holds in its order, which may be changed in place without changing `from`. */
  static copy(from: SceneInfo): SceneInfo {
    return new SceneInfo(LayeredMap.over(from.items), from.order);
  }

  /**
   * The ids whose items may differ between `a` and `b` when both lie over one base (see
   * `LayeredMap.keysApart`); null otherwise (any may).
   */
  static keysApart(a: ReadonlyMap<string, SceneItem>, b: ReadonlyMap<string, SceneItem>): Set<string> | null {
    return a instanceof SceneInfo && b instanceof SceneInfo ? LayeredMap.keysApart(a.items, b.items) : null;
  }

  override get size(): number {
    return this.items.size;
  }

  override get(id: string): SceneItem | undefined {
    return this.items.get(id);
  }

  override has(id: string): boolean {
    return this.items.has(id);
  }

  /** Replaces the item of an id the table holds (a scene brought up to date in place). */
  override set(id: string, item: SceneItem): this {
    if (!this.items.has(id)) throw new Error(`the scene has no item ${JSON.stringify(id)} to replace`);
    this.items.put(id, item);
    return this;
  }

  /** Items are only ever replaced (see `set`): a scene's ids are its order's. */
  override delete(): boolean {
    throw new Error("a scene's items are not taken out");
  }

  override clear(): void {
    throw new Error("a scene's items are not taken out");
  }

  override *entries(): MapIterator<[string, SceneItem]> {
    for (const id of this.order) yield [id, this.items.get(id)!];
  }

  override *keys(): MapIterator<string> {
    yield* this.order;
  }

  override *values(): MapIterator<SceneItem> {
    for (const id of this.order) yield this.items.get(id)!;
  }

  override forEach(fn: (value: SceneItem, key: string, map: Map<string, SceneItem>) => void, thisArg?: unknown): void {
    for (const id of this.order) fn.call(thisArg, this.items.get(id)!, id, this);
  }

  override [Symbol.iterator](): MapIterator<[string, SceneItem]> {
    return this.entries();
  }
}

/** A table holding what `info` holds, in its order, which may be changed in place without changing `info`. */
export function copyItems(info: Map<string, SceneItem>): Map<string, SceneItem> {
  return info instanceof SceneInfo ? SceneInfo.copy(info) : new Map(info);
}
