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
