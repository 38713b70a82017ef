/** Small hand-made maps for the model tests. */
import type { MapRecord, NodeRecord } from "../../page/src/model/types";

/** One node row: [id, parent, text?, extra fields?]. */
export type NodeRow = [string, string | null, string?, Partial<NodeRecord>?];

/** A map built from rows; the first row is the root unless `rootId` says otherwise. */
export function mapOf(rows: NodeRow[], rootId = rows[0][0]): MapRecord {
  const nodes: Record<string, NodeRecord> = {};
  rows.forEach(([id, parent, text, extra], i) => {
    nodes[id] = {
      id,
      text: text ?? id,
      note: "",
      parent,
      color: null,
      folded: false,
      shape: null,
      viewHints: {},
      created: 1,
      modified: 1,
      order: i,
      ...extra,
    };
  });
  return { id: "m1", name: "Test", created: 1, modified: 1, rootId, nodes, view: "organic" };
}
