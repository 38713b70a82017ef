/**
 * Scenes and placement with reuse between builds (the page's memoised layout environment)
 * against the same edits on a twin map laid out from scratch every time (an environment
 * without memo): after every step of random edit sequences both must give the same hints
 * and the same scene, item for item. The twin gets new node records before every step and
 * every scene of it is built from a copy, so no memo keyed by records can answer for it.
 */
import { describe, expect, it } from "vitest";
import type { MapRecord, NodeRecord, ViewId } from "../../page/src/model/types";
import { COLORS, SHAPE_IDS } from "../../page/src/model/vocabulary";
import { hasHint, hintOf, writeHint } from "../../page/src/model/hints";
import { descendantsOf, visibleIds } from "../../page/src/model/tree";
import { buildScene, exitPoint, isUnanchoredPin, itemWithOwnHint, rebuildSubtree, sceneCentres, withSubtreesMoved } from "../../page/src/layout/scene";
import { ORG } from "../../page/src/layout/constants";
import { dragItem, dragRoots, moveDragItem, type DragLayout } from "../../page/src/editing/drag";
import type { SceneLike } from "../../page/src/editing/geometry";
import { SETTLE_MAX_POPS, SETTLE_MAX_SHIFTS, ensurePlaced, placeInScene, settle, type PlacementRequest } from "../../page/src/layout/placement";
import { createLayoutEnv } from "../../page/src/layout/metrics";
import { createTextGeometry } from "../../page/src/layout/text";
import type { LayoutEnv, Scene, SceneItem } from "../../page/src/layout/scene-types";
import { fixedMeasurer } from "./measure-fixture";
import { makeNodeRecord } from "./map-fixture";
import { seededRandom } from "./helpers/seeded-random";
import { tweenAnchorsAt, tweenItems } from "../../page/src/paint/tween-items";
import { noteMemberWrite, noteNodeRemoved, noteNodeWrite } from "../../page/src/model/node-writes";


const WORDS = "tea river lantern maple shrine bamboo moss gate noodle ticket passport journal".split(" ");

/** A root, 6 main branches, then 2 to 4 children per node breadth first. */
function generated(count: number, rand: () => number, view: ViewId): MapRecord {
  const nodes: Record<string, NodeRecord> = {};
  const text = () => Array.from({ length: 1 + Math.floor(rand() * 3) }, () => WORDS[Math.floor(rand() * WORDS.length)]).join(" ");
  nodes.r = makeNodeRecord("r", "Centre", null, 0);
  const queue = ["r"];
  let n = 0;
  while (n < count - 1) {
    const parent = queue.shift()!;
    const fan = parent === "r" ? 6 : 2 + Math.floor(rand() * 3);
    for (let i = 0; i < fan && n < count - 1; i++) {
      const id = `n${++n}`;
      nodes[id] = makeNodeRecord(id, text(), parent, i, parent === "r" ? COLORS[i]!.hex : null);
      queue.push(id);
    }
  }
  return { id: "m", name: "Gen", created: 1, modified: 1, rootId: "r", nodes, view };
}

/** A generated map of `count` nodes laid out in `view`, with a layout environment without memo. */
function placedMap(count: number, rand: () => number, view: ViewId): { map: MapRecord; env: LayoutEnv } {
  const map = generated(count, rand, view);
  const env = { text: createTextGeometry(fixedMeasurer()), crisp: false };
  ensurePlaced(map, view, { env });
  return { map, env };
}

const pickWord = (rand: () => number) => WORDS[Math.floor(rand() * WORDS.length)]!;

/** Everything an item holds, its parent named by id. */
function itemValues(it: SceneItem): unknown {
  const { parent, ...rest } = it;
  return { ...rest, parent: parent?.id ?? null };
}

const byKey = (a: [string, unknown], b: [string, unknown]) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0);

function sceneValues(scene: Scene): unknown {
  return { order: scene.order, levels: scene.levels, items: scene.order.map((id) => itemValues(scene.info.get(id)!)), vis: [...scene.idx.vis].sort(), depth: [...scene.idx.depth].sort(byKey), color: [...scene.idx.color].sort(byKey), kids: [...scene.idx.kids].sort(byKey).map(([p, list]) => [p, list.map((k) => k.id)]) };
}

