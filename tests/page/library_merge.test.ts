import { describe, expect, it, vi } from "vitest";
import {
  opalWrightAdvanceDiskBaselines,
  opalWrightAdvanceSomeBaselines,
  opalWrightMapsOf,
  opalWrightNoteSavedBaselines,
} from "../../app-chrome/src/disk-baselines";
import type { LibraryGlobals } from "../../app-chrome/src/library-globals";
import {
  opalWrightAdoptedLibrary,
  opalWrightDemoSeedMapIds,
  opalWrightLibraryScanSignature,
  opalWrightLiveMapAllowed,
  opalWrightMergeDelta,
  opalWrightMergeResult,
  opalWrightScanIsCurrent,
  opalWrightStoreIsDemoSeed,
  opalWrightStoreStructureSig,
} from "../../app-chrome/src/library-merge";
import { opalWrightStableJson } from "../../app-chrome/src/stable-json";
import {
  LIBRARY_KEY,
  opalWrightLibraryStub,
  opalWrightPersistThroughLibrary,
  opalWrightStoreIsPointer,
} from "../../app-chrome/src/store-pointer";
import { storeStructureSig } from "../../page/src/model/signature";
import type { StoreRecord } from "../../page/src/model/types";
import { seedStore } from "../../page/src/store/seed";

// Every stable text the merge writes, by the value it was written of (the real writer runs).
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

/** A small map: a root and one child, with a content `text` and a `modified` stamp. */
function map(id: string, text: string, modified: number): Json {
  return {
    id,
    name: text,
    created: 1,
    modified,
    rootId: `${id}r`,
    view: "classic",
    nodes: {
      [`${id}r`]: { id: `${id}r`, text, parent: null, order: 0 },
      [`${id}c`]: { id: `${id}c`, text: `${text} child`, parent: `${id}r`, order: 0 },
    },
  };
}

function store(maps: Json[], extra: Json = {}): Json {
  const byId: Json = {};
  for (const m of maps) byId[m.id as string] = m;
  const ids = maps.map((m) => m.id as string);
  return { version: 1, activeMapId: ids[0] ?? "", openTabs: ids, favorites: [], trash: [], maps: byId, ...extra };
}

/** Globals as after a look at `disk` (baselines advanced from it, with the live store equal to it). */
function globalsAfterSeeing(disk: Json, extra: Partial<LibraryGlobals> = {}): LibraryGlobals {
  const g: LibraryGlobals = { ...extra };
  opalWrightAdvanceDiskBaselines(JSON.stringify(disk), disk, g);
  return g;
}

describe("opalWrightStableJson", () => {
  it.each([
    ["nested key order", { b: 1, a: [{ d: 2, c: 3 }] }, { a: [{ c: 3, d: 2 }], b: 1 }],
    ["keys sorted in plain string order", { B: 1, a: 2, _: 3 }, { _: 3, a: 2, B: 1 }],
  ])("%s gives the same text", (_name, left, right) => {
    expect(opalWrightStableJson(left)).toBe(opalWrightStableJson(right));
  });

  it.each([
    [{ b: 1, a: [{ d: 2, c: 3 }] }, '{"a":[{"c":3,"d":2}],"b":1}'],
    [[3, "x", null, true], '[3,"x",null,true]'],
    [{ a: undefined }, '{"a":undefined}'],
    [[undefined], "[undefined]"],
    ["a\"b", '"a\\"b"'],
    [null, "null"],
    [{ "k\"ey": { z: {}, y: [] } }, '{"k\\"ey":{"y":[],"z":{}}}'],
  ])("writes %j as %s", (value, text) => {
    expect(opalWrightStableJson(value)).toBe(text);
  });

  it("with a memo, shared parts give the same text as without", () => {
    const shared = { z: [1, { y: 2, x: 3 }], a: "s" };
    const value = { second: shared, first: [shared, shared], n: null };
    const memo = new WeakMap<object, string>();
    expect(opalWrightStableJson(value, memo)).toBe(opalWrightStableJson(value));
    expect(opalWrightStableJson(shared, memo)).toBe('{"a":"s","z":[1,{"x":3,"y":2}]}');
  });

  it("keeps list order (lists are not sorted)", () => {
    expect(opalWrightStableJson([2, 1])).not.toBe(opalWrightStableJson([1, 2]));
  });
});

