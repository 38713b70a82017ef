import { describe, expect, it } from "vitest";
import type { MapRecord, ViewId } from "../../page/src/model/types";
import { buildScene } from "../../page/src/layout/scene";
import { boxesCollide, ensurePlaced, pinnedCount, placeNear, settle, subtreeExtent } from "../../page/src/layout/placement";
import { gapBetween, stepOut, tidyHints, writeUnpinned } from "../../page/src/layout/tidy";
import { adoptLegacy } from "../../page/src/layout/adopt";
import { CLS } from "../../page/src/layout/constants";
import { buildMap, makeNodeRecord, testEnv, type Branch } from "./map-fixture";
import { noteMemberWrite, noteNodeWrite } from "../../page/src/model/node-writes";

const VIEWS: ViewId[] = ["classic", "organic"];

function noOverlaps(map: MapRecord, view: ViewId): string[] {
  const s = buildScene(map, view, { env: testEnv() });
  const bad: string[] = [];
  const items = s.order.map((id) => s.info.get(id)!);
  for (let i = 0; i < items.length; i++) {
    for (let j = i + 1; j < items.length; j++) {
      if (boxesCollide(items[i]!.box, items[j]!.box, 0)) bad.push(`${items[i]!.id}/${items[j]!.id}`);
    }
  }
  return bad;
}

describe("tidy layout of a fresh map", () => {
  for (const view of VIEWS) {
    it(`splits five main branches three right, two left, clockwise (${view})`, () => {
      const map = buildMap("Hub", ["one", "two", "three", "four", "five"], view);
      const env = testEnv();
      expect(ensurePlaced(map, view, { env })).toEqual(["n1", "n2", "n3", "n4", "n5"]);
      const s = buildScene(map, view, { env });
      const side = (id: string) => s.info.get(id)!.side;
      const y = (id: string) => s.info.get(id)!.A.y;
      expect(["n1", "n2", "n3"].map(side)).toEqual([1, 1, 1]);
      expect(["n4", "n5"].map(side)).toEqual([-1, -1]);
      expect(y("n1")).toBeLessThan(y("n2"));
      expect(y("n2")).toBeLessThan(y("n3"));
      expect(y("n5")).toBeLessThan(y("n4"));
      for (const id of s.order.slice(1)) expect(map.nodes[id]!.viewHints[view]!.pinned).toBeUndefined();
      expect(noOverlaps(map, view)).toEqual([]);
      expect(ensurePlaced(map, view, { env })).toEqual([]);
    });
  }

  it("steps Organic children outward above and below their parent", () => {
    expect(stepOut("organic", 1, -100)).toBeCloseTo(38 + 32, 9);
    expect(stepOut("organic", 1, 100)).toBeCloseTo(38 + 32, 9);
    expect(stepOut("organic", 3, 0)).toBe(28);
    expect(stepOut("classic", 1, -500)).toBe(60);
    expect(gapBetween("classic", 5)).toBe(10);
    expect(gapBetween("organic", 1)).toBe(30);
  });
});