/** What a child reads of its parent's item: its geometry, and below the root its number of children. */
function givesChildren(it: SceneItem): unknown {
  return { id: it.id, m: it.m, side: it.side, A: it.A, C: it.C, T: it.T, e: it.e, rEnd: it.rEnd, box: it.box, kids: it.parent ? it.kids : null, below: !!it.parent };
}

/**
 * Every item's parent link names its parent and reads to it as the parent's item of this
 * very scene does (an item kept under a rebuilt parent may link to the parent's earlier item).
 */
function linksHold(scene: Scene): boolean {
  for (const id of scene.order) {
    const it = scene.info.get(id)!;
    const parentId = scene.map.nodes[id]!.parent;
    if (id === scene.map.rootId) {
      if (it.parent !== undefined) return false;
      continue;
    }
    const own = scene.info.get(parentId as string);
    if (!it.parent || !own || it.parent.id !== parentId) return false;
    if (it.parent !== own && JSON.stringify(givesChildren(it.parent)) !== JSON.stringify(givesChildren(own))) return false;
  }
  return true;
}

const clone = <T,>(x: T): T => JSON.parse(JSON.stringify(x)) as T;

const hintsOf = (map: MapRecord) => JSON.stringify(Object.values(map.nodes).map((n) => [n.id, n.viewHints]));

interface Twin {
  map: MapRecord;
  env: () => LayoutEnv;
  requests: Map<string, PlacementRequest>;
}

