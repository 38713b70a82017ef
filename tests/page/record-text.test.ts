import { describe, expect, it } from "vitest";
import { keptEntry, recordEntry } from "../../page/src/model/record-text";
import { seededRandom } from "./helpers/seeded-random";


type Rec = Record<string, unknown>;

const node = (id: string, i: number): Rec => ({
  id,
  text: "Node " + i,
  note: "",
  parent: i ? "r" : null,
  color: null,
  folded: false,
  shape: null,
  viewHints: { organic: { x: i, y: -i, side: 1 } },
  created: 1,
  modified: 1,
  order: i,
});

function table(): Rec {
  const nodes: Rec = {};
  ["r", "a", "b", "c", "12", 'q"u:o\\te'].forEach((id, i) => (nodes[id] = node(id, i)));
  return nodes;
}

/** The table's text member by member, as a node table's entries are joined. */
const tableText = (nodes: Rec): string => "{" + Object.keys(nodes).map((id) => recordEntry(id, nodes[id])).filter((e) => e !== null).join(",") + "}";

/** Changes a node table in place the ways records change, plus some odd values. */
const CHANGES: Array<(nodes: Rec, pick: () => Rec) => void> = [
  (_s, pick) => ((pick().viewHints as { organic: { y: number } }).organic.y += 1.5),
  (_s, pick) => Object.assign((pick().viewHints as { organic: object }).organic, { pinned: true, rel: { x: 1, y: 2 } }),
  (_s, pick) => (pick().text = "changed " + String(pick().text).length),
  (_s, pick) => {
    const n = pick();
    const t = n.text;
    delete n.text;
    n.text = t;
  },
  (_s, pick) => (pick().shape = undefined),
  (_s, pick) => (pick().order = -0),
  (_s, pick) => (pick().order = "3"),
  (_s, pick) => (pick().when = new Date(7)),
  (_s, pick) => (pick().fn = () => 1),
  (_s, pick) => (pick().custom = { toJSON: () => "custom" }),
  (_s, pick) => (pick().gone = { toJSON: () => undefined }),
  (_s, pick) => (pick().viewHints = JSON.parse(JSON.stringify(pick().viewHints))),
  (_s, pick) => (pick().list = [1, undefined, () => 2, { a: [] }]),
  (nodes) => (nodes.added = node("added", 9)),
  (nodes) => delete nodes.b,
  (nodes) => (nodes.undef = undefined),
  (nodes) => (nodes.odd = new Date(3)),
  (nodes) => (nodes.nothing = null),
  (nodes) => (nodes.custom = { toJSON: () => ({ x: 1 }) }),
];

describe("record entries", () => {
  it("join into JSON.stringify of the table after every change of random change sequences", () => {
    for (let seed = 1; seed <= 20; seed++) {
      const rand = seededRandom(seed);
      const nodes = table();
      expect(tableText(nodes)).toBe(JSON.stringify(nodes));
      for (let step = 0; step < 40; step++) {
        const ids = Object.keys(nodes).filter((k) => typeof (nodes[k] as Rec | null)?.viewHints === "object");
        const pick = () => nodes[ids[Math.floor(rand() * ids.length)]!] as Rec;
        CHANGES[Math.floor(rand() * CHANGES.length)]!(nodes, pick);
        expect(tableText(nodes), `seed ${seed}, step ${step}`).toBe(JSON.stringify(nodes));
      }
    }
  });

  it("tells every change inside nested objects and lists, and nothing else, as a change", () => {
    // Records whose outlines share key lists (`twin` has the same keys) and nest lists and objects.
    const make = (): Rec => ({ a: 1, list: [1, [2, 3], { k: "v" }], deep: { b: { c: [null, -0] } }, last: "x" });
    const cases: Array<[string, (r: Rec, twin: Rec) => void, boolean]> = [
      ["nothing", () => {}, false],
      ["the twin only", (_r, twin) => ((twin.deep as Rec).b = 1), false],
      ["a list grows", (r) => (r.list as unknown[]).push(4), true],
      ["an element moved into the list before it", (r) => (r.list = [1, [2, 3, { k: "v" }]]), true],
      ["a list shrinks", (r) => (r.list as unknown[]).pop(), true],
      ["a nested list's element", (r) => (((r.list as unknown[])[1] as number[])[0] = 9), true],
      ["an object for a primitive", (r) => ((r.list as unknown[])[0] = { n: 1 }), true],
      ["a primitive for an object", (r) => ((r.list as unknown[])[2] = "k"), true],
      ["a list for an object", (r) => ((r.deep as Rec).b = [{ c: [null, -0] }]), true],
      ["an object for a list", (r) => (((r.deep as Rec).b as Rec).c = { 0: null, 1: 0 }), true],
      ["-0 for 0 (same text)", (r) => ((((r.deep as Rec).b as Rec).c as unknown[])[1] = 0), true],
      ["a key added deep inside", (r) => (((r.deep as Rec).b as Rec).z = 1), true],
      ["an equal object for one", (r) => ((r.list as unknown[])[2] = { k: "v" }), false],
      ["a key moved to the end", (r) => {
        const a = r.a;
        delete r.a;
        r.a = a;
      }, true],
      ["a key deleted", (r) => delete r.last, true],
      ["a date inside", (r) => ((r.deep as Rec).b = new Date(1)), true],
    ];
    for (const [name, change, changed] of cases) {
      const r = make();
      const twin = make();
      const first = recordEntry("r", r);
      recordEntry("t", twin);
      change(r, twin);
      // A value that writes the same text may count as changed; what counts as unchanged must be.
      if (changed) expect(keptEntry("r", r), name).toBeNull();
      else expect(keptEntry("r", r), name).toBe(first);
      expect(recordEntry("r", r), name).toBe('"r":' + JSON.stringify(r));
      expect(keptEntry("t", twin), name).toBe(name === "the twin only" ? null : '"t":' + JSON.stringify(make()));
    }
  });

  it("gives an unchanged record's entry as the very string it gave before", () => {
    const n = node("a", 1);
    expect(keptEntry("a", n)).toBeNull();
    const first = recordEntry("a", n);
    expect(first).toBe('"a":' + JSON.stringify(n));
    expect(keptEntry("a", n)).toBe(first);
    expect(keptEntry("b", n)).toBeNull();
    (n.viewHints as { organic: { x: number } }).organic.x = 5;
    expect(keptEntry("a", n)).toBeNull();
    expect(recordEntry("a", n)).toBe('"a":' + JSON.stringify(n));
    expect(recordEntry("a", undefined)).toBeNull();
  });
});