describe("soft placement", () => {
  // [main branches before, sides they take (right, left), side of the new one]: fewer on the left
  // sends it left; a balanced root sends it right.
  it.each<[string[], [number, number], number]>([
    [["two", "three"], [2, 1], -1],
    [["two", "three", "four"], [2, 2], 1],
    [["two"], [1, 1], 1],
  ])("with %j after a branch with children (sides %j), a new main branch goes to side %i, clear of the others", (more, sides, want) => {
    for (const view of VIEWS) {
      const map = buildMap("Hub", [{ text: "one", kids: ["a", "b"] }, ...more], view);
      const env = testEnv();
      ensurePlaced(map, view, { env });
      const before = buildScene(map, view, { env });
      const mains = before.order.filter((id) => map.nodes[id]!.parent === "r").map((id) => before.info.get(id)!.side);
      expect([mains.filter((x) => x === 1).length, mains.filter((x) => x === -1).length], view).toEqual(sides);
      map.nodes.x = makeNodeRecord("x", "new", "r", mains.length, "#D89A2B");
      noteMemberWrite("x");
      expect(ensurePlaced(map, view, { env })).toEqual(["x"]);
      const s = buildScene(map, view, { env });
      expect(s.info.get("x")!.side, view).toBe(want);
      expect(noOverlaps(map, view)).toEqual([]);
    }
  });

  it("puts a sibling added after a left main branch above it, the branch gap apart", () => {
    const map = buildMap("Hub", ["one", "two", "three", "four"], "classic");
    const env = testEnv();
    ensurePlaced(map, "classic", { env });
    // Left side, top to bottom: four (n4), three (n3). The new one follows four.
    map.nodes.x = makeNodeRecord("x", "five", "r", 4, "#9B59B6");
    noteMemberWrite("x");
    const requests = new Map([["x", { near: "n4" }]]);
    ensurePlaced(map, "classic", { env, requests });
    expect(requests.size).toBe(0);
    const s = buildScene(map, "classic", { env });
    const x = s.info.get("x")!;
    expect(x.side).toBe(-1);
    const four = subtreeExtent(s, "n4");
    expect(x.box.y + x.box.h).toBeCloseTo(four.top - CLS.gapY[1]!, 6);
  });

  it("puts a new child below its previous sibling in Organic, correcting the step out", () => {
    const map = buildMap("Hub", [{ text: "one", kids: ["a", "b"] }], "organic");
    const env = testEnv();
    ensurePlaced(map, "organic", { env });
    map.nodes.c = makeNodeRecord("c", "c", "n1", 2);
    noteMemberWrite("c");
    ensurePlaced(map, "organic", { env });
    const s = buildScene(map, "organic", { env });
    const b = subtreeExtent(s, "n3");
    const c = s.info.get("c")!;
    expect(c.box.y).toBeCloseTo(b.bottom + gapBetween("organic", 2), 0);
    const h = map.nodes.c!.viewHints.organic!;
    expect(h.x).toBeCloseTo(stepOut("organic", 2, h.y), 9);
  });

  it("places a new branch with its own children: beside its siblings, its subtree tidy", () => {
    for (const view of VIEWS) {
      const map = buildMap("Hub", [{ text: "one", kids: ["a", "b"] }, "two"], view);
      const env = testEnv();
      ensurePlaced(map, view, { env });
      map.nodes.n2!.viewHints[view] = { x: 5, y: -3, side: 1, pinned: true, rel: { x: 90, y: -60 } };
      noteNodeWrite("n2");
      const pinnedBefore = JSON.stringify(map.nodes.n2!.viewHints[view]);
      map.nodes.s = makeNodeRecord("s", "sub", "n1", 2);
      noteMemberWrite("s");
      map.nodes.s1 = makeNodeRecord("s1", "first", "s", 0);
      noteMemberWrite("s1");
      map.nodes.s2 = makeNodeRecord("s2", "second", "s", 1);
      noteMemberWrite("s2");
      expect(ensurePlaced(map, view, { env }).sort()).toEqual(["s", "s1", "s2"]);
      const tidy = tidyHints(map, view, "s", env);
      for (const id of ["s1", "s2"]) {
        expect(map.nodes[id]!.viewHints[view]!.x).toBeCloseTo(tidy.get(id)!.x, 9);
        expect(map.nodes[id]!.viewHints[view]!.y).toBeCloseTo(tidy.get(id)!.y, 9);
      }
      expect(JSON.stringify(map.nodes.n2!.viewHints[view])).toBe(pinnedBefore);
      expect(noOverlaps(map, view)).toEqual([]);
    }
  });

  it("sends a node straight out when its only placed siblings are on the other side", () => {
    const map = buildMap("Hub", [{ text: "one", kids: ["a"] }], "classic");
    const env = testEnv();
    ensurePlaced(map, "classic", { env });
    map.nodes.n2!.viewHints.classic = { x: -44, y: 40, side: -1 };
    noteNodeWrite("n2");
    map.nodes.z = makeNodeRecord("z", "z", "n1", 1);
    noteMemberWrite("z");
    placeNear(map, "classic", "z", new Set(), { env });
    expect(map.nodes.z!.viewHints.classic).toEqual({ x: 44, y: 0, side: 1 });
  });
});

