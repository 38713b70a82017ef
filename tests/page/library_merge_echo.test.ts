/**
 * A scan's delta after a save of this window holds the window's own copy of the map: the
 * merge finds it unchanged, and the baselines take it in, without writing the stable text of
 * either copy, which for a large map is the slowest part of both.
 */
import { describe, expect, it, vi } from "vitest";
import { opalWrightAdvanceDiskBaselines, opalWrightAdvanceSomeBaselines } from "../../app-chrome/src/disk-baselines";
import type { LibraryGlobals } from "../../app-chrome/src/library-globals";
import { opalWrightMergeDelta } from "../../app-chrome/src/library-merge";
import { opalWrightStableJson } from "../../app-chrome/src/stable-json";

const stableCalls = vi.hoisted(() => [] as unknown[]);
vi.mock("../../app-chrome/src/stable-json", async (importOriginal) => {
  const real = await importOriginal<typeof import("../../app-chrome/src/stable-json")>();
  return {
    opalWrightStableJson: (value: unknown, memo?: WeakMap<object, string>) => {
      stableCalls.push(value);
      return real.opalWrightStableJson(value, memo);
    },
  };
});

type Json = Record<string, unknown>;

function map(id: string, text: string, modified: number): Json {
  return {
    id,
    name: text,
    created: 1,
    modified,
    rootId: `${id}r`,
    view: "classic",
    nodes: {
      [`${id}r`]: { id: `${id}r`, text, parent: null, order: 0, viewHints: { classic: { x: 0, y: 0, side: 1 } } },
      [`${id}c`]: { id: `${id}c`, text: `${text} child`, parent: `${id}r`, order: 0 },
    },
  };
}

function store(maps: Json[]): Json {
  const byId: Json = {};
  for (const m of maps) byId[m.id as string] = m;
  const ids = maps.map((m) => m.id as string);
  return { version: 1, activeMapId: ids[0] ?? "", openTabs: ids, favorites: [], trash: [], maps: byId };
}

/** The copy of a map the merge was given when it wrote a stable text of it (or of any part). */
const wroteMap = (id: string) => stableCalls.some((v) => typeof v === "object" && v !== null && (v as Json).id === id && "nodes" in (v as Json));

/** Reverses the key order of every object in `value`. */
function reversedKeys(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(reversedKeys);
  if (value === null || typeof value !== "object") return value;
  return Object.fromEntries(Object.entries(value as Json).reverse().map(([k, v]) => [k, reversedKeys(v)]));
}

describe("a delta holding the window's own copy", () => {
  it("is nothing to do and the baselines take it in, neither writing its stable text; other maps of the delta still merge", () => {
    const mine = map("m1", "One", 100);
    const live = store([mine, map("m2", "Two", 100)]);
    const g: LibraryGlobals = {};
    opalWrightAdvanceDiskBaselines(JSON.stringify(live), live, g);
    const theirs = map("m2", "Two elsewhere", 200);
    stableCalls.length = 0;
    const r = opalWrightMergeDelta(live, JSON.stringify({ ...store([JSON.parse(JSON.stringify(mine)), theirs]), openTabs: ["m1", "m2"] }), [], {}, g);
    expect(r).toMatchObject({ changedIds: ["m2"], needsPersist: false, conflicts: [] });
    expect((r.mergedStore.maps as Json).m1).toBe(mine);
    expect(wroteMap("m1")).toBe(false);
    expect(wroteMap("m2")).toBe(true);
    // The baselines follow the disk, each written when first read, from the copy as it was.
    stableCalls.length = 0;
    opalWrightAdvanceSomeBaselines(r.diskMaps, [], r.mergedStore, new Set(), g);
    expect(wroteMap("m1")).toBe(false);
    const before = opalWrightStableJson(mine);
    (mine.nodes as Json).m1c = { id: "m1c", text: "Edited after the scan", parent: "m1r", order: 0 };
    expect(g.__opalWrightDiskBaselines?.m1).toBe(before);
    expect(g.__opalWrightDiskBaselines?.m2).toBe(opalWrightStableJson(theirs));
  });

  it("with its keys written in another order is still the same map (found by the stable texts)", () => {
    const mine = map("m1", "One", 100);
    const live = store([mine]);
    const g: LibraryGlobals = {};
    opalWrightAdvanceDiskBaselines(JSON.stringify(live), live, g);
    stableCalls.length = 0;
    const r = opalWrightMergeDelta(live, JSON.stringify(store([reversedKeys(mine) as Json])), [], {}, g);
    expect(r).toMatchObject({ changedIds: [], needsApply: false, needsPersist: false });
    expect(wroteMap("m1")).toBe(true);
  });
});
