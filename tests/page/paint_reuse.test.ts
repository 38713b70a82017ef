/**
 * A paint that reuses what the previous paint made (the page paints every
 * change this way) against a paint of the same scene from scratch: through
 * random edit sequences, with the scenes built by the memoised layout the
 * page uses (so unchanged items are shared, also under a rebuilt parent that
 * reads the same to them), both layers must come out the same, group
 * by group, in the same order. Drag steps lay out only the moved subtree and
 * tell the paint so; their scenes must be what a fresh layout gives.
 */
import { describe, expect, it } from "vitest";
import type { MapRecord, NodeRecord, ViewId } from "../../page/src/model/types";
import { COLORS } from "../../page/src/model/vocabulary";
import { writeHint } from "../../page/src/model/hints";
import { buildScene, withSubtreesMoved } from "../../page/src/layout/scene";
import { ensurePlaced, placeInScene } from "../../page/src/layout/placement";
import { createLayoutEnv } from "../../page/src/layout/metrics";
import { createTextGeometry } from "../../page/src/layout/text";
import type { Box, Scene } from "../../page/src/layout/scene-types";
import { createPaintMemo, drawingEdges, itemReach, layerMarkup, reachSurelyMisses, sceneMarkup, type LayerGroups, type PaintedGroup, type PaintInput } from "../../page/src/paint/paint";
import { forkOffsets } from "../../page/src/layout/organic-path";
import { themeColours } from "../../page/src/theme/colour";
import { fixedMeasurer } from "./measure-fixture";
import { makeNodeRecord } from "./map-fixture";
import { seededRandom } from "./helpers/seeded-random";
import { noteMemberWrite, noteNodeRemoved, noteNodeWrite } from "../../page/src/model/node-writes";

const WORDS = "tea river lantern maple shrine bamboo moss gate noodle ticket".split(" ");

function generated(count: number, rand: () => number, view: ViewId): MapRecord {
  const nodes: Record<string, NodeRecord> = { r: makeNodeRecord("r", "Centre", null, 0) };
  const queue = ["r"];
  for (let n = 1; n < count; ) {
    const parent = queue.shift()!;
    for (let i = 0; i < (parent === "r" ? 6 : 3) && n < count; i++, n++) {
      const id = `n${n}`;
      nodes[id] = makeNodeRecord(id, WORDS[Math.floor(rand() * WORDS.length)]!, parent, i, parent === "r" ? COLORS[i]!.hex : null);
      queue.push(id);
    }
  }
  return { id: "m", name: "Gen", created: 1, modified: 1, rootId: "r", nodes, view };
}

const layersOf = (layers: LayerGroups) => ({ branches: layerMarkup(layers.branches), nodes: layerMarkup(layers.nodes), order: layers.branchOrder.join(" ") });

/** Both layers as markup, and the branch order. */
function painted(scene: Scene, input: PaintInput, memo?: ReturnType<typeof createPaintMemo>, reuse = true) {
  return layersOf(sceneMarkup(scene, input, memo, reuse));
}

/** Every item's values, its parent named by id, in the scene's order. */
function itemsOf(scene: Scene): unknown[] {
  return scene.order.map((id) => {
    const { parent, ...rest } = scene.info.get(id)!;
    return { ...rest, parent: parent?.id ?? null };
  });
}

/** A paint of the whole drawing with the root selected and nothing else going on. */
function plainInput(theme: PaintInput["theme"], text: PaintInput["text"]): PaintInput {
  return {
    theme,
    text,
    selected: "r",
    selectedIds: new Set(["r"]),
    editingId: null,
    findHighlightId: null,
    reveal: false,
    revealOnce: new Set(),
    hot: null,
    near: null,
    seen: null,
    keep: null,
  };
}

