import { describe, expect, it } from "vitest";
import { buildPaletteSections, clampIndex, flattenSections, paletteActions, type PaletteInput } from "../../page/src/palette/sections";
import type { MapRecord, StoreRecord } from "../../page/src/model/types";
import { kyotoMap } from "./map-fixture";
import { mapOf } from "./model_fixtures";

const NOW = new Date("2026-03-02T10:00:00").getTime();

function storeOf(maps: MapRecord[], trash: string[] = []): StoreRecord {
  return {
    version: 1,
    activeMapId: maps[0]?.id ?? "",
    openTabs: maps.map((m) => m.id),
    favorites: [],
    trash,
    maps: Object.fromEntries(maps.map((m) => [m.id, m])),
  };
}

function named(id: string, name: string, modified = NOW): MapRecord {
  return { ...mapOf([["r", null, name]]), id, name, modified };
}

function input(over: Partial<PaletteInput> & { store: StoreRecord }): PaletteInput {
  return { map: over.store.maps[over.store.activeMapId], selected: null, query: "", libraryShown: true, now: NOW, ...over };
}

const titles = (i: PaletteInput) => buildPaletteSections(i).map((s) => [s.title, s.rows.length]);
const labels = (i: PaletteInput, title: string) => buildPaletteSections(i).find((s) => s.title === title)?.rows.map((r) => r.label) ?? [];

describe("palette sections", () => {
  it("an empty query lists the 17 actions, the first 10 nodes under Go to node, up to 6 maps and no Create", () => {
    const kyoto = kyotoMap();
    const others = Array.from({ length: 7 }, (_, i) => named(`m${i + 2}`, `Map ${i + 2}`));
    const i = input({ store: storeOf([kyoto, ...others]) });
    expect(titles(i)).toEqual([
      ["Actions", 17],
      ["Go to node", 10],
      ["Maps", 6],
    ]);
    expect(labels(i, "Actions")).toEqual(paletteActions(true).map((a) => a.label));
    expect(labels(i, "Go to node")).toEqual(Object.values(kyoto.nodes).slice(0, 10).map((n) => n.text));
    expect(labels(i, "Maps")).toEqual(["Kyoto in autumn", "Map 2", "Map 3", "Map 4", "Map 5", "Map 6"]);
  });

  it("the query matches text and note in any case, titles the nodes Nodes, and names each row's parent", () => {
    const map = mapOf([
      ["r", null, "Plan"],
      ["a", "r", "Unfold the FOLDER"],
      ["b", "a", "Quiet", { note: "a note about folding" }],
      ["c", "r", "Other"],
    ]);
    const sections = buildPaletteSections(input({ store: storeOf([map]), query: "  Fold " }));
    expect(sections.map((s) => s.title)).toEqual(["Actions", "Nodes"]);
    expect(sections[0].rows.map((r) => r.label)).toEqual(["Toggle fold"]);
    expect(sections[1].rows.map((r) => [r.label, r.sub])).toEqual([
      ["Unfold the FOLDER", "Plan"],
      ["Quiet", "Unfold the FOLDER"],
    ]);
    // The root row says "Root"; a row whose parent is missing has an empty second line.
    const orphan = mapOf([
      ["r", null, "Top"],
      ["x", "gone", "Stray"],
    ]);
    const rows = buildPaletteSections(input({ store: storeOf([orphan]) })).find((s) => s.title === "Go to node")!.rows;
    expect(rows.map((r) => r.sub)).toEqual(["Root", ""]);
  });

  it.each([
    ["nothing matches", "Zebra Crossing", ["Create"]],
    ["only actions match", "view", ["Actions", "Create"]],
  ])("when %s, one Create row comes last, keeping the letter case", (_name, query, want) => {
    const map = kyotoMap();
    const sections = buildPaletteSections(input({ store: storeOf([map]), query: `  ${query} `, selected: "n2" }));
    expect(sections.map((s) => s.title)).toEqual(want);
    const create = sections[sections.length - 1].rows;
    expect(create).toHaveLength(1);
    expect(create[0]).toMatchObject({
      type: "create",
      label: `Create “${query}”`,
      sub: "as a child of Book flights",
      icon: "plus",
      action: { kind: "create", text: query, parentId: "n2" },
    });
  });

  it("Create without a primary adds under the root and names the map; the text is cut to 60 characters", () => {
    const map = { ...kyotoMap(), name: "Autumn trip" };
    const long = "x".repeat(70);
    const [create] = buildPaletteSections(input({ store: storeOf([map]), query: long, selected: "missing" }));
    expect(create.rows[0]).toMatchObject({ sub: "as a child of Autumn trip", action: { kind: "create", text: "x".repeat(60), parentId: "r" } });
  });

  it("never lists a map in Trash, and a map match keeps Create away", () => {
    const store = storeOf([kyotoMap(), named("m2", "Old plans"), named("m3", "Plans ahead")], ["m2"]);
    const i = input({ store, query: "plans" });
    expect(titles(i)).toEqual([["Maps", 1]]);
    expect(buildPaletteSections(i)[0].rows[0]).toMatchObject({ label: "Plans ahead", sub: "Today", action: { kind: "map", id: "m3" } });
  });

  it.each([
    [true, "Hide library"],
    [false, "Show library"],
  ])("library shown %s reads %s", (shown, label) => {
    const i = input({ store: storeOf([kyotoMap()]), libraryShown: shown, query: "library" });
    expect(labels(i, "Actions")).toEqual([label]);
  });

  it("without an open map lists only the actions that need none and the maps, and never offers Create", () => {
    const store = storeOf([named("m2", "Elsewhere")]);
    store.activeMapId = "";
    expect(labels(input({ store }), "Actions")).toEqual(["Focus mode", "Toggle inspector", "Hide library", "New map", "Quick entry"]);
    expect(titles(input({ store, query: "qqq" }))).toEqual([]);
  });

  it("keys and icons follow the table; flattening keeps the display order", () => {
    const sections = buildPaletteSections(input({ store: storeOf([kyotoMap()]), query: "arrange" }));
    expect(sections[0].rows.map((r) => [r.icon, r.keys])).toEqual([
      ["arrange", ["Shift", "Ctrl", "L"]],
      ["arrange", ["Ctrl", "Alt", "L"]],
    ]);
    const rows = flattenSections(buildPaletteSections(input({ store: storeOf([kyotoMap()]), query: "inspector" })));
    expect(rows[0]).toMatchObject({ label: "Toggle inspector", icon: "inspector" });
    expect(rows[0].keys).toBeUndefined();
  });

  it.each([
    [0, 0, 0],
    [5, 3, 2],
    [-1, 3, 0],
    [2, 3, 2],
  ])("clampIndex(%i, %i) is %i", (index, count, want) => {
    expect(clampIndex(index, count)).toBe(want);
  });
});
