/**
 * The maths of dragging nodes and bending branches: pure over a map, a scene
 * builder and the layout's exit points. A drag pins each moved node in the
 * drawing being shown, as an offset from its parent's exit point; it never
 * changes the tree or the other drawing.
 */
import { clamp } from "./math";
import { descendantsOf, hasNode } from "../model/tree";
import { hintOf, writeHint } from "../model/hints";
import type { MapRecord, ViewId } from "../model/types";
import { boxCentre, itemOf, type Point, type SceneItemLike, type SceneLike } from "./geometry";
import { noteNodeWrite } from "../model/node-writes";

/** What the drag maths needs from the layout. */
export interface DragLayout {
  /** A scene of the map's current hints in `view`. */
  buildScene(map: MapRecord, view: ViewId): SceneLike;
  /** Where the children of `it` on `side` start. */
  exitPoint(it: SceneItemLike, side: number, view: ViewId): Point;
  /** The Organic label's left padding and the branch gap (the layout's Organic constants). */
  organicPadL: number;
  organicGap: number;
}

/** One dragged subtree root. */
export interface DragItem {
  id: string;
  /** Box centre at the press, map units. */
  startC: Point;
  /** The real anchor minus the anchor computed from the box centre, so the node does not jump. */
  fix: Point;
  /** -1 left, 1 right, 0 the root. */
  side: number;
}

/** A parent's box centre must be passed by this much before a dragged node flips sides. */
export const SIDE_FLIP_MARGIN = 14;
/** The largest bend of an Organic branch either way. */
export const MAX_BEND = 260;

/** The anchor of a node whose box centre is `c`, for `side` in `view`. */
export function anchorFromCentre(it: SceneItemLike, c: Point, side: number, view: ViewId, layout: Pick<DragLayout, "organicPadL" | "organicGap">): Point {
  if (!it.parent) return { x: c.x, y: c.y };
  const m = it.m;
  if (view === "classic") return { x: c.x - (side * m.w) / 2, y: c.y + (m.portDy ?? 0) };
  if (m.boxed) return { x: c.x - (side * m.w) / 2, y: c.y };
  return { x: c.x - side * (layout.organicPadL + (m.tw ?? 0) / 2), y: c.y + (layout.organicGap + (m.ascent ?? 0)) / 2 };
}

/** The drag item of node `id` in `scene`, or null when it has no item. */
export function dragItem(scene: SceneLike, id: string, layout: DragLayout): DragItem | null {
  const it = itemOf(scene, id);
  if (!it) return null;
  const startC = boxCentre(it.box);
  const side = it.parent ? (it.side === -1 ? -1 : 1) : 0;
  const computed = anchorFromCentre(it, startC, side, scene.view as ViewId, layout);
  return { id, startC, fix: { x: it.A.x - computed.x, y: it.A.y - computed.y }, side };
}

/**
 * Of the nodes to drag, those that exist and do not lie inside another one's
 * subtree (a subtree moves with its root), in the given order.
 */
export function dragRoots(map: MapRecord, ids: Iterable<string>): string[] {
  const list = [...new Set(ids)].filter((id) => hasNode(map, id));
  const inside = new Set<string>();
  for (const id of list) for (const d of descendantsOf(id, map)) inside.add(d);
  return list.filter((id) => !inside.has(id));
}

/**
 * Moves one dragged node by (dx, dy) map units from its press position in
 * `view`, writing a pinned hint. Passing the parent's box centre by more than
 * 14 units flips the side, mirroring every descendant's hint (x, rel.x, side)
 * so the whole subtree grows the new way. `scene` is the scene of the hints
 * as they are now; the item is updated in place (side, fix).
 */
export function moveDragItem(map: MapRecord, view: ViewId, item: DragItem, dx: number, dy: number, scene: SceneLike, layout: DragLayout): void {
  const node = map.nodes[item.id];
  const it = itemOf(scene, item.id);
  if (!node || !it) return;
  const c = { x: item.startC.x + dx, y: item.startC.y + dy };
  const parentIt = it.parent;
  if (!parentIt || !node.parent) {
    writeHint(node, view, { x: c.x + item.fix.x, y: c.y + item.fix.y, side: 1 });
    return;
  }
  const pc = boxCentre(parentIt.box);
  let side = item.side === -1 ? -1 : 1;
  if (c.x > pc.x + SIDE_FLIP_MARGIN) side = 1;
  else if (c.x < pc.x - SIDE_FLIP_MARGIN) side = -1;
  if (side !== item.side) {
    for (const d of descendantsOf(item.id, map)) {
      const hint = hintOf(map.nodes[d], view);
      if (!hint) continue;
      noteNodeWrite(d);
      hint.x = -hint.x;
      if (hint.rel) hint.rel.x = -hint.rel.x;
      hint.side = hint.side === -1 ? 1 : -1;
    }
    item.side = side;
    item.fix = { x: 0, y: item.fix.y };
  }
  const a0 = anchorFromCentre(it, c, side, view, layout);
  const A = { x: a0.x + item.fix.x, y: a0.y + item.fix.y };
  const X = layout.exitPoint(parentIt, side, view);
  writeHint(node, view, {
    x: A.x - X.x,
    y: A.y - X.y,
    side: side as 1 | -1,
    pinned: true,
    rel: { x: A.x - parentIt.A.x, y: A.y - parentIt.A.y },
  });
}

/** The unit normal of a branch's chord from its start S0 to its anchor A. */
export function bendNormal(S0: Point, A: Point): Point {
  const b = { x: A.x - S0.x, y: A.y - S0.y };
  const l = Math.hypot(b.x, b.y) || 1;
  return { x: -b.y / l, y: b.x / l };
}

/** The bend after moving (dx, dy) map units from a press on a branch with `startBend`, within ±260. */
export function bendAfter(startBend: number, nrm: Point, dx: number, dy: number): number {
  return clamp(startBend + dx * nrm.x + dy * nrm.y, -MAX_BEND, MAX_BEND);
}
