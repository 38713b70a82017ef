import { describe, expect, it } from "vitest";
import { addChild, applyColor, redo, toggleFold, undo } from "../../page/src/editing/actions";
import { selectNode } from "../../page/src/editing/selection";
import { UndoHistory, captureMap, restoreMap, serializeMap, snapshotText } from "../../page/src/editing/undo";
import { flatOf } from "../../page/src/editing/entry-chunks";
import { checkNodeWrites, noteMemberWrite, noteNodeRemoved, noteNodeWrite } from "../../page/src/model/node-writes";
import type { MapRecord } from "../../page/src/model/types";
import { fakeEditor, namedMap, storeOf } from "./editing_fixtures";
import { seededRandom } from "./helpers/seeded-random";

const twoMaps = () =>
  storeOf(
    namedMap("m1", [
      ["r", null, "One"],
      ["a", "r", "A"],
    ]),
    namedMap("m2", [
      ["s", null, "Two"],
      ["b", "s", "B"],
    ]),
  );

describe("snapshots", () => {
  it("hold exactly name, rootId and nodes, in that order, as text", () => {
    const map = twoMaps().maps.m1;
    map.nodes.a.viewHints = { classic: { x: 1, y: 2, side: -1, pinned: true, rel: { x: 3, y: 4 } }, organic: { x: 5, y: 6, side: 1, bend: 12 } };
    const snap = serializeMap(map);
    expect(Object.keys(JSON.parse(snap))).toEqual(["name", "rootId", "nodes"]);
    map.nodes.a.text = "changed later";
    expect(JSON.parse(snap).nodes.a.text).toBe("A");
    expect(JSON.parse(snap).nodes.a.viewHints.classic.rel).toEqual({ x: 3, y: 4 });
  });

  it("restore keeps the map object, its id, view and created, and stamps modified", () => {
    const store = twoMaps();
    const map = store.maps.m1;
    const snap = serializeMap(map);
    map.name = "Renamed";
    map.view = "classic";
    delete map.nodes.a;
    restoreMap(map, snap, 777);
    expect(store.maps.m1).toBe(map);
    expect(map).toMatchObject({ id: "m1", name: "One", view: "classic", created: 1, modified: 777 });
    expect(Object.keys(map.nodes)).toEqual(["r", "a"]);
  });
});

describe("UndoHistory", () => {
  it("after 101 steps, 100 undos return to the state after the first step and a further one finds nothing", () => {
    const map = twoMaps().maps.m1;
    const h = new UndoHistory();
    const states: string[] = [];
    for (let i = 0; i < 101; i++) {
      h.push(map);
      map.nodes.a.text = "step " + i;
      noteNodeWrite("a");
      states.push(serializeMap(map));
    }
    expect(h.stackFor("m1").undo).toHaveLength(100);
    for (let i = 0; i < 100; i++) expect(h.stepBack(map, 5)).toBe(true);
    expect(serializeMap(map)).toBe(states[0]);
    expect(h.stepBack(map, 5)).toBe(false);
  });

  it("a new step after an undo empties the redo list", () => {
    const map = twoMaps().maps.m1;
    const h = new UndoHistory();
    h.push(map);
    map.nodes.a.text = "x";
    noteNodeWrite("a");
    h.stepBack(map, 2);
    expect(h.stackFor("m1").redo).toHaveLength(1);
    h.push(map);
    expect(h.stackFor("m1").redo).toHaveLength(0);
    expect(h.stepForward(map, 3)).toBe(false);
  });

  it("redo does not empty the redo list below it", () => {
    const map = twoMaps().maps.m1;
    const h = new UndoHistory();
    for (const t of ["x", "y"]) {
      h.push(map);
      map.nodes.a.text = t;
      noteNodeWrite("a");
    }
    h.stepBack(map, 2);
    h.stepBack(map, 2);
    h.stepForward(map, 3);
    expect(map.nodes.a.text).toBe("x");
    expect(h.stackFor("m1").redo).toHaveLength(1);
    h.stepForward(map, 3);
    expect(map.nodes.a.text).toBe("y");
  });
});