describe("pointer stub", () => {
  it.each([
    ["pointer role", { storageRole: "local-pointer", maps: { a: {} } }, true],
    ["library mode without maps", { libraryMode: true }, true],
    ["library mode with empty maps", { libraryMode: true, maps: {} }, true],
    ["library mode with maps not an object", { libraryMode: true, maps: 3 }, true],
    ["library mode with one map", { libraryMode: true, maps: { m1: {} } }, false],
    ["library mode truthy but not true", { libraryMode: 1, maps: {} }, false],
    ["plain store", { version: 1, maps: {} }, false],
    ["number", 3, false],
    ["null", null, false],
  ])("%s: storeIsPointer %s", (_name, value, expected) => {
    expect(opalWrightStoreIsPointer(value)).toBe(expected);
    expect(opalWrightStoreIsPointer(JSON.stringify(value))).toBe(expected);
  });

  it("a text that is not JSON is not a pointer", () => {
    expect(opalWrightStoreIsPointer("{nope")).toBe(false);
  });

  it("the stub keeps ids and lists in a fixed key order and no maps", () => {
    const raw = JSON.stringify(store([map("m1", "One", 5)], { favorites: ["m1"], trash: ["m9"] }));
    expect(opalWrightLibraryStub(raw)).toBe(
      '{"version":1,"storageRole":"local-pointer","libraryMode":true,"activeMapId":"m1","openTabs":["m1"],"favorites":["m1"],"trash":["m9"],"maps":{}}',
    );
    expect(opalWrightStoreIsPointer(opalWrightLibraryStub(raw))).toBe(true);
  });

  it.each([
    ["a list (an object)", "[1,2]", '{"version":1,"storageRole":"local-pointer","libraryMode":true,"activeMapId":"","openTabs":[],"favorites":[],"trash":[],"maps":{}}'],
    ["a number", "42", "42"],
    ["not JSON", "{x", '{"version":1,"storageRole":"local-pointer","libraryMode":true,"activeMapId":"","openTabs":[],"favorites":[],"trash":[],"maps":{}}'],
    ["non-list members", '{"activeMapId":7,"openTabs":"m1","favorites":null}', '{"version":1,"storageRole":"local-pointer","libraryMode":true,"activeMapId":"","openTabs":[],"favorites":[],"trash":[],"maps":{}}'],
  ])("the stub of %s", (_name, raw, expected) => {
    expect(opalWrightLibraryStub(raw)).toBe(expected);
  });

  it("persisting through the library: off, pointer, and a store whose stub write fails", () => {
    const noteSaved = vi.fn();
    const warn = vi.fn();
    expect(opalWrightPersistThroughLibrary("{}", { libraryEnabled: false, noteSaved }, { warn })).toBeNull();
    expect(opalWrightPersistThroughLibrary("{}", { libraryEnabled: true }, { warn })).toBeNull();
    expect(opalWrightPersistThroughLibrary('{"libraryMode":true,"maps":{}}', { libraryEnabled: true, noteSaved }, { warn })).toBe(false);
    expect(warn).toHaveBeenCalledWith("Refusing to queue library save for a local storage pointer");
    expect(noteSaved).not.toHaveBeenCalled();

    const raw = JSON.stringify(store([map("m1", "One", 5)]));
    const writes: Array<[string, string]> = [];
    const setItem = (key: string, value: string) => {
      writes.push([key, value]);
      throw new Error("QuotaExceededError");
    };
    expect(opalWrightPersistThroughLibrary(raw, { libraryEnabled: true, noteSaved, setItem }, { warn })).toBe(true);
    expect(noteSaved).toHaveBeenCalledWith(raw);
    expect(writes).toEqual([[LIBRARY_KEY, opalWrightLibraryStub(raw)]]);
  });
});