describe("an unpinned hint written by placement", () => {
  it.each<[string, unknown]>([
    ["no hints", undefined],
    ["another drawing's hint only", { classic: { x: 9, y: 9, side: 1, pinned: true } }],
    ["a plain hint", { organic: { x: 1, y: 2, side: 1 } }],
    ["a pinned hint with its offset", { organic: { x: 1, y: 2, side: -1, pinned: true, rel: { x: 3, y: 4 } } }],
    ["a bent hint", { organic: { x: 1, y: 2, side: 1, bend: 0.4 } }],
    ["a hint whose pin is false", { organic: { x: 1, y: 2, side: 1, pinned: false } }],
    ["a hint that is no object", { organic: 7 }],
  ])("holds exactly x, y and side over %s", (_, hints) => {
    const node = makeNodeRecord("n", "N", "r", 0);
    if (hints !== undefined) node.viewHints = structuredClone(hints) as typeof node.viewHints;
    const hint = writeUnpinned(node, "organic", { x: 5, y: -6, side: -1 });
    expect(hint).toBe(node.viewHints.organic);
    expect(Object.entries(hint)).toEqual([["x", 5], ["y", -6], ["side", -1]]);
    if (hints && typeof hints === "object" && "classic" in hints) expect(node.viewHints.classic).toEqual({ x: 9, y: 9, side: 1, pinned: true });
  });
});

describe("settle", () => {
  // Each shift rebuilds a whole scene: generous time-outs keep these from failing on a busy machine.
  it("stops after 240 shifts on a pile of overlapping nodes", { timeout: 60_000 }, () => {
    const branches = Array.from({ length: 30 }, (_, i) => `pile ${i}`);
    for (const view of VIEWS) {
      const map = buildMap("Hub", branches, view);
      for (const n of Object.values(map.nodes)) if (n.id !== "r") n.viewHints[view] = { x: 60, y: 0, side: 1 };
      const stats = { pops: 0, shifts: 0 };
      const moved = settle(map, view, Object.keys(map.nodes), { stats }, testEnv());
      expect(stats.shifts).toBe(240);
      expect(stats.pops).toBeLessThan(600);
      expect(moved.size).toBeGreaterThan(0);
      expect(noOverlaps(map, view).length).toBeGreaterThan(0);
    }
  });

  it("stops after 600 queue pops", { timeout: 60_000 }, () => {
    const branches = Array.from({ length: 8 }, (_, i) => ({ text: `m${i}`, kids: Array.from({ length: 90 }, (_, k) => `k${k}`) }));
    const map = buildMap("Hub", branches, "classic");
    const env = testEnv();
    ensurePlaced(map, "classic", { env });
    const stats = { pops: 0, shifts: 0 };
    expect(settle(map, "classic", Object.keys(map.nodes), { stats }, env).size).toBe(0);
    expect(stats).toEqual({ pops: 600, shifts: 0 });
  });

  it("moves a branch of more nodes than the pops out of the way of the branch below it", { timeout: 60_000 }, () => {
    // Three branches on the right of 780 nodes each, the last row of each the deepest. A
    // sibling after the top branch's lowest leaf meets the middle branch, which moves down as
    // one into the bottom branch: that meeting is of its lowest nodes, the last it queues.
    const tree = (name: string, depth: number): Branch => ({ text: name, kids: depth ? Array.from({ length: 5 }, (_, k) => tree(`${name}${k}`, depth - 1)) : [] });
    const map = buildMap("Hub", [tree("a", 4), tree("b", 4), tree("c", 4), "d", "e"], "classic");
    const env = testEnv();
    ensurePlaced(map, "classic", { env });
    expect(noOverlaps(map, "classic")).toEqual([]);
    const lowest = Object.values(map.nodes).find((n) => n.text === "a4444")!;
    map.nodes.x = makeNodeRecord("x", "new idea", lowest.parent, 5);
    noteMemberWrite("x");
    expect(ensurePlaced(map, "classic", { env })).toEqual(["x"]);
    expect(noOverlaps(map, "classic")).toEqual([]);
  });

  it("moves neither pinned nodes nor fixed ones and their ancestors", () => {
    const map = buildMap("Hub", [{ text: "one", kids: ["a"] }, "two"], "classic");
    const env = testEnv();
    ensurePlaced(map, "classic", { env });
    // Drop "two" onto "one"; "one" is fixed through its child, so "two" must give way.
    map.nodes.n3!.viewHints.classic = { ...map.nodes.n1!.viewHints.classic!, side: 1 };
    noteNodeWrite("n3");
    const before = JSON.stringify(map.nodes.n1!.viewHints);
    const moved = settle(map, "classic", ["n3"], { fixed: ["n2"] }, env);
    expect([...moved]).toEqual(["n3"]);
    expect(JSON.stringify(map.nodes.n1!.viewHints)).toBe(before);
    expect(noOverlaps(map, "classic")).toEqual([]);
  });

  it("ends on a parent cycle", () => {
    const map = buildMap("Hub", ["one", "two"], "organic");
    map.nodes.c1 = makeNodeRecord("c1", "c1", "c2", 0);
    noteMemberWrite("c1");
    map.nodes.c2 = makeNodeRecord("c2", "c2", "c1", 0);
    noteMemberWrite("c2");
    map.nodes.c1.viewHints.organic = { x: 0, y: 0, side: 1 };
    noteNodeWrite("c1");
    for (const id of ["n1", "n2"]) map.nodes[id]!.viewHints.organic = { x: 40, y: 0, side: 1 };
    expect(settle(map, "organic", ["n1", "n2", "c1"], { fixed: ["c1"] }, testEnv()).size).toBe(1);
    expect(tidyHints(map, "organic", "c1", testEnv()).size).toBe(0);
  });
});

