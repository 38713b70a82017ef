import { describe, expect, it } from "vitest";
import { buildScene } from "../../page/src/layout/scene";
import { classicMetrics, crispLabel } from "../../page/src/layout/classic";
import { CLS } from "../../page/src/layout/constants";
import { indexMap, shownKids } from "../../page/src/layout/tree-index";
import { ensurePlaced } from "../../page/src/layout/placement";
import { buildMap, makeNodeRecord, testEnv } from "./map-fixture";
import { noteMemberWrite, noteNodeWrite } from "../../page/src/model/node-writes";

// Soft contrast, 0.5 px per unit of size: root letters 9.9 px (18 px bold), main branch
// letters 8.25 px (15 px, weight 600), deeper letters 6.75 px (13.5 px).
describe("Classic scene of a small tree", () => {
  it("places tidy cards where the hand computation puts them", () => {
    const map = buildMap("Hub", [{ text: "A", kids: ["x", "y"] }, "B"], "classic");
    const env = testEnv(false);
    ensurePlaced(map, "classic", { env });
    const s = buildScene(map, "classic", { env });
    const at = (id: string) => {
      const it = s.info.get(id)!;
      return { A: it.A, C: it.C, w: it.m.w, h: it.m.h, side: it.side };
    };
    // Root: "Hub" is 29.7 wide, card raised to the minimum 120 by 22 + 24.
    expect(at("r")).toEqual({ A: { x: 0, y: 0 }, C: { x: 0, y: 0 }, w: 120, h: 46, side: 0 });
    // A: right of the root's edge (60) by gapX 60; card 64 (minimum) by 19 + 17.
    expect(at("n1")).toEqual({ A: { x: 120, y: 0 }, C: { x: 152, y: 0 }, w: 64, h: 36, side: 1 });
    // x and y: leaves of 31 stacked with gap 10 round A's right edge (184), stepped out 44.
    expect(at("n2")).toEqual({ A: { x: 228, y: -20.5 }, C: { x: 254, y: -20.5 }, w: 52, h: 31, side: 1 });
    expect(at("n3")).toEqual({ A: { x: 228, y: 20.5 }, C: { x: 254, y: 20.5 }, w: 52, h: 31, side: 1 });
    // B: the second main branch goes left.
    expect(at("n4")).toEqual({ A: { x: -120, y: 0 }, C: { x: -152, y: 0 }, w: 64, h: 36, side: -1 });
    expect(s.order).toEqual(["r", "n1", "n4", "n2", "n3"]);
    expect(s.info.get("n1")!.box).toEqual({ x: 120, y: -18, w: 64, h: 36 });
  });

  it("keeps a folded root alone and drops nodes whose parent is missing", () => {
    const map = buildMap("Hub", ["A", "B"], "classic");
    map.nodes.orphan = makeNodeRecord("orphan", "lost", "nowhere", 0);
    noteMemberWrite("orphan");
    expect(buildScene(map, "classic", { env: testEnv() }).info.has("orphan")).toBe(false);
    map.nodes.r!.folded = true;
    noteNodeWrite("r");
    const s = buildScene(map, "classic", { env: testEnv() });
    expect(s.order).toEqual(["r"]);
    expect(s.info.get("r")!.kids).toBe(0);
  });

  it("resolves a pinned hint without rel like an unpinned one, and with rel from the parent's anchor", () => {
    const map = buildMap("Hub", ["A"], "classic");
    const a = map.nodes.n1!;
    a.viewHints.classic = { x: 10, y: 5, side: 1, pinned: true };
    let it = buildScene(map, "classic", { env: testEnv() }).info.get("n1")!;
    expect(it.A).toEqual({ x: 70, y: 5 });
    a.viewHints.classic = { x: 10, y: 5, side: 1, pinned: true, rel: { x: -200, y: 30 } };
    it = buildScene(map, "classic", { env: testEnv() }).info.get("n1")!;
    expect(it.A).toEqual({ x: -200, y: 30 });
  });

  it("survives a parent cycle without hanging", () => {
    const map = buildMap("Hub", ["A"], "classic");
    map.nodes.c1 = makeNodeRecord("c1", "one", "c2", 0);
    noteMemberWrite("c1");
    map.nodes.c2 = makeNodeRecord("c2", "two", "c1", 0);
    noteMemberWrite("c2");
    map.nodes.r!.parent = "n1";
    noteNodeWrite("r");
    const s = buildScene(map, "classic", { env: testEnv() });
    expect(s.order).toEqual(["r", "n1"]);
    expect(ensurePlaced(map, "classic", { env: testEnv() })).toEqual(["n1"]);
  });
});