describe("small predicates", () => {
  it.each([
    [3, 3, null, undefined, true],
    [3, 4, null, null, false],
    [3, 3, "{}", null, false],
    [3, 3, null, 17, false],
  ])("scan started at %s, now %s, pending %s, timer %s: current %s", (started, now, pending, timer, expected) => {
    expect(opalWrightScanIsCurrent(started, now, pending, timer)).toBe(expected);
  });

  it.each([
    [{ adopted: true, store: "{}" }, true],
    [{ adopted: true, store: "" }, false],
    [{ adopted: 1, store: "{}" }, false],
    [{ adopted: true, store: null }, false],
    [null, false],
  ])("migration report %j adopted: %s", (report, expected) => {
    expect(opalWrightAdoptedLibrary(report)).toBe(expected);
  });

  it("the chrome signature is the page's signature, and recognises the untouched demo only", () => {
    const demo = seedStore() as unknown as Json;
    const g: LibraryGlobals = { __opalWrightDemoSeedStructureSig: storeStructureSig(seedStore()) };
    expect(opalWrightStoreStructureSig(demo as unknown as StoreRecord)).toBe(storeStructureSig(demo as unknown as StoreRecord));
    expect(opalWrightStoreIsDemoSeed(demo, g)).toBe(true);
    expect(opalWrightDemoSeedMapIds(demo, g)).toEqual(new Set(Object.keys(demo.maps as Json)));

    const edited = JSON.parse(JSON.stringify(demo)) as Json;
    const firstMap = Object.values(edited.maps as Json)[0] as Json;
    const firstNode = Object.values(firstMap.nodes as Json)[0] as Json;
    firstNode.text = `${String(firstNode.text)} (edited)`;
    expect(opalWrightStoreIsDemoSeed(edited, g)).toBe(false);
    expect(opalWrightDemoSeedMapIds(edited, g)).toEqual(new Set());
    expect(opalWrightStoreIsDemoSeed(demo, {})).toBe(false);
    expect(opalWrightStoreIsDemoSeed({ maps: { m: null } }, g)).toBe(false);
  });

  it("live map allowed: disk, session, strict, boot, otherwise", () => {
    const disk = { d: {} };
    const g: LibraryGlobals = { __opalWrightSessionMapIds: new Set(["s"]), __opalWrightBootMapIds: new Set(["b", "s"]) };
    const cases: Array<[string, boolean, boolean]> = [
      ["d", true, true],
      ["s", true, true],
      ["x", true, false],
      ["b", false, false],
      ["x", false, true],
    ];
    for (const [id, strict, expected] of cases) {
      expect(opalWrightLiveMapAllowed(id, disk, {}, { strictDisk: strict }, g), `${id} strict=${strict}`).toBe(expected);
    }
  });

  it("scan signature fills defaults and ignores key order", () => {
    expect(opalWrightLibraryScanSignature(null)).toBe("{}");
    expect(opalWrightLibraryScanSignature({ maps: { a: { y: 1, x: 2 } } })).toBe(
      opalWrightLibraryScanSignature({ favorites: [], openTabs: [], activeMapId: "", trash: [], maps: { a: { x: 2, y: 1 } }, other: 1 }),
    );
  });
});