describe("undo and redo on the active map", () => {
  it.each([
    ["undo", undo, "Nothing to undo"],
    ["redo", redo, "Nothing to redo"],
  ])("%s with nothing to step to only toasts", (_name, run, message) => {
    const ed = fakeEditor(twoMaps());
    run(ed);
    expect(ed.toasts).toEqual([message]);
    expect(ed.log).toEqual(["toast"]);
  });

  it("does nothing with no map open", () => {
    const ed = fakeEditor({ version: 1, activeMapId: "", openTabs: [], favorites: [], trash: [], maps: {} });
    undo(ed);
    redo(ed);
    expect(ed.log).toEqual([]);
  });

  it("undoing the addition of the selected node leaves the root selected and highlighted", () => {
    const ed = fakeEditor(twoMaps());
    addChild(ed, "a");
    expect(ed.state.selected).toBe("new1");
    undo(ed);
    expect([ed.state.selected, [...ed.state.selectedIds]]).toEqual(["r", ["r"]]);
    expect(ed.toasts).toEqual(["Undone"]);
  });

  it("a surviving selection stays as it is", () => {
    const ed = fakeEditor(twoMaps());
    applyColor(ed, "a", "#128C86");
    ed.state.selected = "a";
    ed.state.selectedIds = new Set(["a", "r"]);
    undo(ed);
    expect([ed.state.selected, [...ed.state.selectedIds]]).toEqual(["a", ["a", "r"]]);
  });

  it("keeps separate histories per map and acts on the active one only", () => {
    const ed = fakeEditor(twoMaps());
    applyColor(ed, "a", "#128C86");
    ed.state.store.activeMapId = "m2";
    applyColor(ed, "b", "#E2685A");
    undo(ed);
    expect(ed.state.store.maps.m2.nodes.b.color).toBeNull();
    expect(ed.state.store.maps.m1.nodes.a.color).toBe("#128C86");
    undo(ed);
    expect(ed.toasts).toEqual(["Undone", "Nothing to undo"]);
    ed.state.store.activeMapId = "m1";
    undo(ed);
    expect(ed.state.store.maps.m1.nodes.a.color).toBeNull();
  });

  it("brings back a deleted subtree with ids, fields and the hints of both drawings", () => {
    const ed = fakeEditor(twoMaps());
    const a = ed.state.store.maps.m1.nodes.a;
    Object.assign(a, { note: "n", color: "#9B59B6", shape: "oval", folded: true });
    a.viewHints = { classic: { x: 1, y: 2, side: -1, pinned: true, rel: { x: 3, y: 4 } }, organic: { x: 5, y: 6, side: 1, bend: 12 } };
    const before = JSON.stringify(a);
    ed.history.push(ed.state.store.maps.m1);
    delete ed.state.store.maps.m1.nodes.a;
    noteNodeRemoved("a");
    undo(ed);
    expect(JSON.stringify(ed.state.store.maps.m1.nodes.a)).toBe(before);
  });
});

