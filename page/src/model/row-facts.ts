/**
 * What a map's row in the library and its tab show of its nodes: the dot
 * colour and whether the root has children. Both take a pass over the whole
 * map, and the library draws a row for every map after every edit; so the
 * facts of a map that is not the active one are kept until its nodes table,
 * its root or its `modified` stamp changes, which every change of such a map
 * does (edits happen on the active map; a merge from the disk brings new
 * records and a new stamp). The active map is read anew each time: two of its
 * edits may fall within one millisecond (within one refresh of the chrome
 * it is read once, see `map-facts.ts`).
 */
import { mapFacts } from "./map-facts";
import type { MapRecord } from "./types";

export interface RowFacts {
  /** `mapDotColor` of the map. */
  dot: string;
  /** Whether the root has children. */
  hasKids: boolean;
}

const kept = new WeakMap<MapRecord, { nodes: unknown; rootId: string; modified: number; facts: RowFacts }>();

/** The row facts of `map`; `active` when it is the map being edited. */
export function rowFacts(map: MapRecord, active: boolean): RowFacts {
  const last = kept.get(map);
  if (!active && last && last.nodes === map.nodes && last.rootId === map.rootId && Object.is(last.modified, map.modified)) return last.facts;
  const { dot, hasKids } = mapFacts(map);
  const facts = { dot, hasKids };
  kept.set(map, { nodes: map.nodes, rootId: map.rootId, modified: map.modified, facts });
  return facts;
}
