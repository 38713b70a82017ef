/**
 * The tree index is kept per map while its records say the same: every change the index
 * reads (a record replaced by another object, one record gone and another added, a
 * parent, order, colour or fold changed in place), noted to the node-write journal as the
 * page's writers note theirs, must give the index a fresh build gives.
 */
import { describe, expect, it } from "vitest";
import type { MapRecord, NodeRecord } from "../../page/src/model/types";
import { childIndex } from "../../page/src/model/tree";
import { seededRandom } from "./helpers/seeded-random";
import { descendantTotal, indexMap } from "../../page/src/layout/tree-index";
import { noteMemberWrite, noteNodeRemoved, noteNodeWrite } from "../../page/src/model/node-writes";
import { buildMap, makeNodeRecord } from "./map-fixture";

function sample(): MapRecord {
  return buildMap("Root", [{ text: "A", kids: ["A1", "A2"] }, { text: "B", kids: ["B1"] }, "C"], "classic");
}

/** The index as plain values, with the records in its lists named by id and checked to be the map's own. */
function indexValues(map: MapRecord) {
  const idx = indexMap(map);
  const kids: Array<[string, string[]]> = [];
  for (const [id, list] of idx.kids) {
    for (const k of list) expect(k, `child ${k.id} of ${id}`).toBe(map.nodes[k.id]);
    kids.push([id, list.map((k) => k.id)]);
  }
  return { kids: Object.fromEntries(kids), depth: Object.fromEntries(idx.depth), color: Object.fromEntries(idx.color), vis: [...idx.vis].sort() };
}

/** A fresh index: the same records copied into a new map, so no memo can answer. */
function freshValues(map: MapRecord) {
  const copy: MapRecord = { ...map, nodes: Object.fromEntries(Object.entries(map.nodes).map(([id, n]) => [id, { ...n }])) };
  return indexValues(copy);
}

describe("the kept tree index", () => {
  const edits: Array<[string, (map: MapRecord) => void]> = [
    ["a record replaced by a copy", (m) => ((m.nodes.n2 = { ...m.nodes.n2!, text: "A1 again" }), noteMemberWrite("n2"))],
    ["one record gone and another added", (m) => {
      delete m.nodes.n3;
      noteNodeRemoved("n3");
      m.nodes.n9 = { ...m.nodes.n2!, id: "n9", text: "New", order: 5 };
      noteMemberWrite("n9");
    }],
    ["a parent changed in place", (m) => ((m.nodes.n5!.parent = "n1"), noteNodeWrite("n5"))],
    ["an order changed in place", (m) => ((m.nodes.n2!.order = 9), noteNodeWrite("n2"))],
    ["a colour changed in place", (m) => ((m.nodes.n1!.color = "#123456"), noteNodeWrite("n1"))],
    ["a fold changed in place", (m) => ((m.nodes.n1!.folded = true), noteNodeWrite("n1"))],
  ];
  it.each(edits)("follows %s", (_name, edit) => {
    const map = sample();
    indexValues(map);
    edit(map);
    expect(indexValues(map)).toEqual(freshValues(map));
  });
});

describe("the tree index's tables", () => {
  // Ids an object would take from its prototype or keep as array indexes are entries like any other.
  const ids = ["__proto__", "constructor", "0", "42", "toString"];

  it("hold ids of every form, freshly built and after an edit", () => {
    const map = buildMap("Root", [{ text: "A", kids: ["A1"] }, "B"], "classic");
    // Rename n1 (A), n2 (A1) and n3 (B) to the awkward ids, keeping the tree.
    const [a, a1, b] = ids;
    const rename: Record<string, string> = { n1: a!, n2: a1!, n3: b! };
    // As a file read with JSON.parse gives them: "__proto__" an own key.
    const nodes: MapRecord["nodes"] = Object.fromEntries(
      Object.values(map.nodes).map((n) => {
        const id = rename[n.id] ?? n.id;
        return [id, { ...n, id, parent: n.parent && (rename[n.parent] ?? n.parent) }];
      }),
    );
    map.nodes = nodes;
    const built = indexValues(map);
    expect(built.kids).toEqual({ r: [a, b], [a!]: [a1] });
    expect(built.depth).toEqual({ r: 0, [a!]: 1, [a1!]: 2, [b!]: 1 });
    expect(built.vis).toEqual(["r", a, a1, b].sort());

    // A child added under an awkward id, one folded away, one gone: the made-over index is a fresh one's.
    nodes[ids[3]!] = { ...nodes[a1!]!, id: ids[3]!, parent: a1!, order: 0 };
    nodes[ids[4]!] = { ...nodes[b!]!, id: ids[4]!, parent: b!, order: 0 };
    nodes[a!]!.folded = true;
    noteMemberWrite(ids[3]!);
    noteMemberWrite(ids[4]!);
    noteNodeWrite(a!);
    expect(indexValues(map)).toEqual(freshValues(map));
    delete nodes[ids[4]!];
    noteNodeRemoved(ids[4]!);
    expect(indexValues(map)).toEqual(freshValues(map));
    expect(indexMap(map).vis.has(a1!)).toBe(false);
    expect(indexMap(map).depth.has(ids[4]!)).toBe(false);
  });
});