describe("the kept form of snapshots", () => {
  it.each<[string, string[]]>([
    ["plain ids", ["r", "a", "b"]],
    ["ids with quotes, colons and backslashes", ["r", 'a":b', "c\\d", "12"]],
    ["numeric-looking ids keep the table's key order", ["r", "2", "1", "x"]],
  ])("join back into exactly the text of serializeMap: %s", (_name, ids) => {
    const map = namedMap("m1", ids.map((id, i) => [id, i ? ids[0] : null, "T" + i] as [string, string | null, string]));
    const text = serializeMap(map);
    expect(snapshotText(captureMap(map))).toBe(text);
    expect(snapshotText(captureMap(map, captureMap(map)))).toBe(text);
    const copy = JSON.parse(JSON.stringify(map));
    map.nodes[ids[1]].text = "changed";
    restoreMap(map, captureMap(copy), 9);
    expect(serializeMap(map)).toBe(text);
  });

  it.each<[string, (n: Record<string, unknown>) => void]>([
    ["a hint moved in place", (n) => ((n.viewHints as { organic: { y: number } }).organic.y += 3)],
    ["a rel added to a hint", (n) => Object.assign((n.viewHints as { organic: object }).organic, { pinned: true, rel: { x: 1, y: 2 } })],
    ["a key deleted", (n) => delete n.note],
    ["a key deleted and added again (its place in the text moves)", (n) => { const t = n.text; delete n.text; n.text = t; }],
    ["a key set to undefined (left out of the text)", (n) => (n.shape = undefined)],
    ["a zero turned into minus zero", (n) => ((n.viewHints as { organic: { x: number } }).organic.x = -0)],
    ["a number turned into the same digits as text", (n) => (n.order = String(n.order))],
    ["an array grown in place", (n) => (n.tags as string[]).push("b")],
    ["a nested object swapped for an equal one", (n) => (n.viewHints = JSON.parse(JSON.stringify(n.viewHints)))],
    ["a date put in (written by its own toJSON)", (n) => (n.when = new Date(5))],
  ])("after the records change in place, a capture still gives the text of serializeMap: %s", (_name, change) => {
    const map = namedMap("m1", [["r", null], ["a", "r"], ["b", "r"]]);
    for (const n of Object.values(map.nodes)) Object.assign(n, { viewHints: { organic: { x: 0, y: 1, side: 1 } }, tags: ["a"] });
    const first = captureMap(map);
    change(map.nodes.a as unknown as Record<string, unknown>);
    expect(snapshotText(captureMap(map, first))).toBe(serializeMap(map));
    if (_name.startsWith("a date")) (map.nodes.a as unknown as { when: Date }).when.setTime(9);
    expect(snapshotText(captureMap(map, first))).toBe(serializeMap(map));
  });

  it("a step that changes one node keeps every other node entry as it was", () => {
    const map = namedMap("m1", [["r", null], ["a", "r"], ["b", "r"], ["c", "r"]]);
    const h = new UndoHistory();
    h.push(map);
    map.nodes.b.text = "B2";
    noteNodeWrite("b");
    h.push(map);
    const [first, second] = h.stackFor("m1").undo;
    const firstEntries = flatOf(first.entries);
    const secondEntries = flatOf(second.entries);
    const differing = firstEntries.filter((e, i) => e !== secondEntries[i]);
    expect(differing).toHaveLength(1);
    expect(differing[0]).toContain('"b"');
  });

  it.each<[string, string[]]>([
    ["plain ids", ["r", "a", "b", "c"]],
    ["ids with quotes, colons and backslashes", ["r", 'a":b', "c\\d", "e"]],
    ["numeric-looking ids and __proto__", ["r", "2", "__proto__", "1"]],
  ])("undo and redo keep every record the step left alone and give exactly the snapshot text: %s", (_name, ids) => {
    const map = namedMap("m1", ids.map((id, i) => [id, i ? ids[0] : null, "T" + i] as [string, string | null, string]));
    const h = new UndoHistory();
    const start = serializeMap(map);
    h.push(map);
    map.nodes[ids[1]].text = "changed";
    noteNodeWrite(ids[1]);
    delete map.nodes[ids[2]];
    noteNodeRemoved(ids[2]);
    const changed = serializeMap(map);
    const records = { ...map.nodes };
    expect(h.stepBack(map, 5)).toBe(true);
    expect(serializeMap(map)).toBe(start);
    expect(Object.getPrototypeOf(map.nodes)).toBe(Object.prototype);
    expect(map.nodes[ids[3]]).toBe(records[ids[3]]);
    expect(map.nodes[ids[0]]).toBe(records[ids[0]]);
    expect(map.nodes[ids[1]]).not.toBe(records[ids[1]]);
    const undone = { ...map.nodes };
    expect(h.stepForward(map, 6)).toBe(true);
    expect(serializeMap(map)).toBe(changed);
    expect(map.nodes[ids[3]]).toBe(undone[ids[3]]);
    // The restored records are the map's own: a later change reaches no snapshot.
    map.nodes[ids[3]].text = "later";
    noteNodeWrite(ids[3]);
    expect(h.stepBack(map, 7)).toBe(true);
    expect(JSON.parse(serializeMap(map)).nodes[ids[3]].text).toBe("T3");
  });
});