describe("a paint reusing the previous one", () => {
  it.each(["classic", "organic"] as const)("gives what a paint from scratch gives through random edits (%s)", (view) => {
    const rand = seededRandom(view === "classic" ? 5 : 6);
    const env = createLayoutEnv(createTextGeometry(fixedMeasurer()), false);
    const map = generated(90, rand, view);
    ensurePlaced(map, view, { env });
    const light = themeColours(false, true, "#f5f5f7");
    const dark = themeColours(true, false, "#1c1c1e");
    const input = plainInput(light, env.text);
    const memo = createPaintMemo();
    const ids = () => Object.keys(map.nodes);
    const anyId = () => ids()[Math.floor(rand() * ids().length)]!;
    const someBox = (): Box => ({ x: -600 + rand() * 900, y: -500 + rand() * 800, w: 200 + rand() * 500, h: 150 + rand() * 400 });
    let next = 1000;
    let reused = 0;
    // Set when the next repaint places the newcomers in the scene it draws, as the page does
    // (the scene placement settled in is changed in place below the newcomer).
    let placeInDrawn = false;
    const place = () => {
      if (rand() < 0.5) placeInDrawn = true;
      else ensurePlaced(map, view, { env });
    };
    const edits: Record<string, () => void> = {
      add() {
        const parent = anyId();
        const id = `n${next++}`;
        map.nodes[parent]!.folded = false;
        noteNodeWrite(parent);
        map.nodes[id] = makeNodeRecord(id, "New idea", parent, 99);
        noteMemberWrite(id);
        place();
      },
      addMain() {
        // A main branch: the other main branches keep their items but not their places among siblings.
        const id = `n${next++}`;
        map.nodes[id] = makeNodeRecord(id, "New idea", "r", rand() < 0.5 ? -1 : 99);
        noteMemberWrite(id);
        place();
      },
      remove() {
        const id = anyId();
        if (id === "r") return;
        const gone = new Set([id]);
        for (let grew = true; grew; ) {
          grew = false;
          for (const n of Object.values(map.nodes)) if (n.parent && gone.has(n.parent) && !gone.has(n.id)) (gone.add(n.id), (grew = true));
        }
        for (const g of gone) delete map.nodes[g], noteNodeRemoved(g);
      },
      rename() {
        const id = anyId();
        map.nodes[id]!.text = WORDS[Math.floor(rand() * WORDS.length)]! + " " + WORDS[Math.floor(rand() * WORDS.length)]!;
        noteNodeWrite(id);
      },
      fold() {
        const n = map.nodes[anyId()]!;
        n.folded = !n.folded;
        noteNodeWrite(n.id);
        ensurePlaced(map, view, { env });
      },
      move() {
        const id = anyId();
        if (id !== "r") writeHint(map.nodes[id]!, view, { x: 20 + rand() * 80, y: -60 + rand() * 120, side: rand() < 0.5 ? -1 : 1, pinned: true });
      },
      colour() {
        const id = anyId();
        map.nodes[id]!.color = COLORS[Math.floor(rand() * COLORS.length)]!.hex;
        noteNodeWrite(id);
      },
      select() {
        const id = anyId();
        input.selected = id;
        input.selectedIds = rand() < 0.5 ? new Set([id]) : new Set([id, anyId()]);
      },
      selectAlone() {
        // The primary outside the highlighted set.
        input.selected = anyId();
        input.selectedIds = new Set(rand() < 0.5 ? [] : [anyId()]);
      },
      hidden() {
        // Below a folded node (as an undo may change it): only its badge's count shows it.
        const folded = Object.values(map.nodes).filter((n) => n.folded);
        const top = folded[Math.floor(rand() * folded.length)];
        if (!top) return;
        const below = Object.values(map.nodes).filter((n) => n.parent === top.id);
        const kid = below[Math.floor(rand() * below.length)];
        if (kid && rand() < 0.5) {
          const gone = Object.values(map.nodes).filter((n) => n.parent === kid.id);
          for (const g of gone.length ? gone : [kid]) delete map.nodes[g.id], noteNodeRemoved(g.id);
        } else {
          const id = `n${next++}`;
          map.nodes[id] = makeNodeRecord(id, "Hidden", kid ? kid.id : top.id, 0);
          noteMemberWrite(id);
        }
      },
      edit() {
        input.editingId = rand() < 0.5 ? anyId() : null;
      },
      hover() {
        input.hot = rand() < 0.3 ? null : new Set([anyId(), anyId(), anyId()]);
      },
      window() {
        input.near = rand() < 0.2 ? null : someBox();
        input.seen = input.near;
      },
      keep() {
        input.keep = new Set([anyId(), anyId()]);
      },
      reveal() {
        input.revealOnce = new Set([anyId()]);
      },
      theme() {
        input.theme = input.theme === light ? dark : light;
      },
      find() {
        input.findHighlightId = rand() < 0.5 ? anyId() : null;
      },
    };
    const names = [...Object.keys(edits), "drag"];
    let scene = buildScene(map, view, { env });
    painted(scene, input, memo);
    let dragged = 0;
    let standing = 0;
    for (let step = 0; step < 200; step++) {
      const name = names[Math.floor(rand() * names.length)]!;
      if (name === "drag") {
        // A drag: steps that move one subtree, each painted knowing only that subtree changed.
        const id = anyId();
        for (let k = 0; k < 3; k++) {
          writeHint(map.nodes[id]!, view, { x: 20 + rand() * 80, y: -90 + rand() * 180, side: rand() < 0.5 ? -1 : 1, pinned: true });
          const moved = withSubtreesMoved(scene, [id]);
          scene = moved.scene;
          // Laid out afresh from a copy, whose layout memo is its own: the map's memo is left as the drag made it.
          expect(itemsOf(scene), `step ${step}: drag`).toEqual(itemsOf(buildScene(structuredClone(map), view, { env: createLayoutEnv(env.text, false) })));
          const again = sceneMarkup(scene, input, memo, true, moved.made);
          // A moved shell may keep its old place until the next paint that is not a drag step
          // (which the edits below compare in full); every other group is as painted from scratch.
          const fresh = sceneMarkup(scene, input);
          const left = new Set(again.nodes.flatMap((g, i) => (memo.stale.has(g.key) ? [i] : [])));
          const withoutPlace = (g: PaintedGroup) => ({ ...g, attrs: { ...g.attrs, transform: null } });
          expect(fresh.nodes.filter((_, i) => left.has(i)).every((g) => g.kids.length === 0), `step ${step}: drag`).toBe(true);
          expect(layersOf({ ...again, nodes: again.nodes.map((g, i) => (left.has(i) ? withoutPlace(g) : g)) }), `step ${step}: drag`).toEqual(
            layersOf({ ...fresh, nodes: fresh.nodes.map((g, i) => (left.has(i) ? withoutPlace(g) : g)) }),
          );
          standing += left.size;
          dragged++;
        }
        continue;
      }
      edits[name]!();
      scene = (placeInDrawn ? placeInScene(map, view, { env }).scene : null) ?? buildScene(map, view, { env });
      placeInDrawn = false;
      const before = memo.nodes.size ? new Map([...memo.nodes].map(([id, m]) => [id, m.group])) : new Map();
      // Now and then a paint from scratch into the memo (a reparse), as the page does for a new drawing.
      const reuse = rand() > 0.05;
      const again = painted(scene, input, memo, reuse);
      const fresh = painted(scene, input);
      expect(again, `step ${step}: ${name}`).toEqual(fresh);
      for (const [id, m] of memo.nodes) if (before.get(id) === m.group) reused++;
      // As on the page, an entrance is played by one paint.
      input.revealOnce = new Set();
    }
    // The comparison means something only when most groups were taken from the previous paint.
    expect(reused).toBeGreaterThan(100 * 80);
    expect(dragged).toBeGreaterThan(20);
    // Moved shells were left standing, so the paints after the drags had them to catch up on.
    expect(standing).toBeGreaterThan(0);
  });

  it.each(["classic", "organic"] as const)("repaints the controls of a node whose children came and went since the index's last rebuild (%s)", (view) => {
    // The index after each step is made over the previous one's tables: a children list added
    // and dropped again lies only in the layer of changes of the index that had it.
    const rand = seededRandom(11);
    const env = createLayoutEnv(createTextGeometry(fixedMeasurer()), false);
    const map = generated(60, rand, view);
    ensurePlaced(map, view, { env });
    const input = plainInput(themeColours(false, true, "#f5f5f7"), env.text);
    const leaf = Object.keys(map.nodes).find((id) => !Object.values(map.nodes).some((n) => n.parent === id))!;
    const steps: Array<[string, () => void]> = [
      ["a child for a leaf", () => {
        map.nodes.c1 = makeNodeRecord("c1", "New idea", leaf, 0);
        noteMemberWrite("c1");
        ensurePlaced(map, view, { env });
      }],
      ["the node folded", () => void ((map.nodes[leaf]!.folded = true), noteNodeWrite(leaf))],
      ["its only child deleted", () => void (delete map.nodes.c1, noteNodeRemoved("c1"))],
      ["unfolded", () => void ((map.nodes[leaf]!.folded = false), noteNodeWrite(leaf))],
      ["a child again, unfolded", () => {
        map.nodes.c2 = makeNodeRecord("c2", "New idea", leaf, 0);
        noteMemberWrite("c2");
        ensurePlaced(map, view, { env });
      }],
      ["deleted again", () => void (delete map.nodes.c2, noteNodeRemoved("c2"))],
    ];
    const memo = createPaintMemo();
    painted(buildScene(map, view, { env }), input, memo);
    for (const [name, step] of steps) {
      step();
      const scene = buildScene(map, view, { env });
      expect(painted(scene, input, memo), name).toEqual(painted(scene, input));
    }
  });
});

