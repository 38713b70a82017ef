import { describe, expect, it } from "vitest";
import { parseQuickEntry, quickMapShape, type QuickBranch } from "../../page/src/find/parse";
import { findMatches } from "../../page/src/find/results";
import { kyotoMap } from "./map-fixture";
import { mapOf } from "./model_fixtures";

/** A parse result as nested [text, kids] pairs, easier to read in a table. */
type Tree = [string, Tree[]];
const tree = (list: QuickBranch[]): Tree[] => list.map((b) => [b.text, tree(b.kids)]);

describe("parseQuickEntry", () => {
  it.each<[string, string, Tree[]]>([
    ["two children under one line", "Trip\n  Flights\n  Places", [["Trip", [["Flights", []], ["Places", []]]]]],
    ["two unindented lines", "One\nTwo", [["One", []], ["Two", []]]],
    ["a tab nests like two spaces; blank lines change nothing", "Root\n\tKid\n   \n\n\t\tGrandkid", [["Root", [["Kid", [["Grandkid", []]]]]]]],
    ["six spaces under an unindented line make a child", "Top\n      Deep\nNext", [["Top", [["Deep", []]]], ["Next", []]]],
    ["three spaces are level 1", "A\n   B\n  C", [["A", [["B", []], ["C", []]]]]],
    ["less indented than any open level joins the nearest level below", "A\n    B\n      C\n  D", [["A", [["B", [["C", []]]], ["D", []]]]]],
    ["lines are trimmed, carriage returns too", "  Lead \r\n    Kid\r\n", [["Lead", [["Kid", []]]]]],
    ["nothing but white space", " \n\t\n", []],
  ])("%s", (_name, text, want) => {
    expect(tree(parseQuickEntry(text))).toEqual(want);
  });

  it("one top line names the map; several make a Quick map", () => {
    expect(quickMapShape(parseQuickEntry("Trip\n  A\n  B"))).toMatchObject({ name: "Trip", branches: [{ text: "A" }, { text: "B" }] });
    expect(quickMapShape(parseQuickEntry("A\nB"))).toMatchObject({ name: "Quick map", branches: [{ text: "A" }, { text: "B" }] });
  });
});

describe("findMatches", () => {
  it("lists the first 20 nodes for an empty query, in node-table order", () => {
    const map = kyotoMap();
    const got = findMatches(map, "  ");
    expect(got.map((r) => r.id)).toEqual(Object.keys(map.nodes).slice(0, 20));
    // The root shows the default grey without a colour of its own; others their drawn colour.
    expect(got[0].color).toBe("#6E6E73");
    expect(got[1].color).toBe(map.nodes.n1.color);
    expect(got[2].color).toBe(map.nodes.n1.color);
  });

  it("matches text or note in any case and shows the first 30 characters of the note", () => {
    const note = "Ask about the 🎒 rental before the thirtieth of May";
    const map = mapOf([
      ["r", null, "Root"],
      ["a", "r", "Backpack", { note }],
      ["b", "r", "BACKUP plan"],
      ["c", "r", "Other"],
    ]);
    expect(findMatches(map, "back").map((r) => [r.text, r.note])).toEqual([
      ["Backpack", Array.from(note).slice(0, 30).join("")],
      ["BACKUP plan", ""],
    ]);
    expect(findMatches(map, "RENTAL").map((r) => r.id)).toEqual(["a"]);
    expect(findMatches(map, "nothing here")).toEqual([]);
    expect(findMatches(undefined, "")).toEqual([]);
  });
});
