/** The scene builder: every visible node as an item with its size, anchor, centre and box. */
import { hintOf } from "../model/hints";
import type { MapRecord, ViewId } from "../model/types";
import { metricsFor } from "./metrics";
import { deriveOrganic } from "./organic";
import type { Box, LayoutEnv, Scene, SceneItem } from "./scene-types";
import { indexMap, shownKids } from "./tree-index";
import type { Pt } from "./vec";

export interface SceneOptions {
  env: LayoutEnv;
  /** Ids hidden together with their subtrees. */
  skip?: ReadonlySet<string> | null;
  /** Forced anchors by id (tweens draw in-between states with them). */
  anchors?: ReadonlyMap<string, Pt> | null;
}

/**
 * Where the children of `it` on `side` start: an Organic word's branch tip; otherwise the
 * card edge on that side (at the port height in Classic).
 */
export function exitPoint(it: SceneItem, side: number, view: ViewId): Pt {
  if (view === "organic" && it.parent && !it.m.boxed && it.T) return it.T;
  return { x: it.C.x + side * (it.m.w / 2), y: it.C.y + (view === "classic" ? it.m.portDy : 0) };
}

/** Bounding box of an item: the card, or for an Organic word the box round its label, anchor and tip. */
export function boxFor(it: SceneItem, view: ViewId): Box {
  const m = it.m;
  if (view === "classic" || m.boxed || !it.label || !it.T) {
    return { x: it.C.x - m.w / 2, y: it.C.y - m.h / 2, w: m.w, h: m.h };
  }
  const { dir, up } = it.label;
  const half = m.tw / 2 + 2;
  const asc = m.ascent ?? 0;
  const desc = m.descent ?? 0;
  const L = it.label;
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  const take = (x: number, y: number): void => {
    if (x < x0) x0 = x;
    if (x > x1) x1 = x;
    if (y < y0) y0 = y;
    if (y > y1) y1 = y;
  };
  for (const s of [-1, 1]) {
    const bx = L.x + dir.x * half * s;
    const by = L.y + dir.y * half * s;
    take(bx + up.x * asc, by + up.y * asc);
    take(bx - up.x * desc, by - up.y * desc);
  }
  take(it.A.x, it.A.y + (it.rLabel ?? 0));
  take(it.T.x, it.T.y + (it.rEnd ?? 0));
  return { x: x0, y: y0, w: x1 - x0, h: y1 - y0 };
}

export function boxCentre(box: Box): Pt {
  return { x: box.x + box.w / 2, y: box.y + box.h / 2 };
}

/** Builds the scene of `map` in `view`. A map without its root node gives a scene with no items. */
export function buildScene(map: MapRecord, view: ViewId, opts: SceneOptions): Scene {
  const idx = indexMap(map, opts.skip);
  const info = new Map<string, SceneItem>();
  const order: string[] = [];
  const root = map?.nodes?.[map.rootId];
  if (!root) return { map, view, idx, info, order };
  const anchors = opts.anchors;
  // Breadth first; the index reaches each node once, so the queue is bounded by the map.
  const queue: string[] = [root.id];
  for (let q = 0; q < queue.length; q++) {
    const id = queue[q]!;
    const node = map.nodes[id]!;
    const kids = shownKids(idx, id);
    for (const k of kids) queue.push(k.id);
    const m = metricsFor(node, idx, view, opts.env);
    const forced = anchors?.get(id);
    let item: SceneItem;
    if (id === root.id) {
      const h = hintOf(node, view);
      const A = forced
        ? { x: forced.x, y: forced.y }
        : h && Number.isFinite(h.x) && Number.isFinite(h.y)
          ? { x: h.x, y: h.y }
          : { x: 0, y: 0 };
      item = { id, m, kids: kids.length, side: 0, A, C: { x: A.x, y: A.y }, box: { x: 0, y: 0, w: 0, h: 0 }, bend: 0 };
    } else {
      const parent = info.get(node.parent as string)!;
      const raw = hintOf(node, view);
      const h = raw && Number.isFinite(raw.x) && Number.isFinite(raw.y) ? raw : null;
      const side: 1 | -1 = h?.side === -1 ? -1 : 1;
      const bend = h && Number.isFinite(h.bend) ? (h.bend as number) : 0;
      const X = exitPoint(parent, side, view);
      let A: Pt;
      if (forced) A = { x: forced.x, y: forced.y };
      else if (h?.pinned && h.rel && Number.isFinite(h.rel.x) && Number.isFinite(h.rel.y)) {
        A = { x: parent.A.x + h.rel.x, y: parent.A.y + h.rel.y };
      } else A = { x: X.x + (h?.x ?? 0), y: X.y + (h?.y ?? 0) };
      item = { id, m, kids: kids.length, side, A, C: { x: NaN, y: NaN }, box: { x: 0, y: 0, w: 0, h: 0 }, parent, bend };
      if (view === "organic") deriveOrganic(item, parent);
      else item.C = { x: A.x + side * (m.w / 2), y: A.y - m.portDy };
    }
    item.box = boxFor(item, view);
    if (!Number.isFinite(item.C.x) || !Number.isFinite(item.C.y)) item.C = boxCentre(item.box);
    info.set(id, item);
    order.push(id);
  }
  return { map, view, idx, info, order };
}

/** Node id to box centre for every item of the scene (empty for no scene). */
export function sceneCentres(scene: Scene | null | undefined): Map<string, Pt> {
  const out = new Map<string, Pt>();
  if (!scene) return out;
  for (const [id, it] of scene.info) out.set(id, boxCentre(it.box));
  return out;
}
