import { describe, expect, it } from "vitest";
import type { MapRecord, ViewId } from "../../page/src/model/types";
import { arrange, arrangeLayout, type ArrangeHooks } from "../../page/src/layout/arrange";
import { buildScene } from "../../page/src/layout/scene";
import { boxesCollide, ensurePlaced, pinnedCount } from "../../page/src/layout/placement";
import { tidyHints } from "../../page/src/layout/tidy";
import { buildMap, kyotoMap, testEnv } from "./map-fixture";

function clone<T>(v: T): T {
  return JSON.parse(JSON.stringify(v)) as T;
}

/** Kyoto placed in both drawings, with two Classic nodes dragged and pinned. */
function kyotoWithPins(): MapRecord {
  const map = kyotoMap("classic");
  const env = testEnv();
  ensurePlaced(map, "organic", { env });
  ensurePlaced(map, "classic", { env });
  map.nodes.n3!.viewHints.classic = { x: 0, y: 0, side: 1, pinned: true, rel: { x: 300, y: 140 } };
  map.nodes.n7!.viewHints.classic = { x: 5, y: 9, side: -1, pinned: true, rel: { x: -90, y: -200 }, bend: 12 };
  return map;
}

function hooksFor(map: MapRecord, log: string[]): ArrangeHooks & { undo: MapRecord[] } {
  const undo: MapRecord[] = [];
  return {
    undo,
    currentMap: () => map,
    env: () => testEnv(),
    prepare: () => log.push("prepare"),
    pushUndo: (m) => {
      undo.push(clone(m));
      log.push("undo");
    },
    touch: () => log.push("touch"),
    repaint: () => log.push("repaint"),
    animate: (_from, kind) => log.push(`animate ${kind}`),
    saveSoon: () => log.push("save"),
    toast: (msg) => log.push(`toast ${msg}`),
  };
}

function overlaps(map: MapRecord, view: ViewId): number {
  const s = buildScene(map, view, { env: testEnv() });
  const items = [...s.info.values()];
  let n = 0;
  for (let i = 0; i < items.length; i++) for (let j = i + 1; j < items.length; j++) if (boxesCollide(items[i]!.box, items[j]!.box, 0)) n++;
  return n;
}

describe("Arrange", () => {
  it("lays the whole map out tidily in one undo step and leaves the other drawing alone", () => {
    const map = kyotoWithPins();
    const original = clone(map);
    const organicBefore = JSON.stringify(Object.values(map.nodes).map((n) => n.viewHints.organic));
    const log: string[] = [];
    const hooks = hooksFor(map, log);
    expect(arrange(null, hooks)).toBe(true);
    expect(log).toEqual(["prepare", "undo", "touch", "repaint", "animate map", "save", "toast Map arranged"]);
    expect(pinnedCount(map, "classic")).toBe(0);
    expect(map.nodes.r!.viewHints.classic).toBeUndefined();
    const fresh = clone(original);
    for (const n of Object.values(fresh.nodes)) delete n.viewHints.classic;
    const want = tidyHints(fresh, "classic", "r", testEnv());
    expect(want.size).toBe(22);
    for (const [id, h] of want) {
      const got = map.nodes[id]!.viewHints.classic!;
      expect(got.x).toBeCloseTo(h.x, 2);
      expect(got.y).toBeCloseTo(h.y, 2);
      expect(got.side).toBe(h.side);
      expect(Object.keys(got).sort()).toEqual(["side", "x", "y"]);
    }
    expect(overlaps(map, "classic")).toBe(0);
    expect(JSON.stringify(Object.values(map.nodes).map((n) => n.viewHints.organic))).toBe(organicBefore);
    // The one undo snapshot holds the pins and places as they were.
    expect(hooks.undo).toHaveLength(1);
    expect(hooks.undo[0]).toEqual(original);
  });

  it("arranges one branch: clears pins inside, keeps pins outside and the branch's own place", () => {
    const map = kyotoWithPins();
    // "Places" (n6) holds the pinned n7; pin Arashiyama (n9) in it too. n3 stays pinned outside.
    map.nodes.n9!.viewHints.classic = { x: 1, y: 1, side: 1, pinned: true, rel: { x: 10, y: 250 } };
    const ownBefore = clone(map.nodes.n6!.viewHints.classic!);
    const log: string[] = [];
    arrange("n6", hooksFor(map, log));
    expect(log).toContain("animate branch");
    expect(log).toContain("toast Branch arranged");
    expect(map.nodes.n9!.viewHints.classic!.pinned).toBeUndefined();
    expect(map.nodes.n7!.viewHints.classic!.pinned).toBeUndefined();
    expect(pinnedCount(map, "classic")).toBe(1);
    expect(map.nodes.n3!.viewHints.classic!.pinned).toBe(true);
    expect(map.nodes.n3!.viewHints.classic!.rel).toEqual({ x: 300, y: 140 });
    const own = map.nodes.n6!.viewHints.classic!;
    expect([own.x, own.y, own.side]).toEqual([ownBefore.x, ownBefore.y, ownBefore.side]);
  });

  it("keeps a pinned branch where it is drawn when arranging it", () => {
    const map = kyotoWithPins();
    const before = buildScene(map, "classic", { env: testEnv() }).info.get("n7")!.A;
    const result = arrangeLayout(map, "classic", "n7", testEnv());
    const copy = clone(map);
    for (const [id, h] of result.hints) {
      if (h) copy.nodes[id]!.viewHints.classic = h;
      else delete copy.nodes[id]!.viewHints.classic;
    }
    const after = buildScene(copy, "classic", { env: testEnv() }).info.get("n7")!.A;
    expect(after.x).toBeCloseTo(before.x, 9);
    expect(after.y).toBeCloseTo(before.y, 9);
    expect(copy.nodes.n7!.viewHints.classic!.bend).toBeUndefined();
  });

  it("drops the hints of hidden descendants and treats an unknown scope as the whole map", () => {
    const map = kyotoWithPins();
    map.nodes.n6!.folded = true;
    map.nodes.r!.viewHints.classic = { x: 40, y: 10, side: 1 };
    const result = arrangeLayout(map, "classic", "no-such-node", testEnv());
    expect(result.branch).toBe(false);
    expect(result.topId).toBe("r");
    expect(result.hints.get("n7")).toBeNull();
    expect(result.hints.get("n8")).toBeNull();
    expect(result.hints.get("r")).toBeNull();
    // The input map itself is not changed by the pure layout.
    expect(map.nodes.n7!.viewHints.classic!.pinned).toBe(true);
  });
});

describe("determinism", () => {
  for (const view of ["classic", "organic"] as ViewId[]) {
    it(`gives the same scene twice (${view})`, () => {
      const run = () => {
        const map = kyotoMap(view);
        const env = testEnv(true);
        ensurePlaced(map, view, { env });
        const s = buildScene(map, view, { env });
        return { hints: Object.values(map.nodes).map((n) => n.viewHints), items: [...s.info.values()].map((it) => ({ ...it, parent: it.parent?.id })) };
      };
      expect(run()).toEqual(run());
    });
  }

  it("places a map the same way however often it is placed", () => {
    const map = buildMap("Hub", [{ text: "a", kids: ["b", "c"] }, "d"], "organic");
    const env = testEnv();
    ensurePlaced(map, "organic", { env });
    const once = clone(map);
    ensurePlaced(map, "organic", { env });
    expect(map).toEqual(once);
  });
});
