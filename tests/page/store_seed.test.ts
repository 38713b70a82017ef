import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { makeFreshMap, makeMap, makeNode } from "../../page/src/model/records";
import { storeStructureSig } from "../../page/src/model/signature";
import { childrenOf, descendantsOf } from "../../page/src/model/tree";
import { uid } from "../../page/src/model/ids";
import type { MapRecord } from "../../page/src/model/types";
import { COLORS } from "../../page/src/model/vocabulary";
import { emptyLibraryShell, seedStore } from "../../page/src/store/seed";

const NOW = Date.UTC(2026, 9, 3, 12);
const DAY = 86_400_000;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => vi.useRealTimers());

/** The tree as indented lines: "text [colour] {note}". */
function outline(map: MapRecord): string[] {
  const lines: string[] = [];
  const walk = (id: string, depth: number): void => {
    for (const n of childrenOf(id, map)) {
      lines.push(`${"  ".repeat(depth)}${n.text}${n.color ? ` ${n.color}` : ""}${n.note ? ` {${n.note}}` : ""}`);
      walk(n.id, depth + 1);
    }
  };
  walk(map.rootId, 0);
  return lines;
}

describe("records", () => {
  it("makes ids from prefix, time, counter and random characters", () => {
    const a = uid("n");
    const b = uid("n");
    expect(a).toMatch(/^n[0-9a-z]+$/);
    expect(a.startsWith("n" + NOW.toString(36))).toBe(true);
    expect(a).not.toBe(b);
  });

  it("makes nodes with empty notes and colours as defaults", () => {
    const n = makeNode("T", "p", "", "", 3, 99);
    expect(n).toMatchObject({ text: "T", parent: "p", color: null, note: "", folded: false, shape: null, viewHints: {}, created: 99, modified: 99, order: 3 });
  });

  it("stamps made maps with their age and fresh maps with now", () => {
    const aged = makeMap("A", [{ text: "x", kids: [{ text: "y", color: "#010203" }, "z"] }], DAY, "bogus");
    expect([aged.modified, aged.created, aged.view]).toEqual([NOW - DAY, NOW - DAY - 8 * DAY, "organic"]);
    expect(Object.values(aged.nodes).every((n) => n.created === aged.created && n.modified === aged.created)).toBe(true);
    expect(outline(aged)).toEqual([`x ${COLORS[0].hex}`, "  y #010203", "  z"]);
    const fresh = makeFreshMap("F", ["a"], "classic");
    expect([fresh.created, fresh.modified, fresh.view]).toEqual([NOW, NOW, "classic"]);
    expect(Object.values(fresh.nodes).every((n) => n.created === NOW && n.modified === NOW)).toBe(true);
  });
});

describe("demo seed", () => {
  it("holds the four sample maps with their tabs and favourite", () => {
    const store = seedStore();
    const maps = Object.values(store.maps);
    expect(maps.map((m) => m.name)).toEqual(["Kyoto in autumn", "Launch plan", "Reading list", "Home renovation"]);
    const [kyoto, launch, reading, home] = maps;
    expect(store).toMatchObject({ version: 1, activeMapId: kyoto.id, openTabs: [kyoto.id, launch.id, reading.id], favorites: [launch.id], trash: [] });
    expect(maps.map((m) => Object.keys(m.nodes).length)).toEqual([23, 16, 11, 9]);
    expect(maps.map((m) => NOW - m.modified)).toEqual([0, 7_200_000, DAY, 3 * DAY]);
    expect(maps.every((m) => m.view === "organic" && m.id in store.maps)).toBe(true);
    expect(maps.every((m) => Object.values(m.nodes).every((n) => Object.keys(n.viewHints).length === 0))).toBe(true);
    expect(outline(kyoto)).toEqual([
      "Before we go #4C5BD4",
      "  Book flights",
      "  Renew passport",
      "    Photos",
      "  Travel insurance",
      "Places #128C86",
      "  Fushimi Inari {Go before 7:00 to avoid the crowd.}",
      "    Torii gates",
      "  Arashiyama",
      "  Philosopher's Path",
      "  Kiyomizu-dera",
      "Food #E2685A",
      "  Nishiki market",
      "  Kaiseki dinner",
      "  Kissa coffee",
      "Packing #D89A2B",
      "  Layers",
      "  Walking shoes",
      "  Camera",
      "Notes #9B59B6",
      "  IC card",
      "  No JR pass",
    ]);
    expect(outline(launch).filter((l) => !l.startsWith(" "))).toEqual(["Positioning #4C5BD4", "Build #128C86", "Launch #E2685A", "Measure #D89A2B"]);
    expect(outline(reading)).toContain("  Designing Interfaces");
    expect(outline(home)).toEqual(["Kitchen #4C5BD4", "  Cabinets", "  Lighting", "Studio #128C86", "  Desk", "  Shelves", "Hallway #E2685A", "  Paint"]);
    expect(descendantsOf(home.rootId, home)).toHaveLength(8);
  });

  it("has a signature free of ids and times that any content change breaks", () => {
    const first = seedStore();
    vi.setSystemTime(NOW + 5 * DAY);
    const second = seedStore();
    const sig = storeStructureSig(first);
    expect(storeStructureSig(second)).toBe(sig);
    // Positions are not content either.
    const kyoto = second.maps[second.activeMapId];
    kyoto.nodes[kyoto.rootId].viewHints = { organic: { x: 1, y: 1, side: 1 } };
    expect(storeStructureSig(second)).toBe(sig);

    const edits: Array<(s: ReturnType<typeof seedStore>) => void> = [
      (s) => { const m = s.maps[s.activeMapId]; m.nodes[childrenOf(m.rootId, m)[0].id].text = "Before we leave"; },
      (s) => { const m = s.maps[s.activeMapId]; m.nodes[childrenOf(m.rootId, m)[0].id].folded = true; },
      (s) => { const m = s.maps[s.activeMapId]; m.nodes[childrenOf(m.rootId, m)[1].id].shape = "oval"; },
      (s) => { const m = s.maps[s.activeMapId]; m.nodes[childrenOf(m.rootId, m)[1].id].note = "n"; },
      (s) => { Object.values(s.maps)[3].trashedAt = 1; },
      (s) => { Object.values(s.maps)[3].name = "House"; },
    ];
    for (const edit of edits) {
      const s = seedStore();
      edit(s);
      expect(storeStructureSig(s)).not.toBe(sig);
    }
  });

  it("sorts maps by name and rows as text, with paths through missing and cyclic parents bounded", () => {
    const map = makeMap("Z", ["a"]);
    const loop = makeNode("loop", "x", null, "", 0, 1);
    map.nodes[loop.id] = loop;
    map.nodes.x = { ...makeNode("x", loop.id, null, "", 1, 1), id: "x" };
    const store = { ...emptyLibraryShell(), maps: { [map.id]: map, b: makeMap("B", []) } };
    const entries = JSON.parse(storeStructureSig(store));
    expect(entries.map((e: { name: string }) => e.name)).toEqual(["B", "Z"]);
    const rows: string[] = entries[1].rows;
    expect([...rows].sort()).toEqual(rows);
    const paths = rows.map((r) => (JSON.parse(r)[0] as string).split("\u0001"));
    const loopPath = paths.find((p) => p[p.length - 1] === "loop")!;
    // The node itself and 256 parent steps: 257 texts.
    expect(loopPath).toHaveLength(257);
    expect(rows).toContain(JSON.stringify(["Z\u0001a", 0, "", COLORS[0].hex, null, false]));
  });
});