describe("opalWrightMergeResult", () => {
  const one = map("m1", "One", 100);
  const two = map("m2", "Two", 100);

  it("a disk text without maps is returned as it is", () => {
    const r = opalWrightMergeResult(store([one]), '{"version":1}', {}, {});
    expect(r).toMatchObject({ mergedJson: '{"version":1}', changed: false, needsApply: false, needsPersist: false });
    expect(() => opalWrightMergeResult(store([one]), "{oops", {}, {})).toThrow();
  });

  it("equal on both sides: nothing changes", () => {
    const disk = store([one, two]);
    const r = opalWrightMergeResult(JSON.parse(JSON.stringify(disk)), JSON.stringify(disk), {}, {});
    expect(r).toMatchObject({ mergedJson: null, changed: false, needsApply: false, needsPersist: false });
  });

  it.each([
    ["live newer wins", 200, 100, "live"],
    ["same stamp, different content: live wins", 100, 100, "live"],
    ["disk newer wins", 100, 200, "disk"],
    ["live stamp not a number counts as 0", "soon", 1, "disk"],
  ])("a map on both sides that differs: %s", (_name, liveStamp, diskStamp, winner) => {
    const liveMap = { ...map("m1", "Live", 0), modified: liveStamp };
    const diskMap = { ...map("m1", "Disk", 0), modified: diskStamp };
    const r = opalWrightMergeResult(store([liveMap]), JSON.stringify(store([diskMap])), {}, {});
    const merged = (r.mergedStore as Json).maps as Json;
    expect(merged.m1).toEqual(winner === "live" ? liveMap : diskMap);
    expect(r.needsPersist).toBe(winner === "live");
    expect(r.needsApply).toBe(winner === "disk");
  });

  it.each([
    // The side that still equals what the window last knew on disk gave way, whatever the stamps say.
    ["only the disk changed (no newer stamp): the disk's copy", "Seen", "Theirs", 100, 100, "disk"],
    ["only the window changed (older stamp): the window's copy", "Mine", "Seen", 50, 100, "live"],
    ["both changed: the disk's copy keeps the id, the window's is a conflict copy", "Mine", "Theirs", 300, 200, "conflict"],
  ])("with a baseline, a map that differs on both sides: %s", (_name, liveText, diskText, liveStamp, diskStamp, outcome) => {
    const g = globalsAfterSeeing(store([map("m1", "Seen", 100)]));
    const liveMap = { ...map("m1", liveText, 0), modified: liveStamp };
    const diskMap = { ...map("m1", diskText, 0), modified: diskStamp };
    const r = opalWrightMergeResult(store([liveMap]), JSON.stringify(store([diskMap])), { newMapId: () => "copy1" }, g);
    const merged = (r.mergedStore as Json).maps as Json;
    expect(merged.m1).toEqual(outcome === "live" ? liveMap : diskMap);
    if (outcome === "conflict") {
      expect(r.conflicts).toEqual([{ id: "m1", copyId: "copy1", name: "Mine (conflict)" }]);
      expect(merged.copy1).toEqual({ ...liveMap, id: "copy1", name: "Mine (conflict)" });
      expect(r.needsPersist).toBe(true);
    } else {
      expect(r.conflicts).toEqual([]);
      expect(Object.keys(merged)).toEqual(["m1"]);
    }
  });

  it("a map whose file cannot be read is held as the window has it and not saved for it", () => {
    const g = globalsAfterSeeing(store([one, two]));
    const r = opalWrightMergeResult(store([one, two]), JSON.stringify(store([one])), { unreadableIds: new Set(["m2"]) }, g);
    expect(Object.keys((r.mergedStore as Json).maps as Json)).toEqual(["m1", "m2"]);
    expect(r.needsPersist).toBe(false);
  });

  it("a map deleted elsewhere is dropped; the same map edited here since is kept and persisted", () => {
    const seen = store([one, two]);
    const g = globalsAfterSeeing(seen);
    const diskNow = JSON.stringify(store([one]));

    const untouched = opalWrightMergeResult(JSON.parse(JSON.stringify(seen)), diskNow, {}, g);
    expect(Object.keys((untouched.mergedStore as Json).maps as Json)).toEqual(["m1"]);
    expect(untouched.needsApply).toBe(true);
    expect(untouched.needsPersist).toBe(false);
    expect((untouched.mergedStore as Json).openTabs).toEqual(["m1"]);

    const edited = store([one, { ...map("m2", "Two edited", 150) }]);
    const kept = opalWrightMergeResult(edited, diskNow, {}, g);
    expect(Object.keys((kept.mergedStore as Json).maps as Json)).toEqual(["m1", "m2"]);
    expect(kept.needsPersist).toBe(true);
  });

  it("a live map with a different text but a stamp no later than the recorded one still counts as deleted elsewhere", () => {
    const g = globalsAfterSeeing(store([one, two]));
    const relabelled = store([one, { ...map("m2", "Other text", 90) }]);
    const r = opalWrightMergeResult(relabelled, JSON.stringify(store([one])), {}, g);
    expect(Object.keys((r.mergedStore as Json).maps as Json)).toEqual(["m1"]);
  });

  it("a live map never on disk: strict drops it unless a session map; lenient keeps it with a tab unless a boot map", () => {
    const live = store([one, map("new", "New", 300)], { openTabs: ["m1"] });
    const diskText = JSON.stringify(store([one]));
    const cases: Array<[string, boolean, LibraryGlobals, boolean]> = [
      ["strict", true, {}, false],
      ["strict, session map", true, { __opalWrightSessionMapIds: new Set(["new"]) }, true],
      ["lenient", false, {}, true],
      ["lenient, boot map", false, { __opalWrightBootMapIds: new Set(["new"]) }, false],
    ];
    for (const [name, strictDisk, g, kept] of cases) {
      const r = opalWrightMergeResult(live, diskText, { strictDisk }, g);
      const merged = r.mergedStore as Json;
      expect("new" in (merged.maps as Json), name).toBe(kept);
      expect(merged.openTabs, name).toEqual(kept ? ["m1", "new"] : ["m1"]);
      expect(r.needsPersist, name).toBe(kept);
    }
  });

  it("the untouched demo store at start never survives a merge with the library", () => {
    const demo = seedStore() as unknown as Json;
    const g: LibraryGlobals = { __opalWrightDemoSeedStructureSig: storeStructureSig(seedStore()) };
    g.__opalWrightBootMapIds = opalWrightDemoSeedMapIds(demo, g);
    const disk = store([one]);
    for (const strictDisk of [true, false]) {
      const r = opalWrightMergeResult(demo, JSON.stringify(disk), { strictDisk }, g);
      expect(Object.keys((r.mergedStore as Json).maps as Json)).toEqual(["m1"]);
      expect((r.mergedStore as Json).activeMapId).toBe("m1");
      expect(r.needsPersist).toBe(false);
    }
  });

  it.each([
    ["disk active map when the live one is trashed", { activeMapId: "m2" }, ["m1", "m2"], "m2", ["m1"]],
    ["first alive tab when the disk has no active map", { activeMapId: "" }, ["m1", "m2"], "m1", ["m1"]],
  ])("active map: %s", (_name, diskExtra, liveTabs, active, tabs) => {
    const live = store([one, two], { activeMapId: "m2", openTabs: liveTabs });
    const disk = store([one, two], { ...diskExtra, trash: ["m2"], openTabs: [] });
    const merged = opalWrightMergeResult(live, JSON.stringify(disk), {}, {}).mergedStore as Json;
    expect(merged.activeMapId).toBe(active);
    expect(merged.openTabs).toEqual(tabs);
    expect(merged.trash).toEqual(["m2"]);
  });

  it("no tabs left: the active map alone", () => {
    const live = store([one, two], { activeMapId: "m2", openTabs: ["m2"] });
    const disk = store([one, two], { activeMapId: "m1", trash: ["m2"] });
    const merged = opalWrightMergeResult(live, JSON.stringify(disk), {}, {}).mergedStore as Json;
    expect(merged.openTabs).toEqual(["m1"]);
  });

  it("only the tabs differ: apply, never persist", () => {
    const disk = store([one, two], { openTabs: ["m1"], activeMapId: "m1" });
    const live = store([one, two], { openTabs: ["m1", "m2"], activeMapId: "m2" });
    const r = opalWrightMergeResult(live, JSON.stringify(disk), {}, {});
    expect(r.needsPersist).toBe(false);
    expect(r.changed).toBe(true);
    expect((r.mergedStore as Json).openTabs).toEqual(["m1", "m2"]);
    expect((r.mergedStore as Json).activeMapId).toBe("m2");
  });

  it("favourites and Trash always come from disk, limited to alive maps", () => {
    const live = store([one, two], { favorites: ["m1", "m2"] });
    const disk = store([one, two], { favorites: ["m2", "gone"], trash: "junk" });
    const r = opalWrightMergeResult(live, JSON.stringify(disk), {}, {});
    expect((r.mergedStore as Json).favorites).toEqual(["m2"]);
    expect((r.mergedStore as Json).trash).toEqual([]);
    expect(r.needsApply).toBe(true);
  });

  it("members of the disk store other than the window's are kept", () => {
    const disk = store([one], { version: 1, extra: { k: 1 } });
    const r = opalWrightMergeResult(store([one, two]), JSON.stringify(disk), {}, {});
    expect((r.mergedStore as Json).extra).toEqual({ k: 1 });
    expect(JSON.parse(r.mergedJson as string)).toEqual(r.mergedStore);
  });
});

