import { describe, expect, it } from "vitest";
import { isSafeColor, legacyLayout, normalizeMapData, normalizeStore } from "../../page/src/model/normalize";
import { normalizeView } from "../../page/src/model/records";
import { childrenOf, descendantsOf, effectiveColor, nodeDepth, visibleIds } from "../../page/src/model/tree";
import type { MapRecord } from "../../page/src/model/types";
import { mapOf } from "./model_fixtures";

type Loose = Record<string, any>;

/** A stored map in its JSON form: root r with children a and b. */
function rawMap(id: string, extra: Loose = {}): Loose {
  return JSON.parse(JSON.stringify({ ...mapOf([["r", null, id], ["a", "r"], ["b", "r"]]), id, name: id, ...extra }));
}

function rawStore(ids: string[], extra: Loose = {}): Loose {
  const maps: Loose = {};
  for (const id of ids) maps[id] = rawMap(id);
  return { version: 1, activeMapId: ids[0] ?? "", openTabs: [...ids], favorites: [], trash: [], maps, ...extra };
}

describe("colours", () => {
  it.each([
    ["#abc", true],
    ["#AABBCCDD", true],
    ["rgba(0, 0, 0, .5)", true],
    ["HSL(120 50% 50% / 0.5)", true],
    ["teal", true],
    ["#123456789", false],
    ["url(#x)", false],
    ["red;", false],
    ["ab", false],
    ["rgb(1,2,3); background:red", false],
    ['"><script>', false],
    [12, false],
  ])("%s keeps: %s", (color, keeps) => {
    expect(isSafeColor(color)).toBe(keeps);
    const map = rawMap("m", {});
    map.nodes.a.color = color;
    normalizeMapData(map, "m");
    expect(map.nodes.a.color).toBe(keeps ? color : null);
  });
});

describe("normalizeMapData", () => {
  it.each([
    { name: "missing", map: undefined },
    { name: "not an object", map: "map" },
    { name: "no rootId", map: { nodes: { r: {} } } },
    { name: "no nodes", map: { rootId: "r" } },
    { name: "root missing from nodes", map: { rootId: "r", nodes: { a: {} } } },
    { name: "root is not a record", map: { rootId: "r", nodes: { r: null } } },
  ])("rejects a map that is $name", ({ map }) => {
    expect(normalizeMapData(map, "m")).toBe(false);
  });

  it("repairs every field of a broken node", () => {
    const map: Loose = {
      rootId: "r",
      created: "yesterday",
      modified: 5,
      nodes: {
        r: { text: "Root", parent: "a" },
        a: {
          id: "other",
          text: 0,
          note: null,
          parent: "r",
          color: "javascript:x",
          folded: "yes",
          shape: "blob",
          viewHints: { classic: { x: 1, y: 2, side: 0, pinned: 0, rel: { x: 1, y: 1 }, bend: 0.005 }, outline: { x: 0, y: 0 } },
          x: 10,
          y: 20,
          order: NaN,
          created: "x",
        },
        b: { text: null, parent: 7, order: 3, note: 42, shape: "oval" },
        junk: 17,
      },
    };
    expect(normalizeMapData(map, "m9")).toBe(true);
    expect(map.id).toBe("m9");
    expect(map.name).toBe("Root");
    expect(map.view).toBe("organic");
    expect(typeof map.created).toBe("number");
    expect(map.modified).toBe(5);
    expect(map.nodes.r.parent).toBeNull();
    expect(map.nodes.a).toEqual({
      id: "a",
      text: "0",
      note: "",
      parent: "r",
      color: null,
      folded: true,
      shape: null,
      viewHints: { classic: { x: 1, y: 2, side: 1 } },
      order: 0,
      created: map.created,
      modified: 5,
    });
    expect(map.nodes.b).toMatchObject({ text: "Untitled", note: "42", parent: null, order: 3, shape: "oval" });
    expect(map.nodes.junk).toBeUndefined();
  });

  it.each([
    { name: "kept name", extra: { name: "Mine" }, want: "Mine" },
    { name: "root text", extra: { name: "" }, want: "m" },
    { name: "fallback", extra: { name: undefined }, rootText: "", want: "Untitled map" },
  ])("names a map: $name", ({ extra, rootText, want }) => {
    const map = rawMap("m", extra);
    if (rootText !== undefined) map.nodes.r.text = rootText;
    normalizeMapData(map, "m");
    expect(map.name).toBe(want);
  });

  it.each([
    { name: "kept", extra: { view: "classic" }, want: "classic" },
    { name: "unknown view", extra: { view: "radial" }, want: "organic" },
    { name: "old classic render style", extra: { view: undefined, renderStyle: "classic" }, want: "classic" },
    { name: "old organic render style", extra: { view: undefined, renderStyle: "organic" }, want: "organic" },
  ])("picks the drawing: $name", ({ extra, want }) => {
    const map = rawMap("m", extra);
    normalizeMapData(map, "m");
    expect(map.view).toBe(want);
    expect("renderStyle" in map || "layoutMode" in map).toBe(false);
    expect(normalizeView(map.view)).toBe(want);
  });

  it("replaces a map id that differs from its key", () => {
    const map = rawMap("elsewhere");
    normalizeMapData(map, "here");
    expect(map.id).toBe("here");
  });

  it("forces the root's parent to null so a cycle through it cannot hang the walks", () => {
    const map = rawMap("m");
    map.nodes.r.parent = "a";
    normalizeMapData(map, "m");
    const m = map as MapRecord;
    expect(m.nodes.r.parent).toBeNull();
    expect(nodeDepth("a", m)).toBe(1);
    expect(descendantsOf("r", m)).toEqual(["a", "b"]);
    expect(effectiveColor("a", m)).toBe("#4C5BD4");
    expect(visibleIds(m).size).toBe(3);
  });
});