describe("Classic metrics", () => {
  const cases: Array<{ name: string; depth: number; crisp: boolean; shape: "underline" | "none" | null; text: string; want: Record<string, number> }> = [
    { name: "soft underline at depth 2", depth: 2, crisp: false, shape: "underline", text: "ab", want: { h: 31, portDy: 12.5, size: 13.5, lh: 17 } },
    { name: "crisp underline at depth 2", depth: 2, crisp: true, shape: "underline", text: "ab", want: { h: 33, portDy: 13.5, size: 15.5, lh: 19, weight: 600 } },
    { name: "crisp main branch label", depth: 1, crisp: true, shape: null, text: "ab", want: { size: 16, weight: 600, lh: 20 } },
    { name: "soft main branch label", depth: 1, crisp: false, shape: null, text: "ab", want: { size: 15, weight: 600, lh: 19 } },
    { name: "short root is at least 120 wide", depth: 0, crisp: true, shape: null, text: "ab", want: { w: 120, size: 18, weight: 700 } },
    // "ab" at 18 px bold is 19.8 wide: a "none" card is the text plus 14.
    { name: "a none root is its text plus 14", depth: 0, crisp: false, shape: "none", text: "ab", want: { w: 33.8, h: 32 } },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const branches = c.depth === 0 ? [] : c.depth === 1 ? [c.text] : [{ text: "p", kids: [c.text] }];
      const map = buildMap(c.depth === 0 ? c.text : "Hub", branches, "classic");
      const id = c.depth === 0 ? "r" : c.depth === 1 ? "n1" : "n2";
      map.nodes[id]!.shape = c.shape;
      noteNodeWrite(id);
      const env = testEnv(c.crisp);
      const m = classicMetrics(map.nodes[id]!, indexMap(map), env);
      for (const [k, v] of Object.entries(c.want)) expect((m as unknown as Record<string, number>)[k], k).toBeCloseTo(v, 9);
    });
  }

  it("puts an underline card's centre above its anchor by its port offset", () => {
    const map = buildMap("Hub", [{ text: "p", kids: [{ text: "ab", shape: "underline" }] }], "classic");
    const env = testEnv(false);
    ensurePlaced(map, "classic", { env });
    const it = buildScene(map, "classic", { env }).info.get("n2")!;
    expect(it.A.y - it.C.y).toBeCloseTo(12.5, 9);
  });

  it("leaves the root and soft labels alone", () => {
    expect(crispLabel(CLS.levels[0]!, 0, true)).toBe(CLS.levels[0]);
    expect(crispLabel(CLS.levels[1]!, 1, false)).toBe(CLS.levels[1]);
  });
});

describe("tree index", () => {
  it("colours main branches from the palette, never from the root", () => {
    const map = buildMap("Hub", [{ text: "A", color: "" }, { text: "B", color: "", kids: ["b1"] }], "classic");
    map.nodes.n1!.color = null;
    noteNodeWrite("n1");
    map.nodes.n2!.color = null;
    noteNodeWrite("n2");
    map.nodes.r!.color = "#123456";
    noteNodeWrite("r");
    const idx = indexMap(map);
    expect(idx.color.get("r")).toBe("#123456");
    expect(idx.color.get("n1")).toBe("#4C5BD4");
    expect(idx.color.get("n2")).toBe("#128C86");
    expect(idx.color.get("n3")).toBe("#128C86");
  });

  it("hides skipped subtrees and keeps equal orders in object order", () => {
    const map = buildMap("Hub", [{ text: "A", kids: ["a1"] }, "B", "C"], "classic");
    map.nodes.n3!.order = 0;
    noteNodeWrite("n3");
    const idx = indexMap(map, new Set(["n1"]));
    expect(idx.vis.has("n1")).toBe(false);
    expect(idx.vis.has("n2")).toBe(false);
    expect(idx.depth.get("n2")).toBe(2);
    expect(shownKids(idx, "r").map((n) => n.id)).toEqual(["n3", "n4"]);
    expect(indexMap(map).kids.get("r")!.map((n) => n.id)).toEqual(["n1", "n3", "n4"]);
  });
});
