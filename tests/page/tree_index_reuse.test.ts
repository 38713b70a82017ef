/**
 * The tree index made from the last one after a few records changed, against an index built
 * from scratch (from a copy of the map, which no memo knows), after every step of seeded
 * random edits: adds, deletes, moves to another parent (into a cycle too), folds, colours,
 * sibling orders with ties, records replaced by equal copies and a node table rebuilt in
 * another key order (as an undo does), and steps changing many records at once. Every
 * lookup agrees, of ids gone from the map too, and the index it was made from stays as it was.
 * Each edit is noted to the node-write journal as the page's writers note theirs.
 */
import { describe, expect, it } from "vitest";
import type { MapRecord, NodeRecord } from "../../page/src/model/types";
import { indexMap } from "../../page/src/layout/tree-index";
import { noteMemberWrite, noteNodeRemoved, noteNodeWrite } from "../../page/src/model/node-writes";
import type { TreeIndex } from "../../page/src/layout/scene-types";
import { makeNodeRecord } from "./map-fixture";
import { seededRandom } from "./helpers/seeded-random";

const byKey = (a: [string, unknown], b: [string, unknown]) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0);

/**
 * An index as plain values: each children list by ids (their order counts), the rest sorted,
 * the sizes, and what looking up each of `ids` gives (ids gone from the map among them).
 */
function values(idx: TreeIndex, ids: Iterable<string> = []): unknown {
  return {
    kids: [...idx.kids].map(([p, list]) => [p, list.map((n) => n.id)] as [string, string[]]).sort(byKey),
    depth: [...idx.depth].sort(byKey),
    color: [...idx.color].sort(byKey),
    vis: [...idx.vis].sort(),
    sizes: [idx.kids.size, idx.depth.size, idx.color.size, idx.vis.size],
    looked: [...ids].sort().map((id) => [id, idx.kids.get(id)?.length, idx.kids.has(id), idx.depth.get(id), idx.depth.has(id), idx.color.get(id), idx.vis.has(id)]),
  };
}

function generated(count: number, rand: () => number): MapRecord {
  const nodes: Record<string, NodeRecord> = { r: makeNodeRecord("r", "Centre", null, 0) };
  for (let i = 1; i < count; i++) {
    const parent = i < 6 ? "r" : `n${1 + Math.floor(rand() * (i - 1))}`;
    // Few distinct orders, so ties are common and the nodes table's order breaks them.
    nodes[`n${i}`] = makeNodeRecord(`n${i}`, `N${i}`, parent, Math.floor(rand() * 3));
  }
  return { id: "m", name: "M", created: 1, modified: 1, rootId: "r", nodes, view: "classic" } as MapRecord;
}

const copyOf = (map: MapRecord): MapRecord => JSON.parse(JSON.stringify(map)) as MapRecord;

/** The root and every child of a shown, unfolded node, but for the skipped ones (and so their subtrees). */
function shownBut(map: MapRecord, idx: TreeIndex, skip: ReadonlySet<string>): Set<string> {
  const shown = new Set<string>([map.rootId]);
  const walk = [map.rootId];
  while (walk.length) {
    const id = walk.pop()!;
    if (map.nodes[id]!.folded) continue;
    for (const k of idx.kids.get(id) ?? []) {
      if (shown.has(k.id) || skip.has(k.id)) continue;
      shown.add(k.id);
      walk.push(k.id);
    }
  }
  return shown;
}