describe("disk baselines", () => {
  it("advancing takes the live form when the stamps agree, else the disk form", () => {
    const diskOne = { ...map("m1", "One", 100), extraDefault: undefined };
    const liveOne = { ...map("m1", "One", 100), folded: false };
    const liveTwo = map("m2", "Two changed", 150);
    const disk = store([diskOne, map("m2", "Two", 100)]);
    const g: LibraryGlobals = { __opalWrightDiskMapIds: new Set(["old"]) };
    opalWrightAdvanceDiskBaselines(JSON.stringify(disk), store([liveOne, liveTwo]), g);
    expect(g.__opalWrightDiskBaselines).toEqual({
      m1: opalWrightStableJson(liveOne),
      m2: opalWrightStableJson(map("m2", "Two", 100)),
    });
    expect(g.__opalWrightDiskModified).toEqual({ m1: 100, m2: 100 });
    expect(g.__opalWrightDiskMapIds).toEqual(new Set(["m1", "m2"]));
  });

  it("a skipped map keeps its old baseline until a later save writes it", () => {
    const before = store([map("m1", "One", 100), map("m2", "Two", 100)]);
    const g = globalsAfterSeeing(before);
    const oldBaseline = g.__opalWrightDiskBaselines!.m1;

    const body1 = JSON.stringify(store([map("m1", "One edited", 200), map("m2", "Two edited", 200)]));
    opalWrightNoteSavedBaselines(body1, { skipped: ["m1"] }, [], ["m1", "m2"], g);
    expect(g.__opalWrightRefusedMapIds).toEqual(new Set(["m1"]));
    expect(g.__opalWrightDiskBaselines!.m1).toBe(oldBaseline);
    expect(g.__opalWrightDiskModified!.m1).toBe(100);
    expect(g.__opalWrightDiskBaselines!.m2).toBe(opalWrightStableJson(map("m2", "Two edited", 200)));

    const body2 = JSON.stringify(store([map("m1", "One again", 300), map("m2", "Two edited", 200)]));
    opalWrightNoteSavedBaselines(body2, { skipped: [] }, [], ["m1"], g);
    expect(g.__opalWrightRefusedMapIds).toEqual(new Set());
    expect(g.__opalWrightDiskBaselines!.m1).toBe(opalWrightStableJson(map("m1", "One again", 300)));
    expect(g.__opalWrightDiskModified!.m1).toBe(300);
  });

  it("deleted maps leave every table and the refused set; tables are replaced, not edited", () => {
    const g = globalsAfterSeeing(store([map("m1", "One", 100), map("m2", "Two", 100)]));
    g.__opalWrightRefusedMapIds = new Set(["m2"]);
    const oldTable = g.__opalWrightDiskBaselines!;
    opalWrightNoteSavedBaselines(JSON.stringify(store([map("m1", "One", 100)])), { skipped: [] }, ["m2"], [], g);
    expect(Object.keys(g.__opalWrightDiskBaselines!)).toEqual(["m1"]);
    expect(Object.keys(g.__opalWrightDiskModified!)).toEqual(["m1"]);
    expect(g.__opalWrightDiskMapIds).toEqual(new Set(["m1"]));
    expect(g.__opalWrightRefusedMapIds).toEqual(new Set());
    expect(Object.keys(oldTable)).toEqual(["m1", "m2"]);
  });

  it("given the saved maps' texts, records the same baselines without reading the body, and writes each only when read", () => {
    const seen = store([map("m1", "One", 100), map("m2", "Two", 100)]);
    const saved = [map("m1", "One edited", 200), map("m2", "Two edited", 200)];
    const body = JSON.stringify(store(saved));
    const eager = globalsAfterSeeing(seen);
    opalWrightNoteSavedBaselines(body, { skipped: ["m1"] }, [], ["m1", "m2"], eager);
    const lazy = globalsAfterSeeing(seen);
    const texts = new Map(saved.map((m) => [m.id as string, { text: JSON.stringify(m), modified: m.modified }]));
    opalWrightNoteSavedBaselines("not read", { skipped: ["m1"] }, [], ["m1", "m2"], lazy, texts);
    expect(lazy.__opalWrightDiskBaselines).toEqual(eager.__opalWrightDiskBaselines);
    expect(lazy.__opalWrightDiskModified).toEqual(eager.__opalWrightDiskModified);
    expect(lazy.__opalWrightDiskMapIds).toEqual(eager.__opalWrightDiskMapIds);
    expect(lazy.__opalWrightRefusedMapIds).toEqual(eager.__opalWrightRefusedMapIds);

    // A baseline nobody read is carried through later saves and scans unwritten (this text
    // would fail if it were read), and an assignment replaces it.
    const g = globalsAfterSeeing(seen);
    opalWrightNoteSavedBaselines("not read", null, [], ["m2"], g, new Map([["m2", { text: "{not json", modified: 300 }]]));
    opalWrightNoteSavedBaselines("not read", null, [], ["m1"], g, new Map([["m1", { text: JSON.stringify(saved[0]), modified: 200 }]]));
    opalWrightAdvanceSomeBaselines({ m3: map("m3", "Three", 5) }, [], store([]), new Set(), g);
    expect(g.__opalWrightDiskModified).toEqual({ m1: 200, m2: 300, m3: 5 });
    expect(() => g.__opalWrightDiskBaselines!.m2).toThrow();
    g.__opalWrightDiskBaselines!.m2 = "set";
    expect(g.__opalWrightDiskBaselines!.m2).toBe("set");
  });

  it("a report without a skipped list refuses nothing", () => {
    const g: LibraryGlobals = {};
    opalWrightNoteSavedBaselines(JSON.stringify(store([map("m1", "One", 5)])), null, [], ["m1"], g);
    expect(g.__opalWrightDiskMapIds).toEqual(new Set(["m1"]));
    expect(g.__opalWrightRefusedMapIds).toEqual(new Set());
  });
});

