import { describe, expect, it } from "vitest";
import { liveSaveBody, stampKey, type KnownMap } from "../../app-chrome/src/live-save";

type Json = Record<string, unknown>;

function map(id: string, name: string, modified: number): Json {
  return { id, name, modified, rootId: "r", nodes: { r: { id: "r", text: name, parent: null } } };
}

function knownOf(maps: Record<string, Json>): Map<string, KnownMap> {
  return new Map(Object.entries(maps).map(([id, m]) => [id, { text: JSON.stringify(m), ref: m, stamp: stampKey(m) }]));
}

describe("liveSaveBody", () => {
  it.each<[string, (maps: Record<string, Json>) => void, string[]]>([
    ["nothing changed", () => {}, []],
    ["an edit that stamps a map that is not active", (m) => Object.assign(m.b, { modified: 2, name: "B2" }), ["b"]],
    ["an unstamped edit of the active map", (m) => ((m.a.nodes as Json).x = { id: "x" }), ["a"]],
    ["a map sent to Trash", (m) => (m.c.trashedAt = 5), ["c"]],
    ["a map replaced by an equal copy", (m) => (m.b = JSON.parse(JSON.stringify(m.b))), []],
    ["a new map", (m) => (m.d = map("d", "D", 1)), ["d"]],
  ])("%s", (_name, change, dirty) => {
    const maps: Record<string, Json> = { a: map("a", "A", 1), b: map("b", "B", 1), c: map("c", "C", 1) };
    const known = knownOf(maps);
    change(maps);
    const save = liveSaveBody({ activeMapId: "a", openTabs: ["a"], favorites: [], trash: [], maps }, known, new Set());
    expect(save.dirtyIds).toEqual(dirty);
    expect(Object.keys(JSON.parse(save.store).maps)).toEqual(dirty);
    expect(save.mapIds).toEqual(Object.keys(maps));
  });

  it("a refused map is sent again though unchanged; without any record every map is sent and none deleted", () => {
    const maps: Record<string, Json> = { a: map("a", "A", 1), b: map("b", "B", 1) };
    expect(liveSaveBody({ activeMapId: "a", maps }, knownOf(maps), new Set(["b"])).dirtyIds).toEqual(["b"]);
    const fresh = liveSaveBody({ activeMapId: "a", maps }, null, new Set());
    expect(fresh).toMatchObject({ dirtyIds: ["a", "b"], deletedIds: [] });
    const gone = knownOf({ ...maps, z: map("z", "Z", 1) });
    expect(liveSaveBody({ activeMapId: "a", maps }, gone, new Set()).deletedIds).toEqual(["z"]);
  });

  it("the body is a store whose lists are the window's and whose maps parse back as sent", () => {
    const maps: Record<string, Json> = { a: map("a", "Say \"hi\"", 1) };
    const save = liveSaveBody({ version: 1, activeMapId: "a", openTabs: ["a"], favorites: ["a"], trash: [], maps }, null, new Set());
    expect(JSON.parse(save.store)).toEqual({ activeMapId: "a", favorites: ["a"], maps, openTabs: ["a"], trash: [], version: 1 });
  });
});
