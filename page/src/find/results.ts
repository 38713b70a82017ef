/** The find sheet's matches: pure over the open map and the search text. */
import { childrenOf, effectiveColor } from "../model/tree";
import type { MapRecord, NodeRecord } from "../model/types";
import { ROOT_DEFAULT } from "../model/vocabulary";
import { cutCodePoints } from "../editing/text";

/** At most this many results are listed. */
export const FIND_MAX_RESULTS = 20;
/** The note is shown up to this many characters. */
export const FIND_NOTE_CHARS = 30;

export interface FindResult {
  id: string;
  text: string;
  /** The start of the note ("" without one). */
  note: string;
  color: string;
}

/**
 * The nodes of `map` in the order of its node table whose text or note
 * contains the trimmed query in any letter case (every node for an empty
 * query), at most 20.
 */
export function findMatches(map: MapRecord | undefined, query: string): FindResult[] {
  if (!map) return [];
  const q = String(query ?? "").trim().toLowerCase();
  const out: FindResult[] = [];
  // The main branches are looked up once for all the results' colours, not once per result.
  let mains: NodeRecord[] | undefined;
  for (const node of Object.values(map.nodes)) {
    if (out.length >= FIND_MAX_RESULTS) break;
    const text = String(node.text ?? "");
    const note = String(node.note ?? "");
    if (q && !text.toLowerCase().includes(q) && !note.toLowerCase().includes(q)) continue;
    out.push({
      id: node.id,
      text,
      note: cutCodePoints(note, FIND_NOTE_CHARS),
      color: node.id === map.rootId ? node.color || ROOT_DEFAULT : effectiveColor(node.id, map, (mains ??= childrenOf(map.rootId, map))),
    });
  }
  return out;
}
