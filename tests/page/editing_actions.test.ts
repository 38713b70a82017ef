import { describe, expect, it } from "vitest";
import {
  addChild,
  addSibling,
  applyColor,
  applyShape,
  deleteNode,
  deleteSelection,
  redo,
  resetBend,
  toggleFold,
  undo,
} from "../../page/src/editing/actions";
import { serializeMap } from "../../page/src/editing/undo";
import { normalizeStore } from "../../page/src/model/normalize";
import { childList, descendantList, shownIds } from "../../page/src/editing/structure";
import { noteNodeWrite } from "../../page/src/model/node-writes";
import { childrenOf, descendantsOf, visibleIds } from "../../page/src/model/tree";
import type { MapRecord, StoreRecord } from "../../page/src/model/types";
import { COLORS } from "../../page/src/model/vocabulary";
import { fakeEditor, namedMap, storeOf, type FakeEditor } from "./editing_fixtures";

/** Root "r" with main branches a (kids a1, a2) and b (kid b1), all placed. */
function sample(): StoreRecord {
  return storeOf(
    namedMap("m1", [
      ["r", null, "Root"],
      ["a", "r", "Alpha", { color: "#4C5BD4", order: 0 }],
      ["b", "r", "Beta", { order: 1 }],
      ["a1", "a", "A one", { order: 0 }],
      ["a2", "a", "A two", { order: 1 }],
      ["b1", "b", "B one", { order: 0 }],
    ]),
  );
}

const map = (ed: FakeEditor): MapRecord => ed.state.store.maps.m1;
const kidIds = (ed: FakeEditor, id: string) => childrenOf(id, map(ed)).map((n) => n.id);

/**
 * Checks an edit three ways: `check` sees the right result; one undo gives
 * the original map back; the store's saved text loads back to the same map.
 */
function threeWays(setup: (ed: FakeEditor) => void, edit: (ed: FakeEditor) => void, check: (ed: FakeEditor) => void): FakeEditor {
  const ed = fakeEditor(sample());
  setup(ed);
  const original = serializeMap(map(ed));
  edit(ed);
  check(ed);
  const saved = JSON.stringify(ed.state.store);
  const loaded = normalizeStore(JSON.parse(saved)) as StoreRecord;
  expect(loaded).not.toBeNull();
  expect(serializeMap(loaded.maps.m1)).toBe(serializeMap(map(ed)));
  const after = serializeMap(map(ed));
  undo(ed);
  expect(serializeMap(map(ed))).toBe(original);
  redo(ed);
  expect(serializeMap(map(ed))).toBe(after);
  return ed;
}

const none = () => {};

