/** Turning older placement data into hints: pins without `rel`, and absolute legacy positions. */
import { hintOf, writeHint } from "../model/hints";
import type { MapRecord, ViewId } from "../model/types";
import { classicMetrics } from "./classic";
import { buildScene, exitPoint, isUnanchoredPin } from "./scene";
import type { LayoutEnv, Scene } from "./scene-types";
import { indexMap } from "./tree-index";
import type { Pt } from "./vec";
import { noteNodeWrite } from "../model/node-writes";

/** Gives every non-root node pinned in `view` without `rel` the offset of its drawn anchor from its parent's. */
export function adoptPins(map: MapRecord, view: ViewId, env: LayoutEnv): void {
  // One plain pass with one hint lookup per node.
  const need: string[] = [];
  for (const id of Object.keys(map.nodes)) {
    const n = map.nodes[id]!;
    if (n.id !== map.rootId && isUnanchoredPin(n, view)) need.push(n.id);
  }
  if (need.length) anchorPins(buildScene(map, view, { env }), need);
}

/**
 * Gives the nodes `ids` (pinned without `rel`) the offset of their anchors in `scene`, the
 * scene of the map as it stands, from their parents'; a node without an item below a parent
 * in it is left as it is.
 */
export function anchorPins(scene: Scene, ids: readonly string[]): void {
  for (const id of ids) {
    const it = scene.info.get(id);
    if (!it?.parent) continue;
    hintOf(scene.map.nodes[id], scene.view)!.rel = { x: it.A.x - it.parent.A.x, y: it.A.y - it.parent.A.y };
    noteNodeWrite(id);
  }
}

/**
 * Turns the map's legacy record for this very view into pinned hints (used once, then
 * removed; a record for the other view stays until that view is drawn). Returns true when
 * the map changed and should be saved.
 */
export function adoptLegacy(map: MapRecord, view: ViewId, env: LayoutEnv): boolean {
  const legacy = map.legacy;
  if (!legacy || legacy.view !== view) return false;
  delete map.legacy;
  const pos = new Map<string, Pt>();
  for (const [id, p] of Object.entries(legacy.xy ?? {})) {
    if (map.nodes[id] && p && Number.isFinite(p.x) && Number.isFinite(p.y)) pos.set(id, { x: p.x, y: p.y });
  }
  const root = map.nodes[map.rootId];
  if (!root || !pos.has(root.id)) return true;
  const idx = indexMap(map);
  // Breadth first over children (folded ones included) that have a position; each node once.
  const order: string[] = [root.id];
  const seen = new Set(order);
  for (let i = 0; i < order.length; i++) {
    for (const k of idx.kids.get(order[i]!) ?? []) {
      if (pos.has(k.id) && !seen.has(k.id)) {
        seen.add(k.id);
        order.push(k.id);
      }
    }
  }
  const parentOf = (id: string): string => map.nodes[id]!.parent as string;
  const sideOf = (id: string): 1 | -1 => (pos.get(id)!.x >= pos.get(parentOf(id))!.x ? 1 : -1);
  const kidsIn = (id: string): string[] => (idx.kids.get(id) ?? []).map((k) => k.id).filter((k) => seen.has(k));

  if (view === "organic") {
    // A branch dragged across its parent left its children behind it: mirror them (and
    // their subtrees) in front of it. Later nodes see the mirrored positions.
    for (const id of order) {
      if (id === root.id) continue;
      const kids = kidsIn(id);
      if (!kids.length) continue;
      const side = sideOf(id);
      const x = pos.get(id)!.x;
      if (!kids.every((k) => (side === 1 ? pos.get(k)!.x < x : pos.get(k)!.x > x))) continue;
      const stack = [...kids];
      const done = new Set<string>();
      while (stack.length) {
        const d = stack.pop()!;
        if (done.has(d)) continue;
        done.add(d);
        const p = pos.get(d)!;
        pos.set(d, { x: 2 * x - p.x, y: p.y });
        stack.push(...kidsIn(d));
      }
    }
  }

  const anchors = new Map<string, Pt>();
  for (const id of order) {
    const p = pos.get(id)!;
    if (id === root.id || view === "organic") {
      anchors.set(id, p);
    } else {
      // Classic positions were card centres; the anchor is the card edge facing the parent.
      const m = classicMetrics(map.nodes[id]!, idx, env);
      anchors.set(id, { x: p.x - sideOf(id) * (m.w / 2), y: p.y + m.portDy });
    }
  }
  for (const id of order) {
    const node = map.nodes[id]!;
    const A = anchors.get(id)!;
    if (id === root.id) {
      writeHint(node, view, { x: A.x, y: A.y, side: 1, pinned: undefined });
      continue;
    }
    const P = anchors.get(parentOf(id))!;
    const hint = writeHint(node, view, { x: 0, y: 0, side: sideOf(id), pinned: true, rel: { x: A.x - P.x, y: A.y - P.y } });
    delete hint.bend;
  }
  // The unpinned form agrees with the drawing, so unpinning later moves nothing.
  const scene = buildScene(map, view, { env });
  for (const id of order) {
    const it = scene.info.get(id);
    if (!it?.parent) continue;
    const X = exitPoint(it.parent, it.side, view);
    const hint = hintOf(map.nodes[id], view)!;
    hint.x = it.A.x - X.x;
    hint.y = it.A.y - X.y;
    noteNodeWrite(id);
  }
  return true;
}