describe("the node table after undo and redo", () => {
  // Whether undo, then redo, keep the table: one that loses a node becomes a new table (a
  // table with deleted members writes its JSON slowly ever after), one that only gains nodes
  // behind its own keeps it.
  it.each<[string, (map: MapRecord) => void, [boolean, boolean]]>([
    ["a field changed", (map) => ((map.nodes.b.text = "B2"), noteNodeWrite("b")), [true, true]],
    ["a record replaced", (map) => ((map.nodes.b = { ...map.nodes.b, color: "#9B59B6" }), noteMemberWrite("b")), [true, true]],
    ["a node removed", (map) => (delete map.nodes.c, noteNodeRemoved("c")), [true, false]],
    ["a node added at the end", (map) => ((map.nodes.d = { ...map.nodes.c, id: "d", text: "D" }), noteMemberWrite("d")), [false, true]],
    ["a node added with an id that enumerates first", (map) => ((map.nodes["7"] = { ...map.nodes.c, id: "7", text: "Seven" }), noteMemberWrite("7")), [false, false]],
  ])("%s: undo and redo give the texts back, keeping the table when no node goes away", (_name, change, kept) => {
    const map = namedMap("m1", [["r", null], ["a", "r"], ["b", "r"], ["c", "a"]]);
    const h = new UndoHistory();
    const before = serializeMap(map);
    h.push(map);
    change(map);
    const after = serializeMap(map);
    const table = map.nodes;
    h.stepBack(map, 2);
    expect(serializeMap(map)).toBe(before);
    const undone = map.nodes;
    h.stepForward(map, 3);
    expect(serializeMap(map)).toBe(after);
    expect([undone === table, map.nodes === undone]).toEqual(kept);
  });
});

describe("a seeded run of random steps", () => {
  type Step = (map: MapRecord, rnd: () => number, n: number) => void;
  const ids = (map: MapRecord) => Object.keys(map.nodes);
  const pick = (map: MapRecord, rnd: () => number) => ids(map)[Math.floor(rnd() * ids(map).length)];
  const nonRoot = (map: MapRecord, rnd: () => number) => {
    const id = pick(map, rnd);
    return id === map.rootId ? null : id;
  };
  const subtree = (map: MapRecord, id: string): string[] => [id, ...ids(map).filter((k) => map.nodes[k].parent === id).flatMap((k) => subtree(map, k))];
  // Every kind of change the page makes to records, each noted as the page's writers note
  // theirs: new nodes (also ids that JavaScript orders before the others), removed subtrees,
  // fields and hints written in place, replaced records, keys deleted and added again.
  const steps: Step[] = [
    (map, rnd, n) => {
      const id = rnd() < 0.2 ? String(n) : rnd() < 0.05 ? "__proto__" : "k" + n;
      if (Object.prototype.hasOwnProperty.call(map.nodes, id)) return;
      // A record of its own, as the page makes them: records share no objects.
      const value = { ...JSON.parse(JSON.stringify(map.nodes[map.rootId])), id, parent: pick(map, rnd), text: "N" + n, order: n };
      Object.defineProperty(map.nodes, id, { value, writable: true, enumerable: true, configurable: true });
      noteMemberWrite(id);
    },
    (map, rnd) => {
      const id = nonRoot(map, rnd);
      if (id) for (const k of subtree(map, id)) delete map.nodes[k], noteNodeRemoved(k);
    },
    (map, rnd, n) => {
      const id = pick(map, rnd);
      map.nodes[id].text = "T" + n;
      map.nodes[id].modified = n;
      noteNodeWrite(id);
    },
    (map, rnd, n) => {
      const node = map.nodes[pick(map, rnd)];
      const hint = ((node.viewHints as Record<string, Record<string, number>>).classic ??= { x: 0, y: 0 });
      hint.y += n;
      if (rnd() < 0.3) (hint as Record<string, unknown>).pinned = true;
      noteNodeWrite(node.id);
    },
    (map, rnd) => {
      const id = pick(map, rnd);
      map.nodes[id] = JSON.parse(JSON.stringify(map.nodes[id]));
      noteMemberWrite(id);
    },
    (map, rnd) => {
      const node = map.nodes[pick(map, rnd)] as unknown as Record<string, unknown>;
      const note = node.note;
      delete node.note;
      node.note = note;
      noteNodeWrite(node.id as string);
    },
    (map, rnd) => {
      const id = pick(map, rnd);
      const record = map.nodes[id];
      delete map.nodes[id];
      noteNodeRemoved(id);
      map.nodes[id] = record;
      noteMemberWrite(id);
    },
    (map, rnd, n) => {
      const id = nonRoot(map, rnd);
      if (id) Object.assign(map.nodes[id], { color: n % 2 ? "#9B59B6" : null, folded: !map.nodes[id].folded }), noteNodeWrite(id);
    },
  ];

  // The larger maps hold their entries in several chunks (`entry-chunks.ts`).
  it.each([[1, 40], [2, 40], [3, 40], [4, 40], [5, 40], [6, 150], [7, 150], [8, 300]])("undo and redo give back exactly each state the map went through (seed %i, %i nodes)", (seed, size) => {
    const rnd = seededRandom(seed);
    const rows: [string, string | null, string][] = [["r", null, "Root"]];
    for (let i = 1; i < size; i++) rows.push(["n" + i, i < 6 ? "r" : "n" + Math.floor(rnd() * (i - 1) + 1), "Node " + i]);
    const map = namedMap("m1", rows);
    const h = new UndoHistory();
    // Each state's text, as a deep copy kept apart from the map.
    const states = [serializeMap(map)];
    let n = 0;
    const change = (count: number) => {
      for (let i = 0; i < count; i++) {
        h.push(map);
        const burst = 1 + Math.floor(rnd() * 3);
        for (let k = 0; k < burst; k++) steps[Math.floor(rnd() * steps.length)](map, rnd, ++n);
        states.push(serializeMap(map));
      }
    };
    change(30);
    for (let round = 0; round < 4; round++) {
      const back = 1 + Math.floor(rnd() * (states.length - 1));
      for (let i = 0; i < back; i++) {
        expect(h.stepBack(map, 1)).toBe(true);
        states.pop();
        expect(serializeMap(map)).toBe(states[states.length - 1]);
      }
      const redoable = JSON.parse(JSON.stringify(h.stackFor("m1").redo.map(snapshotText))) as string[];
      const forward = Math.floor(rnd() * (back + 1));
      for (let i = 0; i < forward; i++) {
        expect(h.stepForward(map, 1)).toBe(true);
        states.push(redoable[redoable.length - 1 - i]);
        expect(serializeMap(map)).toBe(states[states.length - 1]);
      }
      // New steps on the restored records: none of them may reach a kept snapshot.
      change(1 + Math.floor(rnd() * 8));
    }
    while (states.length > 1) {
      expect(h.stepBack(map, 1)).toBe(true);
      states.pop();
      expect(serializeMap(map)).toBe(states[states.length - 1]);
    }
    expect(Object.getPrototypeOf(map.nodes)).toBe(Object.prototype);
  });
});