/** Runs an edit sequence on both twins and checks they agree after every step. */
function runSequence(seed: number, view: ViewId, steps: number): void {
  const rand = seededRandom(seed);
  const pick = <T,>(xs: T[]): T => xs[Math.floor(rand() * xs.length)]!;
  const base = generated(90, rand, view);
  const text = createTextGeometry(fixedMeasurer());
  const memoEnv = createLayoutEnv(text, false);
  let crisp = false;
  const reused: Twin = { map: JSON.parse(JSON.stringify(base)), env: () => ({ ...memoEnv, crisp }), requests: new Map() };
  const fresh: Twin = { map: JSON.parse(JSON.stringify(base)), env: () => ({ text, crisp }), requests: new Map() };
  const twins = [reused, fresh];
  // The reused twin places as a repaint does: the scene placement settled in is the one drawn,
  // so it must be what a build from scratch gives.
  const place = (t: Twin) => {
    if (t !== reused) return void ensurePlaced(t.map, t.map.view, { env: t.env(), requests: t.requests });
    const { scene } = placeInScene(t.map, t.map.view, { env: t.env(), requests: t.requests });
    if (!scene) return;
    expect(linksHold(scene)).toBe(true);
    expect(sceneValues(scene), "the scene placement settled in").toEqual(sceneValues(buildScene(clone(t.map), t.map.view, { env: { text, crisp } })));
  };
  for (const t of twins) place(t);
  let added = 0;
  let builtAgain = 0;
  for (let step = 0; step < steps; step++) {
    const map = reused.map;
    const shown = [...visibleIds(map)];
    const nonRoot = shown.filter((id) => id !== map.rootId);
    const kind = Math.floor(rand() * 13);
    // Every random choice is made once, from the reused twin, then applied to both.
    const target = pick(nonRoot.length ? nonRoot : [map.rootId]);
    const r1 = rand() * 300 - 150;
    const r2 = rand() * 300 - 150;
    const word = pick(WORDS);
    const shape = pick([...SHAPE_IDS, null]);
    const seedIds = shown.filter(() => rand() < 0.1);
    const newId = `x${++added}`;
    const before = rand() < 0.5;
    // The twin laid out from scratch gets new records every step, so no memo can answer for it.
    fresh.map.nodes = clone(fresh.map.nodes);
    for (const t of twins) {
      const m = t.map;
      const node = m.nodes[target];
      const view = m.view;
      if (!node) continue;
      switch (kind) {
        case 0: {
          // Add a child.
          const n = Object.values(m.nodes).filter((x) => x.parent === target).length;
          m.nodes[newId] = makeNodeRecord(newId, "New idea", target, n, target === m.rootId ? COLORS[n % 16]!.hex : null);
          noteMemberWrite(newId);
          if (node.folded) (node.folded = false), noteNodeWrite(target);
          place(t);
          break;
        }
        case 1: {
          // Add a sibling beside the target, renumbering the siblings.
          if (target === m.rootId) break;
          const sibs = Object.values(m.nodes)
            .filter((x) => x.parent === node.parent)
            .sort((a, b) => a.order - b.order);
          const fresh = makeNodeRecord(newId, "New idea", node.parent, 0, node.parent === m.rootId ? node.color : null);
          sibs.splice(sibs.indexOf(node) + (before ? 0 : 1), 0, fresh);
          sibs.forEach((s, i) => ((s.order = i), noteNodeWrite(s.id)));
          m.nodes[newId] = fresh;
          noteMemberWrite(newId);
          t.requests.set(newId, { near: target });
          place(t);
          break;
        }
        case 2:
          if (target !== m.rootId) for (const d of [target, ...descendantsOf(target, m)]) delete m.nodes[d], noteNodeRemoved(d);
          break;
        case 3: {
          // Fold or unfold; an unfold places and settles what opened.
          if (!Object.values(m.nodes).some((x) => x.parent === target)) break;
          node.folded = !node.folded;
          noteNodeWrite(target);
          if (!node.folded) {
            place(t);
            const vis = visibleIds(m);
            const opened = descendantsOf(target, m).filter((d) => vis.has(d));
            if (opened.length) settle(m, view, opened, {}, t.env());
          }
          break;
        }
        case 4:
          // A drag step: a pinned hint held by its offset from the parent.
          writeHint(node, view, { x: r1, y: r2, side: r1 < 0 ? -1 : 1, pinned: true, rel: { x: r1, y: r2 } });
          break;
        case 5:
          writeHint(node, view, { bend: r1 });
          break;
        case 6:
          node.text = word + " " + node.text;
          noteNodeWrite(target);
          break;
        case 7: {
          node.shape = shape;
          noteNodeWrite(target);
          const seeds = [target, ...descendantsOf(target, m)].filter((id) => id !== m.rootId);
          settle(m, view, seeds, {}, t.env());
          break;
        }
        case 8:
          node.color = COLORS[Math.floor(Math.abs(r1)) % 16]!.hex;
          noteNodeWrite(target);
          break;
        case 9:
          settle(m, view, seedIds, { fixed: [target] }, t.env());
          break;
        case 10:
          // A hint lost: the node is placed again beside its siblings.
          delete node.viewHints[view];
          noteNodeWrite(target);
          place(t);
          break;
        case 11:
          writeHint(node, view, { y: r2 });
          break;
        case 12:
          if (t === reused) crisp = !crisp;
          place(t);
          break;
      }
    }
    expect(hintsOf(reused.map), `hints after step ${step} (kind ${kind})`).toBe(hintsOf(fresh.map));
    // A repaint, a placement scene skipping nodes and a tween frame with some anchors forced.
    // The repaint and the first build of the next step read an index made from the one the
    // build before them read (as a repaint after an edit does), the tween frame one that skips.
    const anchors = new Map(seedIds.map((id) => [id, { x: r1, y: r2 }]));
    const skip = new Set(seedIds.slice(0, 2));
    for (const opts of [{}, { skip }, { anchors }]) {
      const a = buildScene(reused.map, reused.map.view, { ...opts, env: reused.env() });
      const b = buildScene(clone(fresh.map), fresh.map.view, { ...opts, env: fresh.env() });
      expect(linksHold(a)).toBe(true);
      expect(sceneValues(a), `scene after step ${step} (kind ${kind})`).toEqual(sceneValues(b));
    }
    // Two repaints in a row, now and then with a change between them that leaves the tree
    // index as it was (a node's own text, shape or hint): the second gives the first one's
    // very scene only when nothing changed.
    const quiet = Math.floor(rand() * 7);
    const first = buildScene(reused.map, reused.map.view, { env: reused.env() });
    for (const t of twins) {
      const node = t.map.nodes[target];
      const view = t.map.view;
      if (!node) continue;
      if (quiet === 0) (node.text = word), noteNodeWrite(target);
      else if (quiet === 1) (node.shape = shape), noteNodeWrite(target);
      else if (quiet === 2) writeHint(node, view, { x: r2 });
      else if (quiet === 3) writeHint(node, view, { bend: r1 });
      // A pin without its offset, which placement anchors.
      else if (quiet === 4) writeHint(node, view, { pinned: true });
    }
    const second = buildScene(reused.map, reused.map.view, { env: reused.env() });
    expect(sceneValues(second), `scene built again after step ${step} (change ${quiet})`).toEqual(sceneValues(buildScene(clone(fresh.map), fresh.map.view, { env: fresh.env() })));
    expect(linksHold(second)).toBe(true);
    // Nodes without a place and pins without their offset are placement's to mend first.
    const placed = first.order.every((id) => id === first.map.rootId || (hasHint(first.map.nodes[id], first.view) && !isUnanchoredPin(first.map.nodes[id]!, first.view)));
    if (quiet >= 5 && placed) expect(second, `scene built again after step ${step}`).toBe(first);
    if (second === first) builtAgain++;
  }
  // The repaints of an unchanged map gave the scene they had often enough to mean something.
  expect(builtAgain).toBeGreaterThan(steps / 8);
}

