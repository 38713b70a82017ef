import { describe, expect, it } from "vitest";
import { buildMenuSnapshot, type MenuFacts } from "../../page/src/commands/snapshot";
import type { MapRecord, StoreRecord } from "../../page/src/model/types";
import { storeOf } from "./editing_fixtures";
import { mapOf, type NodeRow } from "./model_fixtures";

// root ─ a ─ a1
//      └ b (oval)
const ROWS: NodeRow[] = [
  ["root", null],
  ["a", "root"],
  ["a1", "a"],
  ["b", "root", "b", { shape: "oval" }],
];

function mapWith(id: string, fields: Partial<MapRecord> = {}, rows: NodeRow[] = ROWS): MapRecord {
  return { ...mapOf(rows), id, name: id, ...fields };
}

function facts(store: StoreRecord, over: Partial<MenuFacts> = {}): MenuFacts {
  return {
    store,
    viewMode: "map",
    selected: null,
    selectedIds: new Set(over.selected ? [over.selected] : []),
    modal: false,
    typing: false,
    fieldCanUndo: false,
    fieldCanRedo: false,
    mapCommandsAllowed: true,
    undoDepth: 0,
    redoDepth: 0,
    focusMode: false,
    libraryShown: false,
    inspectorVisible: false,
    ...over,
  };
}

const NODE_IDS = ["child", "note", "rename-node", "color", "sibling", "delete-node", "fold", "arrange-branch"];