describe("the descendant count of the index", () => {
  /** The ids a walk from `id` through the records naming their parent reaches, `id` left out. */
  function walked(map: MapRecord, id: string): number {
    const seen = new Set([id]);
    for (let grew = true; grew; ) {
      grew = false;
      for (const n of Object.values(map.nodes)) if (typeof n.parent === "string" && seen.has(n.parent) && !seen.has(n.id)) (seen.add(n.id), (grew = true));
    }
    return seen.size - 1;
  }
  // The root's count is read from the index's depths: records that name no reachable parent
  // (gone, themselves, each other) are neither descendants nor given a depth.
  const shapes: Array<[string, (map: MapRecord) => void]> = [
    ["a plain tree", () => {}],
    ["a folded branch", (m) => (m.nodes.n1!.folded = true)],
    ["an orphan subtree", (m) => ((m.nodes.x1 = makeNodeRecord("x1", "Orphan", "gone", 0)), (m.nodes.x2 = makeNodeRecord("x2", "Below", "x1", 0)))],
    ["a node its own parent", (m) => (m.nodes.x1 = makeNodeRecord("x1", "Loop", "x1", 0))],
    ["two nodes each other's parent, one with a child", (m) => {
      m.nodes.x1 = makeNodeRecord("x1", "One", "x2", 0);
      m.nodes.x2 = makeNodeRecord("x2", "Two", "x1", 0);
      m.nodes.x3 = makeNodeRecord("x3", "Three", "x2", 1);
    }],
  ];
  it.each(shapes)("is what a walk reaches for every node of %s, fresh and after edits", (_name, shape) => {
    const map = sample();
    shape(map);
    const check = () => {
      const idx = indexMap(map);
      for (const id of Object.keys(map.nodes)) expect(descendantTotal(idx, id), id).toBe(walked(map, id));
    };
    check();
    map.nodes.n9 = makeNodeRecord("n9", "New", "n4", 3);
    noteMemberWrite("n9");
    check();
    delete map.nodes.n1;
    noteNodeRemoved("n1");
    check();
  });
});

describe("the node-write journal and the kept index", () => {
  // The index reads the records the journal names; with the checks on (every page test) it
  // also builds afresh and names the first node whose entry differs (a parent whose children
  // changed, a node whose visibility did).
  it.each<[string, (map: MapRecord) => void, string]>([
    ["a parent changed in place", (m) => (m.nodes.n5!.parent = "n1"), "n1"],
    ["a node put into the table", (m) => (m.nodes.n9 = { ...m.nodes.n2!, id: "n9", order: 5 }), "n1"],
    ["a fold changed in place", (m) => (m.nodes.n1!.folded = true), "n2"],
  ])("%s without a note fails the next index read, naming a node it changed", (_name, edit, id) => {
    const map = sample();
    indexMap(map);
    edit(map);
    expect(() => indexMap(map)).toThrow(`The node "${id}" was changed without a note`);
  });
});

describe("the children lists of the index", () => {
  // The library's rows of a map's nodes read the index's lists where they read a pass over the
  // map before: the same children in the same order, ties of equal orders, children of nodes
  // outside the tree and of missing parents included.
  it.each([1, 2, 3])("are the lists of a pass over the map (seed %i)", (seed) => {
    const rand = seededRandom(seed);
    const map = sample();
    for (let i = 0; i < 80; i++) {
      const ids = Object.keys(map.nodes);
      const parent = rand() < 0.05 ? "missing" : ids[Math.floor(rand() * ids.length)]!;
      map.nodes[`k${i}`] = makeNodeRecord(`k${i}`, `K${i}`, parent, Math.floor(rand() * 3) - (rand() < 0.1 ? 1 : 0));
    }
    const lists = (kids: ReadonlyMap<string, NodeRecord[]>) => [...kids].map(([p, list]) => [p, list.map((n) => n.id)] as const).sort(([a], [b]) => (a < b ? -1 : 1));
    expect(lists(indexMap(map).kids)).toEqual(lists(childIndex(map)));
  });
});