describe("layout with reuse between builds equals layout from scratch", () => {
  for (const view of ["organic", "classic"] as ViewId[]) {
    it(`random edit sequences give the same hints and scenes (${view})`, () => {
      for (const seed of [1, 2, 3]) runSequence(seed * 7919 + (view === "organic" ? 0 : 1), view, 50);
    });
  }

  it("a node's item after a change of its own hint is the item of a fresh build", () => {
    const rand = seededRandom(99);
    for (const view of ["organic", "classic"] as ViewId[]) {
      const { map, env } = placedMap(60, rand, view);
      for (let i = 0; i < 40; i++) {
        const ids = Object.keys(map.nodes).filter((id) => id !== "r");
        const id = ids[Math.floor(rand() * ids.length)]!;
        const scene = buildScene(map, view, { env });
        const pinned = rand() < 0.3;
        const hint = { x: rand() * 200 - 100, y: rand() * 200 - 100, side: (rand() < 0.5 ? -1 : 1) as -1 | 1 };
        writeHint(map.nodes[id]!, view, pinned ? { ...hint, pinned: true, rel: { x: rand() * 90, y: rand() * 90 } } : hint);
        const fresh = buildScene(clone(map), view, { env });
        expect(itemValues(itemWithOwnHint(scene, id, env)!)).toEqual(itemValues(fresh.info.get(id)!));
      }
    }
  });

  it("a build after an edit reads again what the journal names, and fails on a record written without a note", () => {
    const rand = seededRandom(47);
    for (const view of ["organic", "classic"] as ViewId[]) {
      const { map } = placedMap(60, rand, view);
      const env = createLayoutEnv(createTextGeometry(fixedMeasurer()), false);
      const writes: Array<[string, (node: NodeRecord) => void]> = [
        ["text", (node) => (node.text += " more")],
        ["hint", (node) => (hintOf(node, view)!.y += 40)],
        ["pin", (node) => (hintOf(node, view)!.pinned = true)],
      ];
      for (const [what, write] of writes) {
        buildScene(map, view, { env });
        // A noted edit elsewhere, so the build cannot give the last scene again.
        map.nodes.n2!.text += " noted";
        noteNodeWrite("n2");
        write(map.nodes.n9!);
        expect(() => buildScene(map, view, { env }), `${what} (${view})`).toThrow('The node "n9" was changed without a note');
        noteNodeWrite("n9");
        expect(sceneValues(buildScene(map, view, { env }))).toEqual(sceneValues(buildScene(clone(map), view, { env: { text: env.text, crisp: false } })));
      }
    }
  });

  it("a map drawn in turn with memoised environments that measure apart gets each one's metrics", () => {
    // Each environment keeps its own metrics; items kept between builds must not carry
    // metrics from the other one, nor from before a record changed in place.
    const envs: Array<[string, () => LayoutEnv]> = [
      ["narrow", () => createLayoutEnv(createTextGeometry(fixedMeasurer(0.5)), false)],
      ["wide", () => createLayoutEnv(createTextGeometry(fixedMeasurer(0.8)), false)],
      ["crisp", () => createLayoutEnv(createTextGeometry(fixedMeasurer(0.5)), true)],
    ];
    const rand = seededRandom(31);
    for (const view of ["organic", "classic"] as ViewId[]) {
      const { map } = placedMap(50, rand, view);
      const made = envs.map(([name, make]) => [name, make()] as const);
      for (let round = 0; round < 3; round++) {
        for (const [name, env] of made) {
          // Built twice in a row, the second time after a text changed in place from round 2 on.
          for (const again of [false, true]) {
            if (again && round === 2) (map.nodes.n4!.text += " more"), noteNodeWrite("n4");
            const fresh = buildScene(clone(map), view, { env: { text: env.text, crisp: env.crisp } });
            expect(sceneValues(buildScene(map, view, { env })), `${name}, round ${round} (${view})`).toEqual(sceneValues(fresh));
          }
        }
      }
    }
  });

  it("a scene brought up to date below a node whose hint changed is the scene of a fresh build", () => {
    const rand = seededRandom(7);
    for (const view of ["organic", "classic"] as ViewId[]) {
      const { map, env } = placedMap(70, rand, view);
      map.nodes.n3!.folded = true;
      noteNodeWrite("n3");
      // One scene kept up to date over many changes, as `settle` keeps its own.
      const scene = buildScene(map, view, { env });
      for (let i = 0; i < 40; i++) {
        const ids = scene.order.filter((id) => id !== "r");
        const id = ids[Math.floor(rand() * ids.length)]!;
        const hint = hintOf(map.nodes[id]!, view)!;
        if (rand() < 0.2) writeHint(map.nodes[id]!, view, { pinned: true, rel: { x: rand() * 90, y: rand() * 90 } });
        else if (rand() < 0.2) writeHint(map.nodes[id]!, view, { side: hint.side === -1 ? 1 : -1 });
        else hint.y += rand() * 200 - 100;
        const below = rebuildSubtree(scene, id, env);
        const fresh = buildScene(clone(map), view, { env });
        expect(linksHold(scene)).toBe(true);
        expect(sceneValues(scene), `change ${i} (${view})`).toEqual(sceneValues(fresh));
        expect(below).toEqual(fresh.order.filter((d) => d !== id && descendantsOf(id, map).includes(d)));
      }
    }
  });

  it("placing in the scene drawn at once places as ensurePlaced does, whatever the newcomers", () => {
    // Newcomers by parent: `new:<k>` is the k-th newcomer of this case. Two newcomers under
    // one parent, or one under another, are more than one branch to place (or a branch whose
    // own children wait), where the scene of the map as it stood must not be reused for the second.
    // `pins`: nodes whose hints are pinned without the offset that holds them (as older files
    // have them); `foldLastPin`: the last pin's parent is folded first, so that pin is not drawn.
    const cases: Array<{ name: string; parents: string[]; pins?: string[]; foldLastPin?: boolean }> = [
      { name: "nothing new", parents: [] },
      { name: "pins without offsets", parents: [], pins: ["n3", "n17", "n40"], foldLastPin: true },
      { name: "pins without offsets and a newcomer", parents: ["n3"], pins: ["n3", "n9"] },
      { name: "a main branch", parents: ["r"] },
      { name: "a leaf deep down", parents: ["n20"] },
      { name: "two siblings", parents: ["n2", "n2"] },
      { name: "two branches apart", parents: ["n2", "n5"] },
      { name: "a newcomer with its own new child", parents: ["n4", "new:0"] },
      { name: "two main branches", parents: ["r", "r"] },
    ];
    const rand = seededRandom(57);
    for (const view of ["organic", "classic"] as ViewId[]) {
      const { map: base } = placedMap(60, rand, view);
      const text = createTextGeometry(fixedMeasurer());
      for (const c of cases) {
        const map = clone(base);
        if (c.foldLastPin) map.nodes[map.nodes[c.pins!.at(-1)!]!.parent!]!.folded = true;
        for (const id of c.pins ?? []) {
          const hint = hintOf(map.nodes[id]!, view)!;
          hint.pinned = true;
          delete hint.rel;
        }
        const ids: string[] = [];
        for (const [k, parent] of c.parents.entries()) {
          const id = `q${k}`;
          const p = parent.startsWith("new:") ? ids[Number(parent.slice(4))]! : parent;
          map.nodes[id] = makeNodeRecord(id, pickWord(rand), p, Object.values(map.nodes).filter((n) => n.parent === p).length);
          noteMemberWrite(id);
          ids.push(id);
        }
        const reference = clone(map);
        const env = createLayoutEnv(text, false);
        // The memo of an earlier build, as a repaint has one.
        buildScene(map, view, { env });
        const { placed, scene } = placeInScene(map, view, { env });
        const placedThere = ensurePlaced(reference, view, { env: { text, crisp: false } });
        expect(placed, c.name).toEqual(placedThere);
        expect(hintsOf(map), `${c.name} (${view})`).toBe(hintsOf(reference));
        expect(scene, c.name).not.toBeNull();
        expect(linksHold(scene!)).toBe(true);
        expect(sceneValues(scene!), `${c.name} (${view})`).toEqual(sceneValues(buildScene(clone(map), view, { env: { text, crisp: false } })));
      }
    }
  });

  it("placing a map whose main branches have no place places as ensurePlaced does", () => {
    // No place at all (the whole map is laid out), and places deep down only.
    const rand = seededRandom(91);
    for (const view of ["organic", "classic"] as ViewId[]) {
      const { map: base } = placedMap(60, rand, view);
      for (const keepDeep of [false, true]) {
        const map = clone(base);
        for (const node of Object.values(map.nodes)) {
          const deep = node.parent !== map.rootId && map.nodes[node.parent ?? ""]?.parent !== map.rootId;
          if (!(keepDeep && deep) && node.viewHints) delete node.viewHints[view];
        }
        const reference = clone(map);
        const text = createTextGeometry(fixedMeasurer());
        const { placed, scene } = placeInScene(map, view, { env: createLayoutEnv(text, false) });
        expect(placed).toEqual(ensurePlaced(reference, view, { env: { text, crisp: false } }));
        expect(placed.length).toBeGreaterThan(0);
        expect(hintsOf(map), `${view}, deep places kept: ${keepDeep}`).toBe(hintsOf(reference));
        if (scene) expect(sceneValues(scene)).toEqual(sceneValues(buildScene(clone(map), view, { env: { text, crisp: false } })));
      }
    }
  });

  it("after placing a new node, a second settle in a scene of its own finds nothing to move", () => {
    const rand = seededRandom(31);
    for (const view of ["organic", "classic"] as ViewId[]) {
      const { map, env } = placedMap(60, rand, view);
      let shifted = 0;
      for (let i = 0; i < 40; i++) {
        const shown = [...visibleIds(map)];
        const parent = shown[Math.floor(rand() * shown.length)]!;
        const order = Object.values(map.nodes).filter((n) => n.parent === parent).length;
        const id = `p${i}`;
        map.nodes[id] = makeNodeRecord(id, pickWord(rand) + " " + pickWord(rand), parent, rand() < 0.5 ? order : -1);
        noteMemberWrite(id);
        const before = hintsOf(map);
        const placed = ensurePlaced(map, view, { env });
        expect(placed).toContain(id);
        if (hintsOf(map) !== before) shifted++;
        const stats = { pops: 0, shifts: 0 };
        const again = settle(map, view, [id], { stats }, env);
        if (stats.shifts < SETTLE_MAX_SHIFTS && stats.pops < SETTLE_MAX_POPS) expect([...again], `add ${i} (${view})`).toEqual([]);
      }
      expect(shifted).toBeGreaterThan(0);
    }
  });

  it("settling at a drop in the scene the drag's steps built, then drawn, does what settling in a fresh build does", () => {
    const rand = seededRandom(5150);
    const layout: DragLayout = {
      buildScene: (m, v) => buildScene(m, v, { env: memoEnv }) as unknown as SceneLike,
      exitPoint: (it, side, v) => exitPoint(it as never, side, v),
      organicPadL: ORG.padL,
      organicGap: ORG.gap,
    };
    const text = createTextGeometry(fixedMeasurer());
    const memoEnv = createLayoutEnv(text, false);
    let moves = 0;
    for (let round = 0; round < 16; round++) {
      const view: ViewId = round % 2 ? "organic" : "classic";
      const map = generated(40 + Math.floor(rand() * 120), rand, view);
      ensurePlaced(map, view, { env: memoEnv });
      const ids = Object.keys(map.nodes).filter((id) => id !== map.rootId);
      const roots = dragRoots(map, ids.filter(() => rand() < 0.04).concat(ids[Math.floor(rand() * ids.length)]!));
      // The drag's steps, each in the scene the step before drew, as the pointer does.
      let painted = buildScene(map, view, { env: memoEnv });
      const items = roots.map((id) => dragItem(painted as unknown as SceneLike, id, layout)!);
      for (let step = 1; step <= 3; step++) {
        const [dx, dy] = [(rand() - 0.5) * 400 * step, (rand() - 0.5) * 300 * step];
        for (const item of items) moveDragItem(map, view, item, dx, dy, painted as unknown as SceneLike, layout);
        painted = withSubtreesMoved(painted, roots).scene;
      }
      const vis = visibleIds(map);
      const seeds = [...new Set(roots.flatMap((id) => [id, ...descendantsOf(id, map).filter((d) => vis.has(d))]))];
      const twin = clone(map);
      const want = { pops: 0, shifts: 0 };
      const wantMoved = settle(twin, view, seeds, { fixed: seeds, stats: want }, { text, crisp: false });
      const got = { pops: 0, shifts: 0 };
      const scene = { ...painted, info: new Map(painted.info) };
      const gotMoved = settle(map, view, seeds, { fixed: seeds, scene, stats: got }, memoEnv);
      expect(got, `round ${round}`).toEqual(want);
      expect([...gotMoved], `round ${round}`).toEqual([...wantMoved]);
      expect(hintsOf(map), `round ${round}`).toEqual(hintsOf(twin));
      // The scene settled in is what the drop paints.
      expect(linksHold(scene)).toBe(true);
      expect(sceneValues(scene), `round ${round}`).toEqual(sceneValues(buildScene(clone(twin), view, { env: { text, crisp: false } })));
      if (wantMoved.size) moves++;
    }
    // The drops landed on neighbours often enough to move some.
    expect(moves).toBeGreaterThan(4);
  });

  it("a tween frame forcing only what moves is the frame that forces every anchor", () => {
    const rand = seededRandom(4242);
    for (const view of ["organic", "classic"] as ViewId[]) {
      const { map, env } = placedMap(80, rand, view);
      // The page's environment, with a memo: a build after an edit then reads only what changed.
      const memoEnv = createLayoutEnv(env.text, false);
      let movers = 0;
      let forcedItems = 0;
      let shown = 0;
      for (let i = 0; i < 30; i++) {
        const before = buildScene(map, view, { env: memoEnv });
        const ids = before.order.filter((id) => id !== "r");
        // One to three shown nodes move (with their subtrees); some steps fold a node too.
        for (let k = 0; k < 1 + Math.floor(rand() * 3); k++) {
          const id = ids[Math.floor(rand() * ids.length)]!;
          writeHint(map.nodes[id]!, view, { y: rand() * 300 - 150 });
        }
        // A parent moves while its children keep their places (in Classic they then stay put).
        const parent = ids.find((id) => rand() < 0.2 && before.idx.kids.get(id)?.length);
        if (parent) {
          const dy = rand() * 200 - 100;
          writeHint(map.nodes[parent]!, view, { y: (hintOf(map.nodes[parent]!, view)?.y ?? 0) + dy });
          for (const k of before.idx.kids.get(parent)!) writeHint(map.nodes[k.id]!, view, { y: (hintOf(map.nodes[k.id]!, view)?.y ?? 0) - dy });
        }
        if (rand() < 0.2) {
          const id = ids[Math.floor(rand() * ids.length)]!;
          map.nodes[id]!.folded = true;
          noteNodeWrite(id);
        }
        const after = buildScene(map, view, { env: memoEnv });
        const { items, moving } = tweenItems(after, sceneCentres(before));
        // Looked up among the items apart from the old scene's, as among every item.
        expect({ items, moving }, `step ${i} (${view})`).toEqual(tweenItems(after, new Map(sceneCentres(before))));
        // A change that moves nothing (a colour): nothing glides.
        const recoloured = ids[Math.floor(rand() * ids.length)]!;
        map.nodes[recoloured]!.color = COLORS[i % 16]!.hex;
        noteNodeWrite(recoloured);
        const still = buildScene(map, view, { env: memoEnv });
        expect(tweenItems(still, sceneCentres(after)), `step ${i} (${view}), recoloured`).toEqual(tweenItems(still, new Map(sceneCentres(after))));
        movers += moving;
        forcedItems += items.length;
        shown += after.order.length;
        for (const t of [0, 0.37, 0.8]) {
          const forced = tweenAnchorsAt(items, t);
          const every = new Map(after.order.map((id) => [id, forced.get(id) ?? after.info.get(id)!.A]));
          const frame = buildScene(map, view, { env, anchors: forced });
          const full = buildScene(clone(map), view, { env, anchors: every });
          expect(linksHold(frame)).toBe(true);
          expect(sceneValues(frame), `step ${i} at ${t} (${view})`).toEqual(sceneValues(full));
        }
      }
      // The steps did move nodes, and far from every item had to be forced.
      expect(movers).toBeGreaterThan(30);
      expect(forcedItems).toBeLessThan(shown / 2);
    }
  });
});
