/**
 * The tree queries over the page's current map: each takes an optional map
 * and defaults to the active map of the page's store.
 */
import * as tree from "./model/tree";
import type { MapRecord, NodeRecord } from "./model/types";
import { state } from "./state";

/** The active map of the page's store, or undefined when `activeMapId` names no map. */
export function currentMap(): MapRecord | undefined {
  return tree.activeMap(state.store);
}

/** The children of `id` in sibling order. */
export function childrenOf(id: string, map: MapRecord | undefined = currentMap()): NodeRecord[] {
  return tree.childrenOf(id, map);
}

/** The number of parent steps from `id` up to the top. */
export function nodeDepth(id: string, map: MapRecord | undefined = currentMap()): number {
  return tree.nodeDepth(id, map);
}

/** The ids drawn with the current folds. */
export function visibleIds(map: MapRecord | undefined = currentMap()): Set<string> {
  return tree.visibleIds(map);
}

/** All descendants of `id` in pre-order. */
export function descendantsOf(id: string, map: MapRecord | undefined = currentMap()): string[] {
  return tree.descendantsOf(id, map);
}

/** The colour the branch of `id` is painted with. */
export function effectiveColor(id: string, map: MapRecord | undefined = currentMap()): string {
  return tree.effectiveColor(id, map);
}

/** The map's dot colour in the library and tabs. */
export function mapDotColor(map: MapRecord | undefined = currentMap()): string {
  return tree.mapDotColor(map);
}
