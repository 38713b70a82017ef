/**
 * The grid `settle` finds overlapping neighbours with: it must never miss a box that
 * collides, and `settle` with it must do exactly what the search over every node did (kept
 * below as the reference): the same nodes moved by the same amounts in the same order, with
 * the same number of queue pops and shifts, on generated maps crowded on purpose.
 */
import { describe, expect, it } from "vitest";
import type { MapRecord, NodeRecord, ViewId } from "../../page/src/model/types";
import { COLORS } from "../../page/src/model/vocabulary";
import { hintOf, isPinned } from "../../page/src/model/hints";
import { descendantsOf } from "../../page/src/model/tree";
import { BoxGrid } from "../../page/src/layout/box-grid";
import { CLS, ORG } from "../../page/src/layout/constants";
import { SETTLE_MAX_POPS, SETTLE_MAX_SHIFTS, boxesCollide, ensurePlaced, settle } from "../../page/src/layout/placement";
import { boxCentre, buildScene, rebuildSubtree } from "../../page/src/layout/scene";
import type { Box, LayoutEnv } from "../../page/src/layout/scene-types";
import { makeNodeRecord, testEnv } from "./map-fixture";
import { seededRandom } from "./helpers/seeded-random";

/** A random box: mostly node-sized, on a coarse lattice so that edges meet; some empty, of negative size, tall, huge or not finite. */
function randomBox(rand: () => number): Box {
  const r = rand();
  // On a lattice of 10, so that edges meet exactly and equal coordinates are common.
  const lat = (span: number) => Math.round((rand() * 2 - 1) * span / 10) * 10;
  if (r < 0.55) return { x: lat(600), y: lat(600), w: 10 + lat(60) + 60, h: 20 + Math.abs(lat(40)) };
  if (r < 0.65) return { x: lat(600), y: lat(600), w: 0, h: 0 };
  if (r < 0.75) return { x: lat(6000), y: lat(300), w: 4000 + lat(3000), h: 30 };
  if (r < 0.8) return { x: lat(600), y: lat(600), w: -40 - Math.abs(lat(100)), h: -40 - Math.abs(lat(80)) };
  if (r < 0.85) return { x: lat(600), y: lat(600), w: 100 + Math.abs(lat(300)), h: 100 + Math.abs(lat(300)) };
  if (r < 0.9) return { x: -1e7, y: lat(600), w: 2e7, h: 1e6 };
  if (r < 0.95) return { x: rand() * 1e-3, y: -rand() * 1e-3, w: rand(), h: rand() };
  return { x: [NaN, Infinity, 3][Math.floor(rand() * 3)]!, y: lat(600), w: [40, -Infinity, NaN][Math.floor(rand() * 3)]!, h: 30 };
}

describe("box grid", () => {
  it("answers every box that collides with an asked box, above a start number, in order, and asks each of them once", () => {
    const rand = seededRandom(7);
    for (let round = 0; round < 30; round++) {
      const boxes = Array.from({ length: 40 + Math.floor(rand() * 200) }, () => (rand() < 0.05 ? null : randomBox(rand)));
      const grow = [0, 10, 24][round % 3]!;
      const grid = new BoxGrid(boxes, grow);
      const check = (): void => {
        for (let q = 0; q < 40; q++) {
          const asked = rand() < 0.8 ? boxes[Math.floor(rand() * boxes.length)] ?? randomBox(rand) : randomBox(rand);
          const from = rand() < 0.5 ? 0 : Math.floor(rand() * boxes.length);
          const near = grid.near(asked, from);
          expect([...near].sort((a, b) => a - b), "ascending, each once").toEqual([...new Set(near)]);
          expect(near.every((i) => i >= from)).toBe(true);
          // `some` asks each number `near` gives from 0 once, and stops at the one that passes.
          const asks: number[] = [];
          expect(grid.some(asked, (i) => (asks.push(i), false))).toBe(false);
          expect([...asks].sort((a, b) => a - b)).toEqual(grid.near(asked, 0));
          const last = asks[asks.length - 1];
          if (last !== undefined) expect(grid.some(asked, (i) => i === last)).toBe(true);
          const found = new Set(near);
          boxes.forEach((b, i) => {
            if (i >= from && b && boxesCollide(asked, b, grow)) expect(found.has(i), `box ${i} ${JSON.stringify(b)} against ${JSON.stringify(asked)}`).toBe(true);
          });
        }
      };
      check();
      // Boxes moved, filed again, or taken out.
      for (let m = 0; m < 30; m++) {
        const i = Math.floor(rand() * boxes.length);
        boxes[i] = rand() < 0.1 ? null : randomBox(rand);
        grid.set(i, boxes[i]);
      }
      check();
    }
  });
});