describe("structural actions, checked three ways", () => {
  it.each<[string, (ed: FakeEditor) => void, (ed: FakeEditor) => void, (ed: FakeEditor) => void]>([
    [
      "add child under a main branch: uncoloured, order = child count",
      none,
      (ed) => addChild(ed, "a", ""),
      (ed) => {
        expect(map(ed).nodes.new1).toMatchObject({ text: "New idea", parent: "a", color: null, order: 2 });
        expect(ed.state.selected).toBe("new1");
        expect([...ed.state.selectedIds]).toEqual(["new1"]);
      },
    ],
    [
      "add child of an unknown id goes to the root with the palette colour",
      none,
      (ed) => addChild(ed, "nope", "Gamma"),
      (ed) => expect(map(ed).nodes.new1).toMatchObject({ text: "Gamma", parent: "r", color: COLORS[2].hex, order: 2 }),
    ],
    [
      "add child under a folded parent unfolds it",
      (ed) => (map(ed).nodes.a.folded = true),
      (ed) => addChild(ed, "a"),
      (ed) => expect(map(ed).nodes.a.folded).toBe(false),
    ],
    [
      "add sibling before the first child renumbers from 0",
      none,
      (ed) => addSibling(ed, "a1", true),
      (ed) => {
        expect(kidIds(ed, "a")).toEqual(["new1", "a1", "a2"]);
        expect([0, 1, 2]).toEqual(kidIds(ed, "a").map((id) => map(ed).nodes[id].order));
      },
    ],
    [
      "add sibling after the last child takes order n",
      none,
      (ed) => addSibling(ed, "a2", false),
      (ed) => expect(map(ed).nodes.new1.order).toBe(2),
    ],
    [
      "a sibling of a main branch takes its stored colour",
      none,
      (ed) => addSibling(ed, "a"),
      (ed) => expect(map(ed).nodes.new1).toMatchObject({ parent: "r", color: "#4C5BD4" }),
    ],
    [
      "a sibling of an uncoloured main branch has none",
      none,
      (ed) => addSibling(ed, "b"),
      (ed) => expect(map(ed).nodes.new1.color).toBeNull(),
    ],
    [
      "a sibling of a deeper node has no colour even when the node has one",
      (ed) => (map(ed).nodes.a1.color = "#E2685A"),
      (ed) => addSibling(ed, "a1"),
      (ed) => expect(map(ed).nodes.new1.color).toBeNull(),
    ],
    [
      "add sibling of the root adds a child of the root",
      none,
      (ed) => addSibling(ed, "r"),
      (ed) => expect(map(ed).nodes.new1.parent).toBe("r"),
    ],
    [
      "delete removes the subtree and selects the parent",
      none,
      (ed) => deleteNode(ed, "a", true),
      (ed) => {
        expect(Object.keys(map(ed).nodes).sort()).toEqual(["b", "b1", "r"]);
        expect(ed.state.selected).toBe("r");
      },
    ],
    [
      "delete of a deeper node selects its parent",
      none,
      (ed) => deleteNode(ed, "a1", true),
      (ed) => expect([ed.state.selected, [...ed.state.selectedIds]]).toEqual(["a", ["a"]]),
    ],
    [
      "delete selection removes each target once, nested ones included",
      (ed) => (ed.state.selectedIds = new Set(["a", "a1", "b1"])),
      (ed) => deleteSelection(ed, true),
      (ed) => {
        expect(Object.keys(map(ed).nodes).sort()).toEqual(["b", "r"]);
        expect(ed.announced).toContain("Deleted 3 nodes");
      },
    ],
    ["fold", none, (ed) => toggleFold(ed, "a"), (ed) => expect(map(ed).nodes.a.folded).toBe(true)],
    [
      "colour of a multi-selection leaves the root alone",
      (ed) => (ed.state.selectedIds = new Set(["r", "a1", "b"])),
      (ed) => applyColor(ed, "a1", "#9B59B6"),
      (ed) => {
        expect([map(ed).nodes.r.color, map(ed).nodes.a1.color, map(ed).nodes.b.color]).toEqual([null, "#9B59B6", "#9B59B6"]);
        expect(ed.announced).toContain("Color changed for 2 nodes");
      },
    ],
    [
      "inherit clears a main branch's colour and keeps its descendants' own colours",
      (ed) => (map(ed).nodes.a1.color = "#E2685A"),
      (ed) => applyColor(ed, "a", "inherit"),
      (ed) => expect([map(ed).nodes.a.color, map(ed).nodes.a1.color]).toEqual([null, "#E2685A"]),
    ],
    [
      "shape of a multi-selection includes the root",
      (ed) => {
        ed.state.selectedIds = new Set(["r", "b"]);
        ed.state.selected = "b";
      },
      (ed) => applyShape(ed, "oval"),
      (ed) => {
        expect([map(ed).nodes.r.shape, map(ed).nodes.b.shape, map(ed).nodes.a.shape]).toEqual(["oval", "oval", null]);
        expect(ed.announced).toContain("Shape: Oval");
      },
    ],
  ])("%s", (_name, setup, edit, check) => {
    threeWays(setup, edit, check);
  });
});

