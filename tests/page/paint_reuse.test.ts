/**
 * A paint that reuses what the previous paint made (the page paints every
 * change this way) against a paint of the same scene from scratch: through
 * random edit sequences, with the scenes built by the memoised layout the
 * page uses (so unchanged items are shared and items under a rebuilt parent
 * are copies of the same shape), both layers must come out the same, group
 * by group, in the same order.
 */
import { describe, expect, it } from "vitest";
import type { MapRecord, NodeRecord, ViewId } from "../../page/src/model/types";
import { COLORS } from "../../page/src/model/vocabulary";
import { writeHint } from "../../page/src/model/hints";
import { buildScene } from "../../page/src/layout/scene";
import { ensurePlaced } from "../../page/src/layout/placement";
import { createLayoutEnv } from "../../page/src/layout/metrics";
import { createTextGeometry } from "../../page/src/layout/text";
import type { Box, Scene } from "../../page/src/layout/scene-types";
import { createPaintMemo, layerMarkup, sceneMarkup, type PaintInput } from "../../page/src/paint/paint";
import { themeColours } from "../../page/src/theme/colour";
import { fixedMeasurer } from "./measure-fixture";
import { makeNodeRecord } from "./map-fixture";
import { seededRandom } from "./helpers/seeded-random";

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

/** Both layers as markup, and the branch order. */
function painted(scene: Scene, input: PaintInput, memo?: ReturnType<typeof createPaintMemo>, reuse = true) {
  const layers = sceneMarkup(scene, input, memo, reuse);
  return { branches: layerMarkup(layers.branches), nodes: layerMarkup(layers.nodes), order: layers.branchOrder.join(" ") };
}

describe("a paint reusing the previous one", () => {
  it.each(["classic", "organic"] as const)("gives what a paint from scratch gives through random edits (%s)", (view) => {
    const rand = seededRandom(view === "classic" ? 5 : 6);
    const env = createLayoutEnv(createTextGeometry(fixedMeasurer()), false);
    const map = generated(90, rand, view);
    ensurePlaced(map, view, { env });
    const light = themeColours(false, true, "#f5f5f7");
    const dark = themeColours(true, false, "#1c1c1e");
    const input: PaintInput = {
      theme: light,
      text: env.text,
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
    const memo = createPaintMemo();
    const ids = () => Object.keys(map.nodes);
    const anyId = () => ids()[Math.floor(rand() * ids().length)]!;
    const someBox = (): Box => ({ x: -600 + rand() * 900, y: -500 + rand() * 800, w: 200 + rand() * 500, h: 150 + rand() * 400 });
    let next = 1000;
    let reused = 0;
    const edits: Record<string, () => void> = {
      add() {
        const parent = anyId();
        const id = `n${next++}`;
        map.nodes[parent]!.folded = false;
        map.nodes[id] = makeNodeRecord(id, "New idea", parent, 99);
        ensurePlaced(map, view, { env });
      },
      remove() {
        const id = anyId();
        if (id === "r") return;
        const gone = new Set([id]);
        for (let grew = true; grew; ) {
          grew = false;
          for (const n of Object.values(map.nodes)) if (n.parent && gone.has(n.parent) && !gone.has(n.id)) (gone.add(n.id), (grew = true));
        }
        for (const g of gone) delete map.nodes[g];
      },
      rename() {
        map.nodes[anyId()]!.text = WORDS[Math.floor(rand() * WORDS.length)]! + " " + WORDS[Math.floor(rand() * WORDS.length)]!;
      },
      fold() {
        const n = map.nodes[anyId()]!;
        n.folded = !n.folded;
        ensurePlaced(map, view, { env });
      },
      move() {
        const id = anyId();
        if (id !== "r") writeHint(map.nodes[id]!, view, { x: 20 + rand() * 80, y: -60 + rand() * 120, side: rand() < 0.5 ? -1 : 1, pinned: true });
      },
      colour() {
        map.nodes[anyId()]!.color = COLORS[Math.floor(rand() * COLORS.length)]!.hex;
      },
      select() {
        const id = anyId();
        input.selected = id;
        input.selectedIds = rand() < 0.5 ? new Set([id]) : new Set([id, anyId()]);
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
    const names = Object.keys(edits);
    painted(buildScene(map, view, { env }), input, memo);
    for (let step = 0; step < 160; step++) {
      const name = names[Math.floor(rand() * names.length)]!;
      edits[name]!();
      const scene = buildScene(map, view, { env });
      const before = memo.nodes.size ? new Map([...memo.nodes].map(([id, m]) => [id, m.group])) : new Map();
      // Now and then a paint from scratch into the memo (a reparse), as the page does for a new drawing.
      const reuse = rand() > 0.05;
      const again = painted(scene, input, memo, reuse);
      const fresh = painted(scene, input);
      expect(again, `step ${step}: ${name}`).toEqual(fresh);
      for (const [id, m] of memo.nodes) if (before.get(id) === m.group) reused++;
    }
    // The comparison means something only when most groups were taken from the previous paint.
    expect(reused).toBeGreaterThan(100 * 80);
  });
});