/** `settle` as it was, looking at every node for each queue pop: the reference. */
function settleByScan(map: MapRecord, view: ViewId, seeds: Iterable<string>, fixedIds: Iterable<string>, env: LayoutEnv, stats: { pops: number; shifts: number }): Set<string> {
  const lineageOf = (id: string): string[] => {
    const out: string[] = [];
    const seen = new Set<string>();
    let cur: string | null | undefined = id;
    while (typeof cur === "string" && map.nodes[cur] && !seen.has(cur)) {
      seen.add(cur);
      out.push(cur);
      cur = map.nodes[cur]!.parent;
    }
    return out;
  };
  const moved = new Set<string>();
  const fixed = new Set<string>();
  for (const id of fixedIds) if (map.nodes[id]) for (const a of lineageOf(id)) fixed.add(a);
  const movable = (id: string): boolean => id !== map.rootId && !fixed.has(id) && !isPinned(map.nodes[id], view);
  const clearance = view === "classic" ? CLS.gap : ORG.gap;
  const scene = buildScene(map, view, { env });
  const ids = scene.order.filter((id) => id !== map.rootId);
  const unitFor = (b: string, a: string): string | null => {
    const stop = new Set(lineageOf(a));
    let best: string | null = null;
    for (const x of lineageOf(b)) {
      if (stop.has(x)) break;
      if (movable(x)) best = x;
    }
    return best;
  };
  const queue: string[] = [];
  const queued = new Set<string>();
  const enqueue = (id: string): void => {
    if (queued.has(id)) return;
    queued.add(id);
    queue.push(id);
  };
  for (const s of seeds) if (s !== map.rootId && scene.info.has(s)) enqueue(s);
  let pops = 0;
  let shifts = 0;
  while (queue.length && pops < SETTLE_MAX_POPS && shifts < SETTLE_MAX_SHIFTS) {
    const a = queue.shift()!;
    queued.delete(a);
    pops++;
    if (!scene.info.has(a)) continue;
    const aLine = new Set(lineageOf(a));
    for (const b of ids) {
      if (shifts >= SETTLE_MAX_SHIFTS) break;
      if (b === a || aLine.has(b)) continue;
      const A = scene.info.get(a);
      const B = scene.info.get(b);
      if (!A || !B || !boxesCollide(A.box, B.box, clearance)) continue;
      if (lineageOf(b).includes(a)) continue;
      const ca = boxCentre(A.box);
      const cb = boxCentre(B.box);
      const down = cb.y > ca.y || (cb.y === ca.y && b > a);
      let mover = unitFor(b, a);
      let delta = 0;
      if (mover) {
        delta = down ? A.box.y + A.box.h + clearance - B.box.y : A.box.y - clearance - (B.box.y + B.box.h);
      } else {
        mover = unitFor(a, b);
        if (!mover) continue;
        delta = down ? B.box.y - clearance - (A.box.y + A.box.h) : B.box.y + B.box.h + clearance - A.box.y;
      }
      if (Math.abs(delta) < 0.01) continue;
      const hint = hintOf(map.nodes[mover], view);
      if (!hint || !Number.isFinite(hint.y)) continue;
      hint.y += delta;
      moved.add(mover);
      shifts++;
      const below = rebuildSubtree(scene, mover, env);
      enqueue(mover);
      // The descendants that now meet a box outside the moved subtree, its ancestors aside.
      const unit = new Set([mover, ...below]);
      for (const d of below) {
        const D = scene.info.get(d)!.box;
        const line = lineageOf(d);
        if (ids.some((o) => !unit.has(o) && !line.includes(o) && boxesCollide(D, scene.info.get(o)!.box, clearance))) enqueue(d);
      }
      enqueue(a);
    }
  }
  stats.pops = pops;
  stats.shifts = shifts;
  return moved;
}

