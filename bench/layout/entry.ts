/**
 * Layout benchmark, run inside Chromium by run.mjs: generated maps of several sizes, the
 * Classic and Organic scenes built without hints (placement included) and with every hint
 * present, a second layout of the same map (memoised measurement), and d3-flextree on the
 * same tree with the same node boxes as the reference for a tidy layout.
 */
import { flextree } from "d3-flextree";
import type { MapRecord, NodeRecord, ViewId } from "../../page/src/model/types";
import { COLORS } from "../../page/src/model/vocabulary";
import { canvasMeasurer } from "../../page/src/layout/canvas-measure";
import { createTextGeometry } from "../../page/src/layout/text";
import { createLayoutEnv } from "../../page/src/layout/metrics";
import { buildScene } from "../../page/src/layout/scene";
import { ensurePlaced } from "../../page/src/layout/placement";
import { tidyHints } from "../../page/src/layout/tidy";
import { indexMap } from "../../page/src/layout/tree-index";
import type { LayoutEnv } from "../../page/src/layout/scene-types";
import { seededRandom } from "../../tests/page/helpers/seeded-random";

const WORDS = (
  "autumn temple garden river market tea lantern bridge maple shrine path station ticket hotel dinner " +
  "breakfast museum castle forest bamboo moss stone gate street coffee bakery noodle ramen sushi tofu " +
  "plan budget notes packing camera shoes jacket umbrella passport flight train bus map guide book " +
  "photo sketch journal friend family morning evening night weekend monday festival music theatre " +
  "launch design build review measure retention activation landing press private beta editor palette"
).split(" ");


/** Root, 8 main branches, then 3 to 6 children per node breadth first until `count` nodes. */
function generate(count: number, seed: number): MapRecord {
  const rand = seededRandom(seed);
  const text = () => Array.from({ length: 1 + Math.floor(rand() * 6) }, () => WORDS[Math.floor(rand() * WORDS.length)]).join(" ");
  const nodes: Record<string, NodeRecord> = {};
  const mk = (id: string, parent: string | null, order: number, color: string | null): NodeRecord =>
    (nodes[id] = { id, text: text(), note: "", parent, color, folded: false, shape: null, viewHints: {}, created: 0, modified: 0, order });
  mk("r", null, 0, null);
  let n = 1;
  const queue: string[] = [];
  for (let i = 0; i < 8 && n < count; i++, n++) queue.push(mk(`n${n}`, "r", i, COLORS[i]!.hex).id);
  for (let q = 0; q < queue.length && n < count; q++) {
    const kids = 3 + Math.floor(rand() * 4);
    for (let k = 0; k < kids && n < count; k++, n++) queue.push(mk(`n${n}`, queue[q]!, k, null).id);
  }
  return { id: "m", name: "Bench", created: 0, modified: 0, rootId: "r", nodes, view: "classic" };
}

function withoutHints(map: MapRecord): MapRecord {
  const copy = JSON.parse(JSON.stringify(map)) as MapRecord;
  for (const node of Object.values(copy.nodes)) node.viewHints = {};
  return copy;
}

const freshEnv = (): LayoutEnv => createLayoutEnv(createTextGeometry(canvasMeasurer()), true);

function time(fn: () => void): number {
  const t = performance.now();
  fn();
  return performance.now() - t;
}

function median(xs: number[]): number {
  const s = xs.slice().sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)]!;
}

interface Box {
  id: string;
  w: number;
  h: number;
  children: Box[];
}

export interface BenchRow {
  nodes: number;
  view: ViewId | "flextree";
  hintless: number;
  second: number;
  hinted: number;
}

/** Runs every measurement `reps` times and reports medians in milliseconds. */
export function runBench(sizes: number[], reps: number): BenchRow[] {
  const rows: BenchRow[] = [];
  for (const size of sizes) {
    const base = generate(size, 7 + size);
    for (const view of ["classic", "organic"] as ViewId[]) {
      const hintless: number[] = [];
      const second: number[] = [];
      const hinted: number[] = [];
      for (let r = 0; r < reps; r++) {
        const env = freshEnv();
        const map = withoutHints(base);
        hintless.push(time(() => (ensurePlaced(map, view, { env }), buildScene(map, view, { env }))));
        const envHinted = freshEnv();
        hinted.push(time(() => (ensurePlaced(map, view, { env: envHinted }), buildScene(map, view, { env: envHinted }))));
        // The same map laid out again from scratch in the same page (its hints cleared).
        for (const node of Object.values(map.nodes)) node.viewHints = {};
        second.push(time(() => (ensurePlaced(map, view, { env }), buildScene(map, view, { env }))));
      }
      rows.push({ nodes: size, view, hintless: median(hintless), second: median(second), hinted: median(hinted) });
    }
    // The reference: d3-flextree on the same tree with the Classic card boxes and gaps.
    const scene = buildScene(withoutHints(base), "classic", { env: freshEnv() });
    const boxes = new Map<string, Box>();
    for (const id of scene.order) {
      const it = scene.info.get(id)!;
      const b: Box = { id, w: it.m.w, h: it.m.h, children: [] };
      boxes.set(id, b);
      if (it.parent) boxes.get(it.parent.id)!.children.push(b);
    }
    const flex: number[] = [];
    for (let r = 0; r < reps; r++) {
      flex.push(
        time(() => {
          const layout = flextree<Box>({ nodeSize: (n) => [n.data.h + 10, n.data.w + 44], spacing: 0, children: (d) => d.children });
          layout(layout.hierarchy(boxes.get("r")!, (d) => d.children));
        }),
      );
    }
    rows.push({ nodes: size, view: "flextree", hintless: median(flex), second: NaN, hinted: NaN });
  }
  return rows;
}

/**
 * Phase timings of one hint-less layout, and one scene build with a free measurer against one
 * with the canvas (with the number of canvas calls), to show what measurement costs.
 */
export function phases(size: number, view: ViewId): Record<string, number> {
  const map = withoutHints(generate(size, 7 + size));
  const env = freshEnv();
  const out: Record<string, number> = {};
  let scene: ReturnType<typeof buildScene> | null = null;
  out.index = time(() => void indexMap(map));
  out.firstScene = time(() => (scene = buildScene(map, view, { env })));
  out.tidy = time(() => void tidyHints(map, view, map.rootId, env, scene!.idx));
  out.secondScene = time(() => void buildScene(map, view, { env }));
  const counting = createLayoutEnv(createTextGeometry(() => 1), true);
  out.sceneWithFreeMeasurer = time(() => void buildScene(withoutHints(map), view, { env: counting }));
  let realCalls = 0;
  const real = canvasMeasurer();
  const countingReal = createLayoutEnv(createTextGeometry((f, t) => (realCalls++, real(f, t))), true);
  out.sceneWithCanvas = time(() => void buildScene(withoutHints(map), view, { env: countingReal }));
  out.canvasCalls = realCalls;
  return out;
}

(window as unknown as { __runBench: typeof runBench; __phases: typeof phases }).__runBench = runBench;
(window as unknown as { __phases: typeof phases }).__phases = phases;
