import { describe, expect, it } from "vitest";
import { libMenuItems } from "../../page/src/library-sidebar/lib-menu";
import { liveMapIds, mapTreeRow, nodeRowLabel, sidebarLists, sidebarMarkup, type RowContext } from "../../page/src/library-sidebar/rows";
import { moveToTrash, quoted } from "../../page/src/library-sidebar/trash";
import type { MapRecord, StoreRecord } from "../../page/src/model/types";
import { seedStore } from "../../page/src/store/seed";
import { contrastRatio, legibleOn } from "../../page/src/theme/colour";
import { mapOf, type NodeRow } from "./model_fixtures";
import { noteNodeRemoved, noteNodeWrite } from "../../page/src/model/node-writes";

function map(id: string, name: string, modified: number, rows: NodeRow[] = [["r" + id, null, name]]): MapRecord {
  const m = mapOf(rows);
  return { ...m, id, name, modified };
}

function store(maps: MapRecord[], extra: Partial<StoreRecord> = {}): StoreRecord {
  const byId: Record<string, MapRecord> = {};
  for (const m of maps) byId[m.id] = m;
  return { version: 1, activeMapId: maps[0].id, openTabs: [], favorites: [], trash: [], maps: byId, ...extra };
}

const five = ["a", "b", "c", "d", "e"].map((id, i) => map(id, "Map " + id, 100 + i));

describe("what each section lists", () => {
  it("lists live maps in store order, leaving Trash out", () => {
    expect(liveMapIds(store(five, { trash: ["c"] }))).toEqual(["a", "b", "d", "e"]);
  });

  it.each([
    ["Recents: the first four tab maps", { openTabs: ["e", "d", "c", "b", "a"] }, "recents", ["e", "d", "c", "b"]],
    ["Recents skip trashed and vanished maps", { openTabs: ["x", "c", "a"], trash: ["c"] }, "recents", ["a"]],
    ["Favorites leave out a favourite in Trash", { favorites: ["b", "c"], trash: ["c"] }, "favorites", ["b"]],
    ["All maps newest first", {}, "all", ["e", "d", "c", "b", "a"]],
    ["Trash in its own order, vanished ids dropped", { trash: ["d", "gone", "a"] }, "trash", ["d", "a"]],
  ] as const)("%s", (_name, extra, list, want) => {
    const lists = sidebarLists(store(five, extra as Partial<StoreRecord>), "");
    expect(lists[list]).toEqual(want);
  });

  it("a search lists matches only, in any case, trimmed, and keeps Trash", () => {
    const s = store(five, { openTabs: ["a"], favorites: ["a"], trash: ["b"] });
    s.maps.c.name = "Kyoto in autumn";
    const lists = sidebarLists(s, "  KYO ");
    expect(lists).toMatchObject({ query: "kyo", results: ["c"], recents: [], favorites: [], all: [], trash: ["b"] });
  });
});