describe("the change order", () => {
  it.each<[string, (ed: FakeEditor) => void, string[]]>([
    [
      "add child",
      (ed) => addChild(ed, "a"),
      // The repaint places the newcomer and draws the scene it placed it in.
      ["finishAnimation", "currentCentres", "revealOnce:new1", "renderAll", "tweenFrom:260", "panToNode:new1", "saveSoon"],
    ],
    [
      "add child under a folded parent settles its opened descendants",
      (ed) => {
        map(ed).nodes.a.folded = true;
        addChild(ed, "a");
      },
      ["finishAnimation", "currentCentres", "revealOnce:new1", "ensurePlaced", "settle:a1,a2", "renderAll", "tweenFrom:260", "panToNode:new1", "saveSoon"],
    ],
    [
      "add sibling asks to be placed near its neighbour",
      (ed) => addSibling(ed, "b"),
      ["finishAnimation", "currentCentres", "placeNear:new1<b", "revealOnce:new1", "renderAll", "tweenFrom:260", "panToNode:new1", "saveSoon"],
    ],
    ["delete saves at once, no animation", (ed) => deleteNode(ed, "a1", true), ["finishAnimation", "renderAll", "saveNow", "toast", "announce"]],
    [
      "unfold places, reveals and settles the opened nodes",
      (ed) => {
        map(ed).nodes.a.folded = true;
        toggleFold(ed, "a");
      },
      ["finishAnimation", "currentCentres", "ensurePlaced", "revealOnce:a1", "revealOnce:a2", "settle:a1,a2", "renderAll", "tweenFrom:260", "saveSoon", "announce"],
    ],
    ["fold", (ed) => toggleFold(ed, "a"), ["finishAnimation", "currentCentres", "renderAll", "tweenFrom:260", "saveSoon", "announce"]],
    ["colour", (ed) => applyColor(ed, "a", "#128C86"), ["renderAll", "saveSoon", "closeColorMenu", "announce"]],
    [
      "shape settles the target and its descendants",
      (ed) => {
        ed.state.selected = "a";
        applyShape(ed, "rect");
      },
      ["finishAnimation", "currentCentres", "settle:a,a1,a2", "renderAll", "tweenFrom:260", "saveSoon", "announce"],
    ],
    [
      "undo saves at once",
      (ed) => {
        applyColor(ed, "a", "#128C86");
        ed.log.length = 0;
        undo(ed);
      },
      ["finishAnimation", "currentCentres", "renderAll", "tweenFrom:320", "saveNow", "toast"],
    ],
  ])("%s", (_name, run, expected) => {
    const ed = fakeEditor(sample());
    run(ed);
    expect(ed.log).toEqual(expected);
  });
});

describe("undo policy of each action", () => {
  const steps = (ed: FakeEditor) => ed.history.stackFor("m1").undo.length;

  it.each<[string, (ed: FakeEditor) => void, number, string[]]>([
    ["the same colour again still takes a step", (ed) => applyColor(ed, "a", "#4C5BD4"), 1, ["saveSoon"]],
    ["the same shape again takes none and saves nothing", (ed) => applyShape(ed, "default"), 0, []],
    ["folding a leaf is refused", (ed) => toggleFold(ed, "a1"), 0, ["toast"]],
    ["deleting the root is refused", (ed) => deleteNode(ed, "r", true), 0, ["toast"]],
    ["a selection of only the root is refused", (ed) => deleteSelection(ed, true), 0, ["toast"]],
    ["a delete without force only asks", (ed) => deleteNode(ed, "a1"), 0, ["confirm"]],
    ["straightening a straight branch does nothing", (ed) => resetBend(ed, "a"), 0, []],
  ])("%s", (_name, run, expectedSteps, saves) => {
    const ed = fakeEditor(sample());
    run(ed);
    expect(steps(ed)).toBe(expectedSteps);
    expect(ed.log.filter((l) => l === "saveSoon" || l === "saveNow" || l === "toast" || l === "confirm")).toEqual(saves);
  });

  it("straightens a bent branch as one step and announces it", () => {
    const ed = fakeEditor(sample());
    map(ed).nodes.a.viewHints.organic = { x: 1, y: 2, side: 1, bend: 40 };
    resetBend(ed, "a");
    expect(map(ed).nodes.a.viewHints.organic).toEqual({ x: 1, y: 2, side: 1 });
    expect(steps(ed)).toBe(1);
    expect(ed.announced).toEqual(["Branch straightened"]);
  });
});