describe("legacy layout", () => {
  const twoNodes = (b: Loose = { x: 5, y: 6 }): Loose => ({
    rootId: "r",
    view: "organic",
    layoutMode: "manual",
    renderStyle: "classic",
    nodes: { r: { text: "R", parent: null, x: 1, y: 2 }, a: { text: "A", parent: "r", ...b } },
  });

  it("turns manual positions into a legacy record and takes its drawing", () => {
    const map = twoNodes();
    normalizeMapData(map, "m");
    expect(map.view).toBe("classic");
    expect(map.legacy).toEqual({ view: "classic", xy: { r: { x: 1, y: 2 }, a: { x: 5, y: 6 } } });
    expect(map.nodes.a.x).toBeUndefined();
  });

  it("takes nothing when one node lacks a coordinate", () => {
    const map = twoNodes({ x: 5 });
    normalizeMapData(map, "m");
    expect(map.legacy).toBeUndefined();
    expect(map.view).toBe("organic");
  });

  it.each([
    { name: "a stored legacy record", map: { nodes: { r: {}, a: {} }, legacy: { view: "organic", xy: { r: { x: 0, y: 0 }, a: { x: 1, y: 1 } } } }, want: "organic" },
    { name: "an unknown stored view", map: { nodes: { r: {}, a: {} }, legacy: { view: "radial", xy: { r: { x: 0, y: 0 }, a: { x: 1, y: 1 } } } }, want: null },
    { name: "manual without render style", map: { layoutMode: "manual", nodes: { r: { x: 0, y: 0 }, a: { x: 1, y: 1 } } }, want: "organic" },
    { name: "manual with an odd render style", map: { layoutMode: "manual", renderStyle: "sketch", nodes: { r: { x: 0, y: 0 }, a: { x: 1, y: 1 } } }, want: null },
    { name: "automatic layout", map: { layoutMode: "auto", nodes: { r: { x: 0, y: 0 }, a: { x: 1, y: 1 } } }, want: null },
    { name: "a single node", map: { layoutMode: "manual", nodes: { r: { x: 0, y: 0 } } }, want: null },
    { name: "any view hint", map: { layoutMode: "manual", nodes: { r: { x: 0, y: 0 }, a: { x: 1, y: 1, viewHints: { organic: { x: 0, y: 0 } } } } }, want: null },
  ])("legacyLayout of $name", ({ map, want }) => {
    expect(legacyLayout(map)?.view ?? null).toBe(want);
  });
});