describe("the node-write journal", () => {
  // The history writes again only the entries of the nodes noted since it last read the map;
  // with the checks on (every page test) it also reads the whole map and names a node that was
  // changed without a note.
  it.each<[string, (map: MapRecord) => void, string]>([
    ["a field written in place", (map) => (map.nodes.b.text = "B2"), "b"],
    ["a hint written in place", (map) => (map.nodes.a.viewHints = { classic: { x: 1, y: 2, side: 1 } }), "a"],
    ["a node put into the table", (map) => (map.nodes.d = { ...map.nodes.c, id: "d" }), "d"],
    ["a node taken out of the table", (map) => delete map.nodes.c, "c"],
  ])("%s without a note fails the next read, naming the node", (_name, change, id) => {
    const map = namedMap("m1", [["r", null], ["a", "r"], ["b", "r"], ["c", "a"]]);
    const h = new UndoHistory();
    h.push(map);
    change(map);
    expect(() => h.push(map)).toThrow(`The node "${id}" was changed without a note`);
    expect(() => h.stepBack(map, 2)).toThrow(`The node "${id}" was changed without a note`);
  });

  it("without the checks, what the journal was not told of stays out of the snapshot", () => {
    const map = namedMap("m1", [["r", null], ["a", "r"], ["b", "r"]]);
    const h = new UndoHistory();
    const start = serializeMap(map);
    checkNodeWrites(false);
    try {
      h.push(map);
      map.nodes.a.text = "unnoted";
      map.nodes.b.text = "noted";
      noteNodeWrite("b");
      h.push(map);
    } finally {
      checkNodeWrites(true);
    }
    const second = JSON.parse(snapshotText(h.stackFor("m1").undo[1]));
    expect([second.nodes.a.text, second.nodes.b.text]).toEqual([JSON.parse(start).nodes.a.text, "noted"]);
    expect(snapshotText(h.stackFor("m1").undo[0])).toBe(start);
  });
});