describe("add child colours under the root", () => {
  it("four children added to a root with 17 children take Teal first and Plum fourth", () => {
    const rows: [string, string | null, string?][] = [["r", null, "Root"]];
    for (let i = 0; i < 17; i++) rows.push(["k" + i, "r"]);
    const ed = fakeEditor(storeOf(namedMap("m1", rows)));
    const ids = [0, 1, 2, 3].map(() => addChild(ed, "r") as string);
    expect(ids.map((id) => map(ed).nodes[id].color)).toEqual([COLORS[1].hex, COLORS[2].hex, COLORS[3].hex, COLORS[4].hex]);
  });
});

describe("delete confirmation", () => {
  it.each<[string, string[], string, string]>([
    ["a leaf names no descendants", ["b1"], "Delete node?", "Delete \u201CB one\u201D? This can be undone with Ctrl+Z."],
    ["one descendant in the singular", ["b"], "Delete node?", "Delete \u201CBeta\u201D and its 1 descendant? This can be undone with Ctrl+Z."],
    ["two in the plural", ["a"], "Delete node?", "Delete \u201CAlpha\u201D and its 2 descendants? This can be undone with Ctrl+Z."],
    [
      "the root and one node ask about one node",
      ["r", "b1"],
      "Delete nodes?",
      "Delete 1 node (1 total including descendants)? This can be undone with Ctrl+Z.",
    ],
    [
      "a larger set counts every descendant",
      ["a", "b"],
      "Delete nodes?",
      "Delete 2 nodes (5 total including descendants)? This can be undone with Ctrl+Z.",
    ],
  ])("%s", (_name, set, title, message) => {
    const ed = fakeEditor(sample());
    ed.state.selectedIds = new Set(set);
    ed.state.selected = set[set.length - 1];
    if (set.length > 1) deleteSelection(ed);
    else deleteNode(ed, set[0]);
    expect(ed.confirms).toHaveLength(1);
    expect(ed.confirms[0]).toMatchObject({ title, message, confirmLabel: "Delete" });
    ed.confirms[0].onConfirm();
    expect(ed.history.stackFor("m1").undo).toHaveLength(1);
  });

  it("the root and one other node, confirmed, announce one node in the singular", () => {
    const ed = fakeEditor(sample());
    ed.state.selectedIds = new Set(["r", "b1"]);
    deleteNode(ed, "b1");
    ed.confirms[0].onConfirm();
    expect(ed.announced).toEqual(["Deleted 1 node"]);
    expect(ed.toasts).toEqual(["Nodes deleted"]);
  });
});

describe("the tree as the editing actions read it from the index", () => {
  // r ─ a (folded) ─ a1 ─ a11; r ─ b, c with equal orders (node-table order decides); p ⇄ q a cycle; o an orphan.
  const rows = (): Parameters<typeof namedMap>[1] => [
    ["r", null],
    ["a", "r", "a", { folded: true, order: 1 }],
    ["a1", "a"],
    ["a11", "a1"],
    ["c", "r", "c", { order: 2 }],
    ["b", "r", "b", { order: 2 }],
    ["p", "q"],
    ["q", "p"],
    ["k", "p"],
    ["o", "gone"],
  ];
  const agrees = (map: MapRecord) => {
    for (const id of [...Object.keys(map.nodes), "unknown"]) expect(descendantList(map, id), id).toEqual(descendantsOf(id, map));
    expect([...shownIds(map)].sort()).toEqual([...visibleIds(map)].sort());
    expect(childList(map, "r").map((n) => n.id)).toEqual(childrenOf("r", map).map((n) => n.id));
  };

  it("gives what a read of every record gives, before and after noted changes", () => {
    const map = namedMap("m1", rows());
    agrees(map);
    map.nodes.a.folded = false;
    noteNodeWrite("a");
    map.nodes.a11.parent = "b";
    noteNodeWrite("a11");
    agrees(map);
  });
});