describe("a paint after a change that keeps the scene's order", () => {
  it.each(["classic", "organic"] as const)("draws nodes that moved a level in their new depth order (%s)", (view) => {
    // r > a > b drawn deepest first, then b moved up beside a: breadth first, both read r a b.
    const env = createLayoutEnv(createTextGeometry(fixedMeasurer()), false);
    const map: MapRecord = {
      id: "m", name: "Levels", created: 1, modified: 1, rootId: "r", view,
      nodes: { r: makeNodeRecord("r", "Centre", null, 0), a: makeNodeRecord("a", "tea", "r", 0, COLORS[0]!.hex), b: makeNodeRecord("b", "moss", "a", 0) },
    };
    ensurePlaced(map, view, { env });
    const input = plainInput(themeColours(false, true, "#f5f5f7"), env.text);
    const memo = createPaintMemo();
    const before = buildScene(map, view, { env });
    painted(before, input, memo);
    map.nodes.b = { ...map.nodes.b!, parent: "r", order: 1, color: COLORS[1]!.hex };
    noteMemberWrite("b");
    const scene = buildScene(map, view, { env });
    expect(scene.order).toEqual(before.order);
    expect(painted(scene, input, memo)).toEqual(painted(scene, input));
  });
});

describe("a fit's paint after the drawing's edges were found", () => {
  // The first paint of a map finds the drawing's edges first, with the paint's memo, which
  // then holds every item's reach box and the fork offsets: the paint must draw what a paint
  // that works them out itself draws, for the scene the edges were found in and any other.
  it.each(["classic", "organic"] as const)("paints what a paint from scratch paints, shells and complete groups alike (%s)", (view) => {
    const rand = seededRandom(view === "classic" ? 31 : 32);
    const env = createLayoutEnv(createTextGeometry(fixedMeasurer()), false);
    const map = generated(150, rand, view);
    ensurePlaced(map, view, { env });
    // Bent pins, so the forks and hulls differ from branch to branch.
    for (const node of Object.values(map.nodes)) {
      if (!node.parent || rand() < 0.7) continue;
      const side = rand() < 0.5 ? -1 : 1;
      writeHint(node, view, { x: side * (40 + rand() * 200), y: -200 + rand() * 400, side, pinned: true, bend: -150 + rand() * 300 });
      noteNodeWrite(node.id);
    }
    const scene = buildScene(map, view, { env });
    const light = themeColours(false, true, "#f5f5f7");
    const root = scene.info.get("r")!.box;
    const part: Box = { x: root.x - 260, y: root.y - 200, w: 520, h: 400 };
    const input: PaintInput = { ...plainInput(light, env.text), reveal: true, near: part, seen: part };
    const memo = createPaintMemo();
    drawingEdges(scene, input, memo);
    const forks = view === "organic" ? forkOffsets(scene) : null;
    for (const it of scene.info.values()) {
      const { x, y, w, h } = itemReach(it, view, forks?.get(it.id) ?? 0, null);
      expect(memo.reach.get(it.id), it.id).toMatchObject({ x, y, w, h });
    }
    const fit = painted(scene, input, memo, false);
    expect(fit).toEqual(painted(scene, input));
    // The window cuts the drawing: both kinds of group are in it.
    const shells = (fit.nodes.match(/<g class="node[^>]*\/>/g) ?? []).length;
    expect(shells).toBeGreaterThan(10);
    expect(shells).toBeLessThan(scene.info.size - 10);

    // A paint of another scene works its own out: here a node left a parent whose children
    // fan across its tip (Organic), so its siblings start elsewhere than the edges found.
    const fanned = [...scene.info.values()].find((it) => forks?.get(it.id)) ?? scene.info.get(scene.order[scene.order.length - 1]!)!;
    const gone = new Set([fanned.id]);
    for (let grew = true; grew; ) {
      grew = false;
      for (const n of Object.values(map.nodes)) if (n.parent && gone.has(n.parent) && !gone.has(n.id)) (gone.add(n.id), (grew = true));
    }
    for (const g of gone) delete map.nodes[g], noteNodeRemoved(g);
    const moved = buildScene(map, view, { env });
    if (forks) {
      const now = forkOffsets(moved);
      const parent = fanned.parent!.id;
      expect(scene.idx.kids.get(parent)!.some((k) => k.id !== fanned.id && now.get(k.id) !== forks.get(k.id))).toBe(true);
    }
    const whole: PaintInput = { ...input, near: null, seen: null };
    const again = createPaintMemo();
    drawingEdges(scene, whole, again);
    expect(painted(moved, whole, again, false)).toEqual(painted(moved, whole));
  });
});

describe("a drag step passing over shells far from the window", () => {
  // A drag step leaves a moved shell alone when its reach surely misses the painted part, told
  // without the branch's fork or frame: that test must never say "misses" for a box its reach touches.
  it.each(["classic", "organic"] as const)("never says a box touching an item's reach is missed (%s)", (view) => {
    const rand = seededRandom(view === "classic" ? 21 : 22);
    const env = createLayoutEnv(createTextGeometry(fixedMeasurer()), false);
    const map = generated(120, rand, view);
    ensurePlaced(map, view, { env });
    // Pins anywhere round their parents, bent up to the largest bend either way, on either side.
    for (const node of Object.values(map.nodes)) {
      if (!node.parent || rand() < 0.3) continue;
      const side = rand() < 0.5 ? -1 : 1;
      writeHint(node, view, { x: side * (10 + rand() * 300), y: -300 + rand() * 600, side, pinned: true, bend: -260 + rand() * 520 });
    }
    const scene = buildScene(map, view, { env });
    const forks = view === "organic" ? forkOffsets(scene) : null;
    let far = 0;
    for (const it of scene.info.values()) {
      const r = itemReach(it, view, forks?.get(it.id) ?? 0, null);
      const touching = [
        { x: r.x - 0.5, y: r.y - 0.5 },
        { x: r.x + r.w - 0.5, y: r.y - 0.5 },
        { x: r.x - 0.5, y: r.y + r.h - 0.5 },
        { x: r.x + r.w - 0.5, y: r.y + r.h - 0.5 },
        { x: r.x + r.w / 2, y: r.y + r.h / 2 },
      ];
      for (const at of touching) expect(reachSurelyMisses(it, view, { ...at, w: 1, h: 1 }), `${it.id} at ${at.x}, ${at.y}`).toBe(false);
      if (reachSurelyMisses(it, view, { x: r.x + r.w + 2000, y: r.y, w: 10, h: 10 })) far++;
    }
    // The test lets the drag pass over what lies well apart.
    expect(far).toBe(scene.info.size);
  });
});