describe("folded branches opened to reach a node", () => {
  /** r → a (folded) → c (folded) → d; r → b. */
  const folded = () =>
    storeOf(
      namedMap("m1", [
        ["r", null, "Root"],
        ["a", "r", "A", { folded: true }],
        ["c", "a", "C", { folded: true }],
        ["d", "c", "D"],
        ["b", "r", "B"],
      ]),
    );
  const folds = (ed: ReturnType<typeof fakeEditor>) => ["a", "c"].map((id) => ed.state.store.maps.m1.nodes[id].folded);

  it("stay open through undo and redo of the steps around, back to the step that folded one, which still folds it", () => {
    const ed = fakeEditor(folded());
    const map = ed.state.store.maps.m1;
    toggleFold(ed, "a");
    toggleFold(ed, "a");
    applyColor(ed, "b", "#E67E22");
    selectNode(ed, "d", { reveal: true });
    expect(folds(ed)).toEqual([false, false]);
    const opened = serializeMap(map);
    // Undoing the colour and the fold of a leave both open; undoing the unfold of a folds it.
    const seen: boolean[][] = [];
    for (let i = 0; i < 3; i++) {
      undo(ed);
      seen.push(folds(ed));
    }
    expect(seen).toEqual([
      [false, false],
      [false, false],
      [true, false],
    ]);
    expect(ed.history.stackFor("m1").undo).toHaveLength(0);
    for (let i = 0; i < 3; i++) redo(ed);
    expect(serializeMap(map)).toBe(opened);
  });

  it("stay open when a step waiting on the redo list is redone", () => {
    const ed = fakeEditor(folded());
    const map = ed.state.store.maps.m1;
    applyColor(ed, "b", "#E67E22");
    const coloured = JSON.parse(serializeMap(map));
    undo(ed);
    selectNode(ed, "d", { reveal: true });
    redo(ed);
    coloured.nodes.a.folded = coloured.nodes.c.folded = false;
    expect(serializeMap(map)).toBe(JSON.stringify(coloured));
  });

  it("leave a snapshot alone from before the node was there, and every one older", () => {
    const map = namedMap("m1", [["r", null], ["x", "r", "X", { folded: true }], ["y", "x"]]);
    const h = new UndoHistory();
    h.push(map);
    const [x, y] = [map.nodes.x, map.nodes.y];
    delete map.nodes.x;
    delete map.nodes.y;
    noteNodeRemoved("x");
    noteNodeRemoved("y");
    h.push(map);
    map.nodes.x = x;
    map.nodes.y = y;
    noteMemberWrite("x");
    noteMemberWrite("y");
    const kept = h.stackFor("m1").undo.map(snapshotText);
    map.nodes.x.folded = false;
    noteNodeWrite("x");
    h.keepUnfolded(map, ["x"]);
    expect(h.stackFor("m1").undo.map(snapshotText)).toEqual(kept);
  });

  it("stay open in the snapshot an interaction took before them, once it records it", () => {
    const map = namedMap("m1", [["r", null], ["x", "r", "X", { folded: true }], ["y", "x"]]);
    const h = new UndoHistory();
    // A drag of y's branch takes its snapshot at the press; an arrow key reaches into x meanwhile.
    const before = h.capture(map);
    map.nodes.x.folded = false;
    noteNodeWrite("x");
    h.keepUnfolded(map, ["x"]);
    const opened = serializeMap(map);
    map.nodes.r.viewHints = { classic: { x: 10, y: 0, side: 1, pinned: true } };
    noteNodeWrite("r");
    h.push(map, before);
    expect(snapshotText(h.stackFor("m1").undo[0])).toBe(opened);
    expect(h.stepBack(map, 2)).toBe(true);
    expect(serializeMap(map)).toBe(opened);
  });
});