describe("menu snapshot", () => {
  it("an empty library: only the always-on and sheet commands, organic map view checked, no lists", () => {
    const empty: StoreRecord = { version: 1, activeMapId: "", openTabs: [], favorites: [], trash: [], maps: {} };
    const snap = buildMenuSnapshot(facts(empty));
    expect(snap).toEqual({
      enabled: ["close-tab", "close-window", "quit", "new-map", "open-library", "open-map", "save", "rename-map", "import", "export-json", "export-md", "find", "palette", "help", "shortcuts", "quick-entry"],
      checked: ["view-map", "view-organic"],
      recent: [],
      tabs: [],
      activeId: "",
    });
  });

  it("a full map-mode snapshot lists the map, node and shape commands in order", () => {
    const snap = buildMenuSnapshot(facts(storeOf(mapWith("m1", { view: "classic" }), mapWith("m2")), { selected: "a", undoDepth: 1, libraryShown: true, inspectorVisible: true }));
    expect(snap.enabled.slice(16)).toEqual([
      "undo",
      "next-tab",
      "previous-tab",
      "view-map",
      "view-outline",
      "library",
      "inspector",
      "focus",
      "view-classic",
      "view-organic",
      "arrange-map",
      "child",
      "note",
      "rename-node",
      "color",
      "shape:frame",
      "shape:oval",
      "shape:rect",
      "shape:underline",
      "shape:none",
      "shape:default",
      "sibling",
      "delete-node",
      "fold",
      "arrange-branch",
    ]);
    expect(snap.checked).toEqual(["view-map", "view-classic", "shape:default", "library", "inspector"]);
    expect(snap.activeId).toBe("m1");
  });

  it.each([
    ["the root", "root", "map", ["child", "note", "rename-node", "color", "fold"]],
    ["a leaf", "a1", "map", ["child", "note", "rename-node", "color", "sibling", "delete-node", "arrange-branch"]],
    ["a leaf in the outline", "a1", "outline", ["child", "note", "rename-node", "color", "sibling", "delete-node"]],
    ["a node of no map", "ghost", "map", []],
  ] as const)("node commands with %s selected", (_label, selected, viewMode, expected) => {
    const snap = buildMenuSnapshot(facts(storeOf(mapWith("m1")), { selected, viewMode }));
    expect(snap.enabled.filter((id) => NODE_IDS.includes(id))).toEqual(expected);
    expect(snap.enabled.includes("arrange-map")).toBe(viewMode === "map");
    expect(snap.checked[0]).toBe(viewMode === "map" ? "view-map" : "view-outline");
  });

  it.each([
    ["one oval and one without a shape", ["a", "b"], "b", null],
    ["both oval", ["a", "b"], "b", "shape:oval"],
    ["the primary outside the highlighted set", ["a", "a1"], "b", "shape:oval"],
    ["a highlighted id that left the map", ["b", "gone"], "b", "shape:oval"],
  ] as const)("shape mark: %s", (label, ids, selected, mark) => {
    const map = mapWith("m1");
    if (label === "both oval") map.nodes.a.shape = "oval";
    const snap = buildMenuSnapshot(facts(storeOf(map), { selected, selectedIds: new Set(ids) }));
    expect(snap.checked.filter((id) => id.startsWith("shape:"))).toEqual(mark ? [mark] : []);
  });

  it("recent maps: newest first, equal stamps in store order, trash left out, twelve at most, empty names as Untitled Map", () => {
    const maps = Array.from({ length: 13 }, (_, i) => mapWith(`m${i}`, { modified: 100 + i }));
    maps[5].name = "";
    maps[3].modified = maps[4].modified = 500;
    const store = storeOf(...maps);
    store.trash = ["m12"];
    store.openTabs = ["m5", "gone", "m0"];
    const twelve = buildMenuSnapshot(facts(store));
    expect(twelve.recent.map((e) => e.id)).toEqual(["m3", "m4", "m11", "m10", "m9", "m8", "m7", "m6", "m5", "m2", "m1", "m0"]);
    expect(twelve.recent.find((e) => e.id === "m5")?.name).toBe("Untitled Map");
    expect(twelve.tabs).toEqual([
      { id: "m5", name: "Untitled Map" },
      { id: "m0", name: "m0" },
    ]);

    // A thirteenth live map that is newer pushes the oldest out.
    store.trash = [];
    const pushed = buildMenuSnapshot(facts(store));
    expect(pushed.recent).toHaveLength(12);
    expect(pushed.recent[0].id).toBe("m3");
    expect(pushed.recent.map((e) => e.id)).not.toContain("m0");
    expect(pushed.recent.map((e) => e.id)).toContain("m12");
  });

  it("a modal overlay leaves only closing enabled; the panel marks stay, the shape mark goes", () => {
    const snap = buildMenuSnapshot(facts(storeOf(mapWith("m1"), mapWith("m2")), { selected: "a", modal: true, mapCommandsAllowed: false, undoDepth: 2, focusMode: true }));
    expect(snap.enabled).toEqual(["close-tab", "close-window", "quit"]);
    expect(snap.checked).toEqual(["view-map", "view-organic", "focus"]);
  });

  it.each([
    ["typing in a field that can undo: the field's history, not the map's", { typing: true, fieldCanUndo: true, undoDepth: 0, redoDepth: 3 }, ["undo"]],
    ["typing in a fresh field", { typing: true, undoDepth: 3, redoDepth: 3 }, []],
    ["map lists with both steps", { undoDepth: 1, redoDepth: 1 }, ["undo", "redo"]],
    ["map commands held (a drag)", { mapCommandsAllowed: false, undoDepth: 1, redoDepth: 1 }, []],
  ] as const)("undo and redo: %s", (_label, over, expected) => {
    const snap = buildMenuSnapshot(facts(storeOf(mapWith("m1")), over));
    expect(snap.enabled.filter((id) => id === "undo" || id === "redo")).toEqual(expected);
  });

  it("while typing no map or node command is enabled", () => {
    const snap = buildMenuSnapshot(facts(storeOf(mapWith("m1")), { selected: "a", typing: true, mapCommandsAllowed: false }));
    expect(snap.enabled.filter((id) => NODE_IDS.includes(id) || id.startsWith("view-") || id.startsWith("shape:"))).toEqual([]);
  });

  it("focus mode marks only focus among the panels", () => {
    const snap = buildMenuSnapshot(facts(storeOf(mapWith("m1")), { focusMode: true, libraryShown: true, inspectorVisible: true }));
    expect(snap.checked).toEqual(["view-map", "view-organic", "focus"]);
  });
});
