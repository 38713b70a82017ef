import { describe, expect, it } from "vitest";
import { undo } from "../../page/src/editing/actions";
import { applyRename } from "../../page/src/editing/rename";
import { editorPlacement, rootFieldWithRows } from "../../page/src/editing/rename-geometry";
import type { SceneItemLike } from "../../page/src/editing/geometry";
import { serializeMap } from "../../page/src/editing/undo";
import { fakeEditor, namedMap, storeOf } from "./editing_fixtures";

function rig() {
  const ed = fakeEditor(
    storeOf(
      namedMap("m1", [
        ["r", null, "Trip"],
        ["a", "r", "Food"],
        ["a1", "a", "Tea"],
      ]),
    ),
  );
  return { ed, map: ed.state.store.maps.m1 };
}

describe("committing a rename", () => {
  it.each<[string, string, string, number]>([
    ["the same text keeps it and takes no step", "Food", "Food", 0],
    ["an empty text keeps the old one", "", "Food", 0],
    ["white space only keeps the old one", "   ", "Food", 0],
    ["a word with spaces around is stored alone", "  Drinks  ", "Drinks", 1],
    ["a 70-character paste ends as its first 60", "x".repeat(70), "x".repeat(60), 1],
  ])("%s, and still saves after 250 ms", (_name, typed, stored, steps) => {
    const { ed, map } = rig();
    const before = serializeMap(map);
    applyRename(ed, "a", before, typed);
    expect(map.nodes.a.text).toBe(stored);
    expect(ed.history.stackFor("m1").undo).toHaveLength(steps);
    expect(ed.log.filter((l) => l.startsWith("save"))).toEqual(["saveSoon"]);
  });

  it("a changed text settles the node's branch and glides the rest from the old centres", () => {
    const { ed, map } = rig();
    applyRename(ed, "a", serializeMap(map), "Meals");
    expect(ed.log).toEqual(["currentCentres", "settle:a,a1", "renderAll", "tweenFrom:240", "saveSoon"]);
  });

  it("renaming the root renames the map, and undo restores both", () => {
    const { ed, map } = rig();
    const before = serializeMap(map);
    map.name = "Trip";
    applyRename(ed, "r", before, "Journey");
    expect([map.name, map.nodes.r.text]).toEqual(["Journey", "Journey"]);
    undo(ed);
    expect([map.name, map.nodes.r.text]).toEqual(["Trip", "Trip"]);
  });

  it.each(["a", "r"])("committed without a snapshot of its own (%s), the step holds the map as it was just before", (id) => {
    const { ed, map } = rig();
    const before = serializeMap(map);
    expect(applyRename(ed, id, null, "Renamed")).toBe(true);
    expect(map.nodes[id].text).toBe("Renamed");
    expect(ed.history.stackFor("m1").undo).toHaveLength(1);
    undo(ed);
    expect(serializeMap(map)).toBe(before);
  });

  it("a node that vanished while the editor was open is not renamed", () => {
    const { ed, map } = rig();
    const before = serializeMap(map);
    delete map.nodes.a1;
    expect(applyRename(ed, "a1", before, "New")).toBe(false);
    expect(ed.history.stackFor("m1").undo).toHaveLength(0);
  });
});

describe("the field's placement", () => {
  const card = (w: number, h: number): SceneItemLike => ({
    id: "a",
    m: { w, h, size: 15, boxed: true },
    side: 1,
    A: { x: 0, y: 0 },
    C: { x: 100, y: 50 },
    box: { x: 100 - w / 2, y: 50 - h / 2, w, h },
  });

  it.each<[number, number, number]>([
    [0.5, 96, 28],
    [2, 300, 80],
  ])("at zoom %d a 150 by 40 card gets a %d by %d field centred on it", (scale, width, height) => {
    const p = editorPlacement(card(150, 40), { x: 10, y: 20, scale }, false);
    expect([p.width, p.height]).toEqual([width, height]);
    expect(Math.abs(p.left + p.width / 2 - (10 + 100 * scale))).toBeLessThanOrEqual(1);
    expect(Math.abs(p.top + p.height / 2 - (20 + 50 * scale))).toBeLessThanOrEqual(1);
    expect(p.hintTop).toBe(p.top + p.height + 7);
  });

  it("an Organic word's field sits over its lifted label; the root gets its own line height and padding", () => {
    const word: SceneItemLike = {
      ...card(0, 0),
      m: { w: 0, h: 0, size: 14, tw: 60, ascent: 10, descent: 4, boxed: false },
      label: { x: 200, y: 100, up: { x: 0, y: -1 } },
    };
    const p = editorPlacement(word, { x: 0, y: 0, scale: 1 }, false);
    expect([p.width, p.height]).toEqual([96, 31]);
    expect([p.left + p.width / 2, p.top + p.height / 2]).toEqual([200, 97.5]);
    const root = editorPlacement({ ...card(150, 46), m: { w: 150, h: 46, size: 18, lh: 22 } }, { x: 0, y: 0, scale: 1.5 }, true);
    expect([root.lineHeight, root.padY, root.fontSize]).toEqual([33, 12, 27]);
  });

  it.each<[string, string[], number]>([
    ["one line", ["Trip"], 1],
    ["two lines", ["Project plan", "number 7"], 2],
    ["more lines than the field holds", ["a", "b", "c"], 2],
  ])("the root's field over a tall shape holds its label's %s, centred on it, whatever the shape's height", (_name, lines, rows) => {
    // An Organic centre 200 by 120 at (100, 50), drawn at scale 1: line height 24, padding 8.
    const blob: SceneItemLike = { ...card(200, 120), m: { w: 200, h: 120, size: 20, lh: 24, lines } };
    const p = editorPlacement(blob, { x: 0, y: 0, scale: 1 }, true);
    expect(p.height).toBe(rows * 24 + 2 * 8 + 1);
    expect(Math.abs(p.top + p.height / 2 - 50)).toBeLessThanOrEqual(0.5);
    expect(p.width).toBe(200);
    expect(p.hintTop).toBe(p.top + p.height + 7);
    const grown = rootFieldWithRows(p, 2);
    expect(grown.height).toBe(2 * 24 + 2 * 8 + 1);
    expect(Math.abs(grown.top + grown.height / 2 - 50)).toBeLessThanOrEqual(0.5);
    expect(grown.hintTop).toBe(grown.top + grown.height + 7);
  });
});
