/** The identity-free content signature of a store, used to recognise the untouched demo. */
import type { NodeRecord, StoreRecord } from "./types";
import { hasOwn } from "./basics";

/** Parent links followed at most when building a node's path. */
const MAX_PATH_STEPS = 256;

const SEP = "\u0001";


/**
 * The signature of `store`: per map its name, whether it is trashed, and one
 * row per node ([path of texts from the top down, order, note, colour, shape,
 * folded]) with the rows sorted; the maps sorted by name. Ids, times and
 * placement are left out, so two demo stores built at different times agree.
 * The chrome script's copy of this computation must give the same text.
 */
export function storeStructureSig(store: StoreRecord): string {
  const entries: Array<{ name: string; trashed: boolean; rows: string[] }> = [];
  for (const map of Object.values(store.maps || {})) {
    const nodes = (map && map.nodes) || {};
    const rows: string[] = [];
    for (const node of Object.values(nodes) as NodeRecord[]) {
      const texts: unknown[] = [node.text];
      let parent = node.parent;
      for (let step = 0; step < MAX_PATH_STEPS && typeof parent === "string"; step++) {
        if (!hasOwn(nodes, parent)) break;
        const up: NodeRecord = nodes[parent];
        texts.push(up.text);
        parent = up.parent;
      }
      const order = typeof node.order === "number" && Number.isFinite(node.order) ? node.order : 0;
      rows.push(JSON.stringify([texts.reverse().join(SEP), order, node.note || "", node.color || null, node.shape || null, !!node.folded]));
    }
    rows.sort();
    entries.push({ name: String(map.name), trashed: !!map.trashedAt, rows });
  }
  entries.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  return JSON.stringify(entries);
}
