import { describe, expect, it } from "vitest";
import {
  activeMap,
  childrenOf,
  descendantsOf,
  effectiveColor,
  effectiveColors,
  mapDotColor,
  nodeDepth,
  visibleCount,
  visibleIds,
} from "../../page/src/model/tree";
import { COLORS, paletteColor } from "../../page/src/model/vocabulary";
import type { StoreRecord } from "../../page/src/model/types";
import { mapOf } from "./model_fixtures";

//        r
//     /  |  \
//    a   b   c(folded)
//   / \       \
//  a1  a2      c1
const sample = () =>
  mapOf([
    ["r", null],
    ["a", "r"],
    ["b", "r"],
    ["c", "r", "c", { folded: true }],
    ["a1", "a"],
    ["a2", "a"],
    ["c1", "c"],
  ]);

describe("tree queries", () => {
  it("orders children by order, keeping nodes-object order for equal orders", () => {
    const map = mapOf([
      ["r", null],
      ["x", "r", "x", { order: 2 }],
      ["y", "r", "y", { order: 1 }],
      ["z", "r", "z", { order: 1 }],
      ["w", "r", "w", { order: 0 }],
    ]);
    expect(childrenOf("r", map).map((n) => n.id)).toEqual(["w", "y", "z", "x"]);
    expect(childrenOf("nobody", map)).toEqual([]);
    expect(childrenOf("r", undefined)).toEqual([]);
  });

  it("lists descendants in pre-order and visible ids without folded subtrees", () => {
    const map = sample();
    expect(descendantsOf("r", map)).toEqual(["a", "a1", "a2", "b", "c", "c1"]);
    expect(descendantsOf("a", map)).toEqual(["a1", "a2"]);
    expect(descendantsOf("b", map)).toEqual([]);
    expect([...visibleIds(map)].sort()).toEqual(["a", "a1", "a2", "b", "c", "r"]);
  });

  it.each([
    ["folded subtrees", () => sample()],
    ["orphans and a cycle", () => mapOf([["r", null], ["p", "q"], ["q", "p"], ["s", "s"], ["k", "p"], ["a", "r"], ["orphan", "gone"]])],
    ["a folded root", () => mapOf([["r", null, "r", { folded: true }], ["a", "r"]])],
    ["a root that names no node", () => mapOf([["a", "gone"]], "gone")],
  ])("counts visible nodes as the visible set does: %s", (_name, make) => {
    const map = make();
    expect(visibleCount(map)).toBe(visibleIds(map).size);
  });

  it("counts depth up to a parentless node or a missing parent", () => {
    const map = mapOf([
      ["r", null],
      ["a", "r"],
      ["a1", "a"],
      ["orphan", "gone"],
      ["under-orphan", "orphan"],
    ]);
    const depths = ["r", "a", "a1", "orphan", "under-orphan", "unknown"].map((id) => nodeDepth(id, map));
    expect(depths).toEqual([0, 1, 2, 0, 1, 0]);
    // Orphans are stored but never reached from the root.
    expect(visibleIds(map).has("orphan")).toBe(false);
    expect(descendantsOf("r", map)).not.toContain("orphan");
  });

  it("ends every walk in a parent cycle", () => {
    // p and q are each other's parent; s is its own parent; none hangs.
    const map = mapOf([
      ["r", null],
      ["p", "q"],
      ["q", "p"],
      ["s", "s"],
      ["k", "p"],
    ]);
    expect(nodeDepth("k", map)).toBe(2);
    expect(nodeDepth("s", map)).toBe(0);
    expect(descendantsOf("p", map).sort()).toEqual(["k", "q"]);
    expect(descendantsOf("s", map)).toEqual([]);
    expect(effectiveColor("k", map)).toBe("#1D1D1F");
    expect([...visibleIds(map)]).toEqual(["r"]);
  });

  it.each([
    { name: "uncoloured root", id: "r", want: "#1D1D1F" },
    { name: "main branch without colour takes its palette entry", id: "b", want: COLORS[1].hex },
    { name: "node below an uncoloured main branch", id: "b1", want: COLORS[1].hex },
    { name: "own colour wins", id: "a", want: "#123456" },
    { name: "inherits the nearest own colour", id: "a1", want: "#123456" },
    { name: "the 17th main branch wraps to entry 0", id: "m16", want: COLORS[0].hex },
  ])("effectiveColor: $name", ({ id, want }) => {
    const rows: Parameters<typeof mapOf>[0] = [
      ["r", null],
      ["a", "r", "a", { color: "#123456" }],
      ["b", "r"],
      ["a1", "a"],
      ["b1", "b"],
    ];
    for (let i = 2; i <= 16; i++) rows.push([`m${i}`, "r", "m", { order: i }]);
    const map = mapOf(rows);
    expect(effectiveColor(id, map)).toBe(want);
    // Given the main branches in order, as a caller with a tree index at hand does.
    expect(effectiveColor(id, map, childrenOf("r", map))).toBe(want);
  });

  it("a coloured root colours nodes under uncoloured main branches", () => {
    const map = mapOf([
      ["r", null, "r", { color: "#ABCDEF" }],
      ["a", "r"],
      ["a1", "a"],
    ]);
    expect(effectiveColor("a1", map)).toBe("#ABCDEF");
    expect(effectiveColor("r", map)).toBe("#ABCDEF");
  });

  it("gives the map dot from the first main branch", () => {
    expect(mapDotColor(mapOf([["r", null]]))).toBe("#1D1D1F");
    const map = mapOf([
      ["r", null],
      ["late", "r", "late", { order: 5, color: "#000001" }],
      ["early", "r", "early", { order: 1 }],
    ]);
    expect(mapDotColor(map)).toBe(paletteColor(0));
  });

  it.each([
    ["coloured root", [["r", null, "r", { color: "#ABCDEF" }], ["a", "r"]]],
    ["own colour of the first branch", [["r", null, "r", { color: "#ABCDEF" }], ["b", "r", "b", { order: 2 }], ["a", "r", "a", { order: 1, color: "#112233" }]]],
    ["equal orders keep node order", [["r", null], ["x", "r", "x", { order: 0, color: "#000002" }], ["y", "r", "y", { order: 0, color: "#000003" }]]],
    ["missing orders count as 0", [["r", null], ["x", "r", "x", { order: 3 }], ["y", "r", "y", { order: undefined, color: "#000004" }]]],
    ["root missing from its nodes", [["a", "gone", "a", { color: "#000005" }], ["b", "gone"]], "gone"],
    ["root missing, uncoloured branch", [["a", "gone"]], "gone"],
    ["root with a parent of its own", [["p", null, "p", { color: "#000006" }], ["r", "p"], ["a", "r"]], "r"],
  ] as const)("gives the map dot as the first branch's effective colour: %s", (_name, rows, rootId?: string) => {
    const map = mapOf(rows as never, rootId);
    const first = childrenOf(map.rootId, map)[0];
    expect(mapDotColor(map)).toBe(first ? effectiveColor(first.id, map) : "#1D1D1F");
  });

  it("finds the active map only under an own key", () => {
    const map = sample();
    const store: StoreRecord = { version: 1, activeMapId: "m1", openTabs: [], favorites: [], trash: [], maps: { m1: map } };
    expect(activeMap(store)).toBe(map);
    expect(activeMap({ ...store, activeMapId: "" })).toBeUndefined();
    expect(activeMap({ ...store, activeMapId: "constructor" })).toBeUndefined();
  });
});

describe("effectiveColors", () => {
  it("agrees with effectiveColor on every reachable node of a random tree", () => {
    // A fixed linear congruential sequence keeps the tree the same on every run.
    let seed = 7;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const palette = ["#111111", "#222222", "#333333"];
    for (const rootColor of [null, "#ABCDEF"]) {
      const rows: Parameters<typeof mapOf>[0] = [["n0", null, "root", { color: rootColor }]];
      for (let i = 1; i < 300; i++) {
        const parent = `n${Math.floor(next() * i)}`;
        rows.push([`n${i}`, parent, `t${i}`, { color: next() < 0.15 ? palette[i % 3] : null, order: Math.floor(next() * 4) }]);
      }
      rows.push(["orphan", "missing"]);
      const map = mapOf(rows);
      const all = effectiveColors(map);
      expect(all.size).toBe(300);
      for (const [id, color] of all) expect([id, color]).toEqual([id, effectiveColor(id, map)]);
      expect(all.has("orphan")).toBe(false);
    }
  });
});
