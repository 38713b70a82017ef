/**
 * The tree index is kept per map while its records say the same: every change the index
 * reads (a record replaced by another object, one record gone and another added, a
 * parent, order, colour or fold changed in place) must give the index a fresh build gives.
 */
import { describe, expect, it } from "vitest";
import type { MapRecord } from "../../page/src/model/types";
import { indexMap } from "../../page/src/layout/tree-index";
import { buildMap } from "./map-fixture";

function sample(): MapRecord {
  return buildMap("Root", [{ text: "A", kids: ["A1", "A2"] }, { text: "B", kids: ["B1"] }, "C"], "classic");
}

/** The index as plain values, with the records in its lists named by id and checked to be the map's own. */
function indexValues(map: MapRecord) {
  const idx = indexMap(map);
  const kids: Record<string, string[]> = {};
  for (const [id, list] of idx.kids) {
    for (const k of list) expect(k, `child ${k.id} of ${id}`).toBe(map.nodes[k.id]);
    kids[id] = list.map((k) => k.id);
  }
  return { kids, depth: Object.fromEntries(idx.depth), color: Object.fromEntries(idx.color), vis: [...idx.vis].sort() };
}

/** A fresh index: the same records copied into a new map, so no memo can answer. */
function freshValues(map: MapRecord) {
  const copy: MapRecord = { ...map, nodes: Object.fromEntries(Object.entries(map.nodes).map(([id, n]) => [id, { ...n }])) };
  return indexValues(copy);
}

describe("the kept tree index", () => {
  const edits: Array<[string, (map: MapRecord) => void]> = [
    ["a record replaced by a copy", (m) => (m.nodes.n2 = { ...m.nodes.n2!, text: "A1 again" })],
    ["one record gone and another added", (m) => {
      delete m.nodes.n3;
      m.nodes.n9 = { ...m.nodes.n2!, id: "n9", text: "New", order: 5 };
    }],
    ["a parent changed in place", (m) => (m.nodes.n5!.parent = "n1")],
    ["an order changed in place", (m) => (m.nodes.n2!.order = 9)],
    ["a colour changed in place", (m) => (m.nodes.n1!.color = "#123456")],
    ["a fold changed in place", (m) => (m.nodes.n1!.folded = true)],
  ];
  it.each(edits)("follows %s", (_name, edit) => {
    const map = sample();
    indexValues(map);
    edit(map);
    expect(indexValues(map)).toEqual(freshValues(map));
  });
});