describe("the tree index made from the last one equals one built from scratch", () => {
  it("through seeded random edits", () => {
    for (const seed of [3, 17, 40]) {
      const rand = seededRandom(seed);
      const map = generated(120, rand);
      const pick = (): string => {
        const ids = Object.keys(map.nodes);
        return ids[Math.floor(rand() * ids.length)]!;
      };
      let added = 0;
      const ever = new Set(Object.keys(map.nodes));
      let last = indexMap(map);
      for (let step = 0; step < 150; step++) {
        const known = [...ever];
        const lastValues = values(last, known);
        const kind = Math.floor(rand() * 11);
        const id = pick();
        const node = map.nodes[id]!;
        switch (kind) {
          case 0:
            map.nodes[`x${++added}`] = makeNodeRecord(`x${added}`, "New", id, Math.floor(rand() * 3));
            noteMemberWrite(`x${added}`);
            break;
          case 1: {
            // Delete a subtree (the root stays).
            if (id === map.rootId) break;
            const gone = [id];
            for (let i = 0; i < gone.length; i++) for (const n of Object.values(map.nodes)) if (n.parent === gone[i]) gone.push(n.id);
            for (const g of gone) delete map.nodes[g], noteNodeRemoved(g);
            break;
          }
          case 2:
            // Move under another node; a move into its own subtree makes a cycle no walk reaches.
            if (id !== map.rootId) node.parent = pick();
            noteNodeWrite(id);
            break;
          case 3:
            node.folded = !node.folded;
            noteNodeWrite(id);
            break;
          case 4:
            node.color = rand() < 0.5 ? null : `#${Math.floor(rand() * 0xffffff).toString(16).padStart(6, "0")}`;
            noteNodeWrite(id);
            break;
          case 5:
            node.order = Math.floor(rand() * 3);
            noteNodeWrite(id);
            break;
          case 6:
            // An equal copy of the record replaces it.
            map.nodes[id] = { ...node };
            noteMemberWrite(id);
            break;
          case 7: {
            // A node table rebuilt in another key order, some records copied (an undo).
            const ids = Object.keys(map.nodes);
            const from = Math.floor(rand() * ids.length);
            const moved = [...ids.slice(from), ...ids.slice(0, from)];
            const nodes: Record<string, NodeRecord> = {};
            for (const k of moved) nodes[k] = rand() < 0.1 ? { ...map.nodes[k]! } : map.nodes[k]!;
            map.nodes = nodes;
            break;
          }
          case 8: {
            // A key taken out and put back: it moves to the end of the nodes table.
            if (id === map.rootId) break;
            delete map.nodes[id];
            noteNodeRemoved(id);
            map.nodes[id] = node;
            noteMemberWrite(id);
            break;
          }
          case 9:
            // Many records at once.
            for (const n of Object.values(map.nodes)) if (rand() < 0.4) (n.order = Math.floor(rand() * 3)), noteNodeWrite(n.id);
            break;
          case 10:
            map.nodes[map.rootId]!.color = rand() < 0.5 ? null : "#123456";
            noteNodeWrite(map.rootId);
            break;
        }
        for (const k of Object.keys(map.nodes)) ever.add(k);
        const now = indexMap(map);
        expect(values(now, ever), `seed ${seed}, step ${step} (kind ${kind})`).toEqual(values(indexMap(copyOf(map)), ever));
        // The index it was made from reads as it did: scenes built before still hold it.
        expect(values(last, known), `seed ${seed}, step ${step}: the previous index`).toEqual(lastValues);
        last = now;
        // What placement asks for: the same with some nodes and their subtrees hidden.
        const skip = new Set([pick(), pick()]);
        const fresh = indexMap(copyOf(map));
        expect(values(indexMap(map, skip)), `seed ${seed}, step ${step} skipping`).toEqual(values({ ...fresh, vis: shownBut(map, fresh, skip) }));
      }
    }
  });

  it("a record changed and then changed back, between indexes made one from the other, reads as it does now", () => {
    // Each index is made from the last; what it keeps of the records must follow each change,
    // or a change back to what an earlier index read goes unseen.
    let kept: NodeRecord | null = null;
    const cases: [string, (map: MapRecord) => void, (map: MapRecord) => void][] = [
      ["parent", (m) => (m.nodes.n9!.parent = "n2"), (m) => (m.nodes.n9!.parent = "n1")],
      ["order", (m) => (m.nodes.n9!.order = 7), (m) => (m.nodes.n9!.order = 0)],
      ["colour", (m) => (m.nodes.n9!.color = "#123456"), (m) => (m.nodes.n9!.color = null)],
      ["fold", (m) => ((m.nodes.n1!.folded = true), noteNodeWrite("n1")), (m) => ((m.nodes.n1!.folded = false), noteNodeWrite("n1"))],
      ["record", (m) => ((m.nodes.n9 = { ...m.nodes.n9!, parent: "n2" }), noteMemberWrite("n9")), (m) => (m.nodes.n9!.parent = "n1")],
      [
        "record replaced by an equal copy, then put back",
        (m) => ((kept = m.nodes.n9!), (m.nodes.n9 = { ...kept }), noteMemberWrite("n9")),
        (m) => ((m.nodes.n9 = kept!), noteMemberWrite("n9")),
      ],
      ["added, then gone", (m) => ((m.nodes.late = makeNodeRecord("late", "Late", "n1", 0)), noteMemberWrite("late")), (m) => (delete m.nodes.late, noteNodeRemoved("late"))],
      [
        "gone, then put back behind",
        (m) => (delete m.nodes.n9, noteNodeRemoved("n9")),
        (m) => ((m.nodes.n9 = makeNodeRecord("n9", "N9", "n1", 0)), noteMemberWrite("n9")),
      ],
    ];
    // Every change to n9 in place is noted as the page's writers note theirs.
    const noted = (edit: (map: MapRecord) => void) => (map: MapRecord) => {
      edit(map);
      noteNodeWrite("n9");
    };
    for (const [name, change, back] of cases) {
      const nodes: Record<string, NodeRecord> = { r: makeNodeRecord("r", "Centre", null, 0) };
      for (let i = 1; i < 12; i++) nodes[`n${i}`] = makeNodeRecord(`n${i}`, `N${i}`, i < 3 ? "r" : "n1", 0);
      const map = { id: "m", name: "M", created: 1, modified: 1, rootId: "r", nodes, view: "classic" } as MapRecord;
      const ids = Object.keys(map.nodes);
      indexMap(map);
      noted(change)(map);
      expect(values(indexMap(map), ids), `${name}: changed`).toEqual(values(indexMap(copyOf(map)), ids));
      noted(back)(map);
      const idx = indexMap(map);
      expect(values(idx, ids), `${name}: changed back`).toEqual(values(indexMap(copyOf(map)), ids));
      // The lists hold the map's own records, which later edits change.
      for (const list of idx.kids.values()) for (const n of list) expect(map.nodes[n.id], `${name}: the record of ${n.id}`).toBe(n);
    }
  });

  it("keeps the lists of parents whose children did not change, and the very index when nothing changed", () => {
    const map = generated(60, seededRandom(5));
    const first = indexMap(map);
    expect(indexMap(map)).toBe(first);
    map.nodes.extra = makeNodeRecord("extra", "Extra", "n7", 0);
    noteMemberWrite("extra");
    const next = indexMap(map);
    expect(next).not.toBe(first);
    expect(next.kids.get("n7")).not.toBe(first.kids.get("n7"));
    for (const [p, list] of first.kids) if (p !== "n7") expect(next.kids.get(p)).toBe(list);
  });
});
