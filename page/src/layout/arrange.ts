/**
 * Arrange: lay the whole map, or one branch, out tidily in the current view. The layout
 * itself is pure (`arrangeLayout` works on a copy and returns the new hints); `arrange`
 * is the page's action around it, reaching undo, animation and saving through hooks.
 */
import { hintOf, writeHint } from "../model/hints";
import type { MapRecord, ViewHint, ViewId } from "../model/types";
import { settle } from "./placement";
import { buildScene, exitPoint, sceneCentres } from "./scene";
import type { LayoutEnv } from "./scene-types";
import { applyHints, tidyHints } from "./tidy";
import { indexMap } from "./tree-index";
import type { Pt } from "./vec";
import { noteNodeWrite } from "../model/node-writes";

/** The outcome of arranging: the top node, whether a branch was arranged, and every changed hint. */
export interface Arrangement {
  topId: string;
  branch: boolean;
  /** Node id to its new hint in the view, or null where the hint is removed. */
  hints: Map<string, ViewHint | null>;
}

function copyHint(h: ViewHint | null): ViewHint | null {
  return h ? (JSON.parse(JSON.stringify(h)) as ViewHint) : null;
}

function sameHint(a: ViewHint | null, b: ViewHint | null): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/** Ids of `topId` and all its descendants (folded ones included), each once. */
function subtreeIds(map: MapRecord, topId: string): string[] {
  const idx = indexMap(map);
  const out = [topId];
  const seen = new Set(out);
  for (let i = 0; i < out.length; i++) {
    for (const k of idx.kids.get(out[i]!) ?? []) {
      if (!seen.has(k.id)) {
        seen.add(k.id);
        out.push(k.id);
      }
    }
  }
  return out;
}

/**
 * The hints Arrange writes in `view`, computed on a copy of `map` (which is not changed).
 * `scopeId` naming a non-root node arranges that branch; anything else the whole map.
 * Pins and bends inside the scope are cleared, hidden descendants lose their hints (they
 * are placed when unfolded), the root returns to 0, 0, and the visible subtree gets the
 * tidy layout. A branch keeps its own place and its neighbours move out of its way.
 * Hints of the other view are never touched.
 */
export function arrangeLayout(map: MapRecord, view: ViewId, scopeId: string | null | undefined, env: LayoutEnv): Arrangement {
  const work = JSON.parse(JSON.stringify(map)) as MapRecord;
  const branch = typeof scopeId === "string" && scopeId !== work.rootId && !!work.nodes[scopeId];
  const topId = branch ? (scopeId as string) : work.rootId;
  const before = buildScene(work, view, { env });
  const vis = before.idx.vis;
  for (const id of subtreeIds(work, topId)) {
    const node = work.nodes[id]!;
    const hint = hintOf(node, view);
    if (!hint) continue;
    if (id === work.rootId) {
      delete node.viewHints[view];
    } else if (!vis.has(id)) {
      delete node.viewHints[view];
    } else {
      if (id === topId && hint.pinned && hint.rel) {
        // A pinned top node is drawn from its pin; keep it exactly where it is drawn.
        const it = before.info.get(id);
        if (it?.parent) {
          const X = exitPoint(it.parent, it.side, view);
          hint.x = it.A.x - X.x;
          hint.y = it.A.y - X.y;
        }
      }
      writeHint(node, view, { pinned: undefined });
      delete hint.bend;
    }
  }
  const tidy = tidyHints(work, view, topId, env);
  applyHints(work, view, tidy);
  if (branch) {
    const seeds = [topId, ...tidy.keys()];
    settle(work, view, seeds, { fixed: seeds }, env);
  }
  const hints = new Map<string, ViewHint | null>();
  for (const [id, node] of Object.entries(work.nodes)) {
    const now = hintOf(node, view);
    if (!sameHint(hintOf(map.nodes[id], view), now)) hints.set(id, copyHint(now));
  }
  return { topId, branch, hints };
}

/** Writes an arrangement's hints into `map` (removing those that are null). */
export function applyArrangement(map: MapRecord, view: ViewId, arrangement: Arrangement): void {
  for (const [id, h] of arrangement.hints) {
    const node = map.nodes[id];
    if (!node) continue;
    noteNodeWrite(id);
    if (h) {
      if (!node.viewHints || typeof node.viewHints !== "object") node.viewHints = {};
      node.viewHints[view] = copyHint(h)!;
    } else if (node.viewHints) {
      delete node.viewHints[view];
    }
  }
}

/** What the page's Arrange action needs from the rest of the editor. */
export interface ArrangeHooks {
  /** The current map, or null when there is none. */
  currentMap(): MapRecord | null | undefined;
  env(): LayoutEnv;
  /** Finish a running tween, commit a running rename, switch from the outline to the map. */
  prepare?(): void;
  /** Box centres of the drawing as painted now (null when stale). */
  currentCentres?(): ReadonlyMap<string, Pt> | null;
  /** Push one undo snapshot of the map, before anything changes. */
  pushUndo(map: MapRecord): void;
  /** Stamp the map as changed now. */
  touch?(map: MapRecord): void;
  /** Repaint everything. */
  repaint(): void;
  /** Animate from the remembered centres: the whole map with the camera easing to fit, or a branch. */
  animate?(from: ReadonlyMap<string, Pt>, kind: "map" | "branch"): void;
  saveSoon(): void;
  toast(message: string): void;
}

/**
 * Arranges the current map (scope missing, unknown or the root) or one branch in the map's
 * current view, as one undo step. Returns true.
 */
export function arrange(scopeId: string | null | undefined, hooks: ArrangeHooks): boolean {
  hooks.prepare?.();
  const map = hooks.currentMap();
  if (!map) return true;
  const view = map.view;
  const env = hooks.env();
  const from = hooks.currentCentres?.() ?? sceneCentres(buildScene(map, view, { env }));
  const result = arrangeLayout(map, view, scopeId, env);
  hooks.pushUndo(map);
  applyArrangement(map, view, result);
  if (hooks.touch) hooks.touch(map);
  else map.modified = Date.now();
  hooks.repaint();
  hooks.animate?.(from, result.branch ? "branch" : "map");
  hooks.saveSoon();
  hooks.toast(result.branch ? "Branch arranged" : "Map arranged");
  return true;
}