describe("normalizeStore", () => {
  it.each([
    { name: "null", data: null },
    { name: "no maps", data: { activeMapId: "m" } },
    { name: "maps is a list", data: { activeMapId: "m", maps: [] } },
    { name: "active id names no map", data: rawStore(["m1"], { activeMapId: "zz" }) },
    { name: "empty active id", data: rawStore(["m1"], { activeMapId: "" }) },
    { name: "one broken map", data: (() => { const s = rawStore(["m1", "m2"]); delete s.maps.m2.nodes.r; return s; })() },
  ])("rejects $name", ({ data }) => {
    expect(normalizeStore(data)).toBeNull();
  });

  it.each([
    { name: "keeps the waiting active id", data: { activeMapId: "m7", openTabs: ["m7"], maps: {} }, active: "m7" },
    { name: "no active id", data: { maps: {}, favorites: "x" }, active: "" },
  ])("an empty store $name", ({ data, active }) => {
    expect(normalizeStore(data)).toMatchObject({ activeMapId: active, openTabs: [], favorites: [], trash: [] });
  });

  it.each([
    {
      name: "lists filtered, deduplicated and the active tab appended",
      store: rawStore(["m1", "m2", "m3"], { activeMapId: "m3", openTabs: ["m1", "gone", "m1", 5], favorites: ["m2", "m2", "x"] }),
      want: { activeMapId: "m3", openTabs: ["m1", "m3"], favorites: ["m2"], trash: [] },
    },
    {
      name: "trashed maps leave the tabs and favourites, the active one moves to the first tab",
      store: rawStore(["m1", "m2", "m3"], { activeMapId: "m1", openTabs: ["m1", "m2"], favorites: ["m1", "m3"], trash: ["m1", "m1"] }),
      want: { activeMapId: "m2", openTabs: ["m2"], favorites: ["m3"], trash: ["m1"] },
    },
    {
      name: "with no tab left the active map is the first live map",
      store: rawStore(["m1", "m2", "m3"], { activeMapId: "m1", openTabs: ["m1"], trash: ["m1", "m2"] }),
      want: { activeMapId: "m3", openTabs: ["m3"], favorites: [], trash: ["m1", "m2"] },
    },
    {
      name: "everything trashed frees the newest and makes it active",
      store: rawStore(["m1", "m2"], { activeMapId: "m1", openTabs: ["m1"], trash: ["m2", "m1"] }),
      want: { activeMapId: "m2", openTabs: ["m2"], favorites: [], trash: ["m1"] },
    },
  ])("$name", ({ store, want }) => {
    expect(normalizeStore(store)).toMatchObject(want);
  });

  it("clears trashedAt on every map outside Trash, the freed one included", () => {
    const store = rawStore(["m1", "m2", "m3"], { trash: ["m2", "m1"] });
    store.maps.m1.trashedAt = 10;
    store.maps.m2.trashedAt = 20;
    store.maps.m3.trashedAt = 30;
    store.trash = ["m2", "m1", "m3"];
    const out = normalizeStore(store)!;
    expect(out.trash).toEqual(["m1", "m3"]);
    expect([out.maps.m1.trashedAt, out.maps.m2.trashedAt, out.maps.m3.trashedAt]).toEqual([10, undefined, 30]);
  });

  it("leaves version and unknown fields alone and repairs map ids", () => {
    const store = rawStore(["m1"], { version: 7, extra: { keep: true } });
    store.maps.m1.id = "m-other";
    const out = normalizeStore(store) as unknown as Loose;
    expect([out.version, out.extra, out.maps.m1.id]).toEqual([7, { keep: true }, "m1"]);
  });

  it("keeps two equal orders in stored order after a round trip", () => {
    const store = rawStore(["m1"]);
    store.maps.m1.nodes.a.order = 1;
    store.maps.m1.nodes.b.order = 1;
    const out = normalizeStore(JSON.parse(JSON.stringify(store)))!;
    expect(childrenOf("r", out.maps.m1).map((n) => n.id)).toEqual(["a", "b"]);
  });
});