describe("opalWrightMapsOf", () => {
  it("maps of a text without maps is empty", () => {
    expect(opalWrightMapsOf('{"version":1}')).toEqual({});
    expect(opalWrightMapsOf("[]")).toEqual({});
  });
});

describe("opalWrightMergeDelta", () => {
  const one = map("m1", "One", 100);
  const two = map("m2", "Two", 100);
  const three = map("m3", "Three", 100);

  it("merges only the maps in the delta: the rest stay the live objects", () => {
    const live = store([one, two, three]);
    const g = globalsAfterSeeing(store([one, two, three]));
    const theirs = map("m2", "Two elsewhere", 100);
    const r = opalWrightMergeDelta(live, JSON.stringify(store([theirs], { activeMapId: "m1", openTabs: ["m1"] })), ["m3"], {}, g);
    const merged = r.mergedStore.maps as Json;
    expect(Object.keys(merged)).toEqual(["m1", "m2"]);
    expect(merged.m1).toBe(one);
    expect(merged.m2).toEqual(theirs);
    expect(r).toMatchObject({ changedIds: ["m2"], droppedIds: ["m3"], needsApply: true, needsPersist: false });
    expect(r.mergedStore.openTabs).toEqual(["m1", "m2"]);
  });

  it("nothing to do when the delta holds what the window has", () => {
    const live = store([one, two]);
    const r = opalWrightMergeDelta(live, JSON.stringify(store([JSON.parse(JSON.stringify(two))], { activeMapId: "m1", openTabs: ["m1", "m2"] })), [], {}, globalsAfterSeeing(live));
    expect(r).toMatchObject({ changedIds: [], needsApply: false, needsPersist: false });
  });

  it("a removed map edited here since, or held for an unreadable file, stays", () => {
    const g = globalsAfterSeeing(store([one, two]));
    const edited = store([one, map("m2", "Two edited", 150)]);
    const disk = JSON.stringify(store([], { activeMapId: "m1", openTabs: ["m1"] }));
    const kept = opalWrightMergeDelta(edited, disk, ["m2"], {}, g);
    expect(Object.keys(kept.mergedStore.maps as Json)).toEqual(["m1", "m2"]);
    expect(kept.needsPersist).toBe(true);
    const held = opalWrightMergeDelta(store([one, two]), disk, ["m2"], { unreadableIds: new Set(["m2"]) }, g);
    expect(Object.keys(held.mergedStore.maps as Json)).toEqual(["m1", "m2"]);
    expect(held.needsPersist).toBe(false);
  });

  it("a map changed on both sides becomes a conflict copy beside the disk's copy", () => {
    const g = globalsAfterSeeing(store([one]));
    const mine = map("m1", "Mine", 300);
    const theirs = map("m1", "Theirs", 200);
    const r = opalWrightMergeDelta(store([mine]), JSON.stringify(store([theirs])), [], { newMapId: () => "c1" }, g);
    const merged = r.mergedStore.maps as Json;
    expect(merged.m1).toEqual(theirs);
    expect((merged.c1 as Json).name).toBe("Mine (conflict)");
    expect(r.changedIds).toEqual(["m1", "c1"]);
    expect(r.needsPersist).toBe(true);
  });
});

/** The copy of a map the merge was given when it wrote a stable text of it (or of any part). */
const wroteMap = (id: string) => stableCalls.some((v) => typeof v === "object" && v !== null && (v as Json).id === id && "nodes" in (v as Json));

/** Reverses the key order of every object in `value`. */
function reversedKeys(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(reversedKeys);
  if (value === null || typeof value !== "object") return value;
  return Object.fromEntries(Object.entries(value as Json).reverse().map(([k, v]) => [k, reversedKeys(v)]));
}

/**
 * A scan's delta after a save of this window holds the window's own copy of the map: the
 * merge finds it unchanged, and the baselines take it in, without writing the stable text of
 * either copy, which for a large map is the slowest part of both.
 */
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
