/**
 * Which items a tween moves and where they are at a given progress: pure
 * functions of the scene and the old box centres, so a frame's forced
 * anchors can be checked against a scene built with every anchor forced.
 */
import { easeInOut } from "../camera/math";
import { boxCentre, centreReadFrom } from "../layout/scene";
import type { Scene } from "../layout/scene-types";
import type { Pt } from "../layout/vec";
import type { TweenItem } from "./tween-types";

/**
 * The items a tween from `fromCentres` to `scene` forces, breadth first:
 * every item whose box centre moved by more than half a pixel, and every
 * item below one (held at its final anchor). Any other item sits under a
 * parent at its final place, where a scene build puts it without forcing.
 * `moving` counts the items that move.
 */
export function tweenItems(scene: Scene, fromCentres: ReadonlyMap<string, Pt> | null): { items: TweenItem[]; moving: number } {
  const items: TweenItem[] = [];
  const forced = new Set<string>();
  let moving = 0;
  for (const id of scene.order) {
    const it = scene.info.get(id);
    if (!it) continue;
    const b = it.box;
    const tx = b.x + b.w / 2;
    const ty = b.y + b.h / 2;
    // An item the old centres are read from is where it was: most items of an edit are.
    const old = fromCentres && !centreReadFrom(fromCentres, id, it) ? fromCentres.get(id) : undefined;
    const moves = !!old && Math.hypot(old.x - tx, old.y - ty) > 0.5;
    if (moves) moving++;
    if (!moves && !(it.parent && forced.has(it.parent.id))) continue;
    forced.add(id);
    const to = boxCentre(b);
    items.push({ id, A: { ...it.A }, from: moves ? { ...(old as Pt) } : null, to, off: { x: it.A.x - to.x, y: it.A.y - to.y } });
  }
  return { items, moving };
}

/** Anchors of the forced items at progress t (eased). */
export function tweenAnchorsAt(items: readonly TweenItem[], t: number): Map<string, Pt> {
  const k = easeInOut(Math.min(1, Math.max(0, t)));
  const out = new Map<string, Pt>();
  for (const it of items) {
    if (!it.from) out.set(it.id, it.A);
    else
      out.set(it.id, {
        x: it.from.x + (it.to.x - it.from.x) * k + it.off.x,
        y: it.from.y + (it.to.y - it.from.y) * k + it.off.y,
      });
  }
  return out;
}