describe("legacy positions", () => {
  it("mirrors children left behind a dragged Organic branch and pins every node", () => {
    const map = buildMap("Hub", [{ text: "one", kids: ["a", "b"] }, "two"], "organic");
    map.legacy = {
      view: "organic",
      xy: { r: { x: 0, y: 0 }, n1: { x: 200, y: 0 }, n2: { x: 150, y: -30 }, n3: { x: 120, y: 30 }, n4: { x: -150, y: 10 } },
    };
    const env = testEnv();
    let saved = 0;
    ensurePlaced(map, "organic", { env, onLegacyAdopted: () => saved++ });
    expect(saved).toBe(1);
    expect(map.legacy).toBeUndefined();
    const s = buildScene(map, "organic", { env });
    const A = (id: string) => s.info.get(id)!.A;
    expect(A("n1")).toEqual({ x: 200, y: 0 });
    expect(A("n2").x).toBeCloseTo(250, 9);
    expect(A("n3").x).toBeCloseTo(280, 9);
    expect(A("n3").y).toBeCloseTo(30, 9);
    expect(A("n4")).toEqual({ x: -150, y: 10 });
    expect(pinnedCount(map, "organic")).toBe(4);
    expect(s.info.get("n4")!.side).toBe(-1);
    // The unpinned form agrees with the drawing.
    for (const n of Object.values(map.nodes)) if (n.id !== "r") delete n.viewHints.organic!.pinned;
    const unpinned = buildScene(map, "organic", { env });
    for (const id of ["n1", "n2", "n3", "n4"]) {
      expect(unpinned.info.get(id)!.A.x).toBeCloseTo(A(id).x, 6);
      expect(unpinned.info.get(id)!.A.y).toBeCloseTo(A(id).y, 6);
    }
  });

  it("treats Classic positions as card centres and waits for its own view", () => {
    const map = buildMap("Hub", ["one"], "classic");
    map.legacy = { view: "classic", xy: { r: { x: 10, y: 20 }, n1: { x: 200, y: 20 } } };
    const env = testEnv();
    expect(adoptLegacy(map, "organic", env)).toBe(false);
    expect(map.legacy).toBeDefined();
    ensurePlaced(map, "organic", { env });
    expect(map.legacy).toBeDefined();
    ensurePlaced(map, "classic", { env });
    expect(map.legacy).toBeUndefined();
    const s = buildScene(map, "classic", { env });
    expect(s.info.get("r")!.A).toEqual({ x: 10, y: 20 });
    expect(s.info.get("n1")!.C).toEqual({ x: 200, y: 20 });
    expect(map.nodes.r!.viewHints.classic).toEqual({ x: 10, y: 20, side: 1 });
  });
});