const WORDS = "tea river lantern maple shrine bamboo moss gate noodle ticket".split(" ");

/** A random tree of `count` nodes, laid out, then crowded: hints pulled together, piled, pinned, flung far. */
function crowdedMap(count: number, rand: () => number, view: ViewId): MapRecord {
  const nodes: Record<string, NodeRecord> = { r: makeNodeRecord("r", "Centre", null, 0) };
  for (let n = 1; n < count; n++) {
    const parent = n <= 5 ? "r" : `n${1 + Math.floor(rand() * (n - 1))}`;
    const longText = rand() < 0.03;
    const text = longText
      ? Array.from({ length: 40 + Math.floor(rand() * 80) }, () => WORDS[Math.floor(rand() * WORDS.length)]).join(rand() < 0.5 ? " " : "")
      : WORDS[Math.floor(rand() * WORDS.length)]!;
    const node = makeNodeRecord(`n${n}`, text, parent, n, parent === "r" ? COLORS[n % 16]!.hex : null);
    if (rand() < 0.04) node.folded = true;
    nodes[node.id] = node;
  }
  const map: MapRecord = { id: "m", name: "Crowd", created: 1, modified: 1, rootId: "r", nodes, view };
  ensurePlaced(map, view, { env: testEnv() });
  const squeeze = rand() < 0.5 ? 0.3 + rand() * 0.5 : 1;
  for (const node of Object.values(nodes)) {
    const h = node.viewHints[view];
    if (!h || node.id === "r") continue;
    const r = rand();
    if (r < 0.15) h.y = 0;
    else if (r < 0.2) h.y = -Math.round(rand() * 4000);
    else if (r < 0.22) h.y = 1e6 * (rand() < 0.5 ? -1 : 1);
    else h.y = Math.round(h.y * squeeze + (rand() * 2 - 1) * 40);
    if (rand() < 0.2) h.x = Math.round(h.x * squeeze);
    if (rand() < 0.05) h.pinned = true;
  }
  return map;
}

describe("settle with the grid", () => {
  const VIEWS: ViewId[] = ["classic", "organic"];
  it("moves the same nodes by the same amounts, in the same order, as the search over every node", { timeout: 120_000 }, () => {
    const rand = seededRandom(12);
    let anyMoved = 0;
    let capped = 0;
    for (let round = 0; round < 48; round++) {
      const view = VIEWS[round % 2]!;
      const map = crowdedMap(20 + Math.floor(rand() * 260), rand, view);
      const ids = Object.keys(map.nodes);
      // Seeds as a drop gives them (a dragged subtree, itself fixed), as an unfold or a shape
      // change does (a subtree, nothing fixed), or a random handful with a random fixed node.
      const pick = ids[1 + Math.floor(rand() * (ids.length - 1))]!;
      const kind = round % 3;
      const seeds = kind === 2 ? ids.filter(() => rand() < 0.15) : [pick, ...descendantsOf(pick, map)];
      const fixed = kind === 0 ? seeds : kind === 2 ? [ids[Math.floor(rand() * ids.length)]!] : [];
      const twin = structuredClone(map);
      const want = { pops: 0, shifts: 0 };
      const wantMoved = settleByScan(twin, view, seeds, fixed, testEnv(), want);
      const got = { pops: 0, shifts: 0 };
      const gotMoved = settle(map, view, seeds, { fixed, stats: got }, testEnv());
      expect(got, `round ${round}`).toEqual(want);
      expect([...gotMoved], `round ${round}`).toEqual([...wantMoved]);
      for (const id of ids) expect(map.nodes[id]!.viewHints, `round ${round}, ${id}`).toEqual(twin.nodes[id]!.viewHints);
      if (wantMoved.size) anyMoved++;
      if (want.shifts === SETTLE_MAX_SHIFTS || want.pops === SETTLE_MAX_POPS) capped++;
    }
    // The maps are crowded enough that settling moves nodes, and reaches its bounds, often.
    expect(anyMoved).toBeGreaterThan(24);
    expect(capped).toBeGreaterThan(4);
  });
});