describe("panel markup", () => {
  const ctx = (s: StoreRecord, selected: string | null = null, expanded: string[] = []): RowContext => ({
    store: s,
    selected,
    expanded: new Set(expanded),
    now: Date.now(),
  });

  it("shows Kyoto alone under Results with its count when searching the demo for kyo", () => {
    const s = seedStore();
    const out = sidebarMarkup(sidebarLists(s, "kyo"), ctx(s));
    expect(out.searchResults).toMatch(/^<div class="sec lib-sec"><span>Results<\/span><span class="n">1<\/span><\/div>/);
    expect(out.searchResults.match(/role="treeitem"/g)).toHaveLength(1);
    expect(out.searchResults).toContain("Kyoto in autumn");
    expect(out).toMatchObject({ recentBlock: "", favBlock: "", allList: "", allCount: "" });
  });

  it.each([
    ["no match", "zzz", "searchResults", '<div class="lib-empty">No maps found.</div>'],
    ["no maps", "", "allList", '<div class="lib-empty">No maps yet.</div>'],
  ])("says so when there is %s", (_name, query, field, want) => {
    const s = store([map("a", "Alpha", 1)], { trash: ["a"] });
    expect(sidebarMarkup(sidebarLists(s, query), ctx(s))[field as "allList"]).toBe(want);
  });

  it("says Trash is empty, counts All maps and leaves out empty sections", () => {
    const s = store(five);
    const out = sidebarMarkup(sidebarLists(s, ""), ctx(s));
    expect(out.trashList).toContain("Trash is empty");
    expect(out.trashList).toContain("#i-trash");
    expect(out.allCount).toBe("5");
    expect(out.recentBlock).toBe("");
    expect(out.favBlock).toBe("");
  });

  it("marks Trash rows and escapes every name and id", () => {
    const evil = map("x<1>", '<img src=x onerror="alert(1)">', 5);
    const s = store([five[0], evil], { trash: ["x<1>"] });
    const out = sidebarMarkup(sidebarLists(s, ""), ctx(s));
    expect(out.trashList).toContain('data-tkey="trash:x&lt;1&gt;"');
    expect(out.trashList).toContain('data-trash="1"');
    expect(out.trashList).toContain("&lt;img src=x onerror=&quot;alert(1)&quot;&gt;");
    expect(out.trashList).not.toContain("<img");
  });

  const tree: NodeRow[] = [
    ["r", null, "Root"],
    ["a", "r", "  Two   words \n here "],
    ["a1", "a", ""],
    ["b", "r", "B"],
  ];

  it("an open map row is active in All maps but only current in Recents and Favorites", () => {
    const m = map("m", "Mine", 1, tree);
    const s = store([m]);
    expect(mapTreeRow(m, "all", ctx(s, "r"))).toMatch(/class="map-row tree-row active"[^>]*aria-selected="true"/);
    expect(mapTreeRow(m, "rec", ctx(s, "r"))).toMatch(/class="map-row tree-row current"[^>]*aria-selected="false" aria-current="true"/);
    // With a node other than the root selected the row in All maps gives way to the node row.
    expect(mapTreeRow(m, "all", ctx(s, "a"))).not.toContain("active");
    expect(mapTreeRow(m, "fav", ctx(s, "a"))).toContain("current");
  });

  it("expands into node rows with levels, parents, padding and collapsed labels", () => {
    const m = map("m", "Mine", 1, tree);
    const s = store([m]);
    const html = mapTreeRow(m, "all", ctx(s, "a1", ["all:m", "all:m:a"]));
    const attr = (tag: string, name: string) => new RegExp(` ${name}="([^"]*)"`).exec(tag)?.[1] ?? null;
    const tags = html.match(/<div class="map-row[^>]*>/g) ?? [];
    const rows = tags.map((t) => [attr(t, "data-tkey"), attr(t, "data-parent"), attr(t, "aria-level")]);
    expect(rows).toEqual([
      ["all:m", null, "1"],
      ["all:m:a", "all:m", "2"],
      ["all:m:a:a1", "all:m:a", "3"],
      ["all:m:b", "all:m", "2"],
    ]);
    expect(html).toContain('aria-expanded="true"');
    expect(html).toContain("padding-left:36px");
    expect(html).toContain(">Two words here<");
    expect(tags.filter((t) => / class="[^"]*\bactive\b/.test(t)).map((t) => attr(t, "data-tkey"))).toEqual(["all:m:a:a1"]);
    expect(html.match(/role="group"/g)).toHaveLength(2);
  });

  it("is not expandable in Recents, nor for a map without branches", () => {
    const m = map("m", "Mine", 1, tree);
    const bare = map("n", "Bare", 1);
    const s = store([m, bare]);
    expect(mapTreeRow(m, "rec", ctx(s))).not.toContain("aria-expanded");
    expect(mapTreeRow(bare, "all", ctx(s))).not.toContain("aria-expanded");
    expect(mapTreeRow(m, "all", ctx(s))).toContain('aria-expanded="false"');
  });

  it("draws a map dot near the canvas colour shifted, as the map draws it, and other dots as they are", () => {
    const white = map("w", "Snow", 1, [["rw", null, "Snow"], ["kw", "rw", "Flake", { color: "#ffffff" }]]);
    const teal = map("t", "Sea", 1, [["rt", null, "Sea"], ["kt", "rt", "Wave", { color: "#0f766e" }]]);
    const s = store([white, teal]);
    const dot = (m: MapRecord, canvasBg?: string) => /map-dot dot" style="background:([^"]+)"/.exec(mapTreeRow(m, "all", { ...ctx(s), canvasBg }))?.[1];
    expect(dot(white, "#fafaf8")).toBe(legibleOn("#ffffff", "#fafaf8"));
    expect(contrastRatio(dot(white, "#fafaf8")!, "#fafaf8")).toBeGreaterThanOrEqual(3);
    expect(dot(white, "#1c1c1e")).toBe("#ffffff");
    expect(dot(teal, "#fafaf8")).toBe("#0f766e");
    expect(white.nodes.kw!.color).toBe("#ffffff");
  });

  it("follows every change of the open map, and another map's once its stamp or records change", () => {
    const open = map("o", "Open", 1, [["ro", null, "Open"], ["ko", "ro", "K", { color: "#0f766e" }]]);
    const other = map("t", "Other", 1, [["rt", null, "Other"], ["kt", "rt", "K", { color: "#0f766e" }]]);
    const s = store([open, other]);
    const dot = (m: MapRecord) => /map-dot dot" style="background:([^"]+)"/.exec(mapTreeRow(m, "all", ctx(s)))?.[1];
    const expandable = (m: MapRecord) => mapTreeRow(m, "all", ctx(s)).includes("aria-expanded");
    expect([dot(open), dot(other)]).toEqual(["#0f766e", "#0f766e"]);
    // The open map's edits within one millisecond keep its stamp.
    open.nodes.ko.color = "#9b59b6";
    noteNodeWrite("ko");
    expect(dot(open)).toBe("#9b59b6");
    delete open.nodes.ko;
    noteNodeRemoved("ko");
    expect(expandable(open)).toBe(false);
    other.nodes.kt.color = "#9b59b6";
    noteNodeWrite("kt");
    other.modified = 2;
    expect(dot(other)).toBe("#9b59b6");
    other.nodes = { rt: other.nodes.rt };
    expect(expandable(other)).toBe(false);
  });

  it.each([
    ["  a \t b  ", "a b"],
    ["", "Untitled"],
    ["   ", "Untitled"],
  ])("labels node text %j as %j", (text, want) => expect(nodeRowLabel(text)).toBe(want));
});

describe("row menu items", () => {
  const m = map("m", "Mine", 1, [
    ["r", null, "Root"],
    ["a", "r", "A", { folded: true }],
    ["a1", "a", "A1"],
    ["b", "r", "B"],
  ]);
  const labels = (s: StoreRecord, row: Parameters<typeof libMenuItems>[1]) => libMenuItems(s, row).map((i) => (i.action === "sep" ? "—" : i.action + ":" + i.label));

  it.each([
    ["a Trash row", { mapId: "m", trash: true }, {}, ["restore:Restore map", "—", "forever:Delete permanently…"]],
    ["a map row", { mapId: "m" }, {}, ["open:Open map", "fav:Add to Favorites", "—", "delmap:Delete map…"]],
    ["a favourite map row", { mapId: "m" }, { favorites: ["m"] }, ["open:Open map", "fav:Remove from Favorites", "—", "delmap:Delete map…"]],
    ["a folded node row", { mapId: "m", nodeId: "a" }, {}, ["show:Show on map", "rename:Rename", "child:Add child", "fold:Unfold on map", "—", "delnode:Delete node…"]],
    ["a leaf node row", { mapId: "m", nodeId: "b" }, {}, ["show:Show on map", "rename:Rename", "child:Add child", "—", "delnode:Delete node…"]],
  ])("%s", (_name, row, extra, want) => {
    expect(labels(store([m], extra), row)).toEqual(want);
  });

  it("quotes names with curly quotation marks", () => {
    expect(quoted("Plan")).toBe("\u201CPlan\u201D");
  });
});

describe("moving a map to Trash", () => {
  it.each([
    ["an inactive map", { activeMapId: "a", openTabs: ["a", "b"], favorites: ["b"], trash: ["c"] }, "b", { active: "a", tabs: ["a"], favorites: [], trash: ["b", "c"], changed: false }],
    ["the active map", { activeMapId: "b", openTabs: ["b", "c"], favorites: [], trash: [] }, "b", { active: "c", tabs: ["c"], favorites: [], trash: ["b"], changed: true }],
    ["the last tab", { activeMapId: "b", openTabs: ["b"], favorites: [], trash: [] }, "b", { active: "a", tabs: ["a"], favorites: [], trash: ["b"], changed: true }],
    ["a map already in Trash again", { activeMapId: "a", openTabs: ["a"], favorites: [], trash: ["c", "b"] }, "b", { active: "a", tabs: ["a"], favorites: [], trash: ["b", "c"], changed: false }],
  ])("%s", (_name, extra, id, want) => {
    const maps = ["a", "b", "c"].map((m, i) => map(m, "Map " + m, i));
    const s = store(maps, extra);
    const { activeChanged } = moveToTrash(s, id, 4242);
    expect({ active: s.activeMapId, tabs: s.openTabs, favorites: s.favorites, trash: s.trash, changed: activeChanged }).toEqual(want);
    expect(s.maps[id].trashedAt).toBe(4242);
  });

  it("keeps one live map: trashing the only one adds a fresh Untitled map in its drawing and opens it", () => {
    const only = { ...map("a", "Only", 1), view: "classic" as const };
    const s = store([only], { openTabs: ["a"] });
    const outcome = moveToTrash(s, "a", 5);
    const fresh = s.maps[s.activeMapId];
    expect(outcome).toEqual({ activeChanged: true, freshId: fresh.id });
    expect(fresh.id).not.toBe("a");
    expect({ name: fresh.name, view: fresh.view, nodes: Object.keys(fresh.nodes).length, tabs: s.openTabs }).toEqual({ name: "Untitled map", view: "classic", nodes: 1, tabs: [fresh.id] });
    expect(liveMapIds(s)).toEqual([fresh.id]);
  });
});
