/**
 * The facts of the map read last are brought up to date from the node-write journal: through
 * seeded random edits, each noted as the page's writers note theirs, they equal what the map's
 * records say, read here in a pass of their own; a write without a note fails the next read.
 */
import { describe, expect, it } from "vitest";
import { mapFacts } from "../../page/src/model/map-facts";
import { isPinned } from "../../page/src/model/hints";
import { noteMemberWrite, noteNodeRemoved, noteNodeWrite } from "../../page/src/model/node-writes";
import { mapDotColor } from "../../page/src/model/tree";
import type { MapRecord } from "../../page/src/model/types";
import { makeNodeRecord } from "./map-fixture";
import { seededRandom } from "./helpers/seeded-random";

function generated(count: number, rand: () => number): MapRecord {
  const nodes: MapRecord["nodes"] = { r: makeNodeRecord("r", "Centre", null, 0) };
  for (let i = 1; i < count; i++) nodes[`n${i}`] = makeNodeRecord(`n${i}`, `N${i}`, i < 6 ? "r" : `n${1 + Math.floor(rand() * (i - 1))}`, i);
  return { id: "m", name: "M", created: 1, modified: 1, rootId: "r", nodes, view: "classic" } as MapRecord;
}

/** What the facts say, read from the records alone. */
function recordsSay(map: MapRecord) {
  const nodes = Object.values(map.nodes);
  const pinned = (view: "classic" | "organic") => nodes.filter((n) => isPinned(n, view)).length;
  return { count: nodes.length, pinned: { classic: pinned("classic"), organic: pinned("organic") }, dot: mapDotColor(map), hasKids: nodes.some((n) => n.parent === map.rootId) };
}

describe("the facts of the map read last", () => {
  it.each([1, 2, 3])("equal a whole read's through seeded random edits (seed %i)", (seed) => {
    const rand = seededRandom(seed);
    const map = generated(80, rand);
    const ids = () => Object.keys(map.nodes);
    const pick = () => ids()[Math.floor(rand() * ids().length)]!;
    let added = 0;
    for (let step = 0; step < 120; step++) {
      const id = pick();
      const node = map.nodes[id]!;
      switch (Math.floor(rand() * 7)) {
        case 0:
          // A child, under the root now and then: a new first child when its order is lowest.
          map.nodes[`x${++added}`] = makeNodeRecord(`x${added}`, "New", rand() < 0.4 ? "r" : id, Math.floor(rand() * 8) - 2, rand() < 0.5 ? "#9B59B6" : null);
          noteMemberWrite(`x${added}`);
          break;
        case 1:
          if (id === "r") break;
          delete map.nodes[id];
          noteNodeRemoved(id);
          break;
        case 2:
          // Pinned in one drawing or the other, or unpinned.
          node.viewHints = rand() < 0.5 ? { [rand() < 0.5 ? "classic" : "organic"]: { x: 1, y: 2, side: 1, pinned: true, rel: { x: 3, y: 4 } } } : {};
          noteNodeWrite(id);
          break;
        case 3:
          if (id !== "r") node.parent = rand() < 0.5 ? "r" : pick();
          noteNodeWrite(id);
          break;
        case 4:
          node.order = Math.floor(rand() * 8) - 2;
          noteNodeWrite(id);
          break;
        case 5:
          node.color = rand() < 0.5 ? null : "#123456";
          noteNodeWrite(id);
          break;
        case 6:
          map.nodes[id] = { ...node, order: node.order + 1 };
          noteMemberWrite(id);
          break;
      }
      expect(mapFacts(map), `seed ${seed}, step ${step}`).toEqual(recordsSay(map));
    }
  });

  it("keep up without a whole read, and a write without a note fails the next read", () => {
    const map = generated(20, seededRandom(9));
    mapFacts(map);
    map.nodes.n7!.viewHints = { organic: { x: 0, y: 0, side: 1, pinned: true, rel: { x: 1, y: 1 } } };
    noteNodeWrite("n7");
    expect(mapFacts(map).pinned).toEqual({ classic: 0, organic: 1 });
    map.nodes.n8!.viewHints = { classic: { x: 0, y: 0, side: 1, pinned: true, rel: { x: 1, y: 1 } } };
    expect(() => mapFacts(map)).toThrow("was changed without a note to the node-write journal (map facts)");
  });
});
