/**
 * Which items a tween moves and where they are at a given progress: pure
 * functions of the scene and the old box centres, so a frame's forced
 * anchors can be checked against a scene built with every anchor forced.
 */
import { easeInOut } from "../camera/math";
import { boxCentre, centreReadFrom, itemsApartFrom } from "../layout/scene";
import type { Scene, SceneItem } from "../layout/scene-types";
import type { Pt } from "../layout/vec";
import type { TweenItem } from "./tween-types";

/**
 * The items a tween from `fromCentres` to `scene` forces, breadth first:
 * every item whose box centre moved by more than half a pixel, and every
 * item below one (held at its final anchor). Any other item sits under a
 * parent at its final place, where a scene build puts it without forcing.
 * `moving` counts the items that move. When the items that may differ from
 * those the old centres read are few (see `itemsApartFrom`), those are
 * looked at first: an item forced without moving lies below one that moves,
 * so when none of them moves nothing is forced.
 */
export function tweenItems(scene: Scene, fromCentres: ReadonlyMap<string, Pt> | null): { items: TweenItem[]; moving: number } {
  if (!fromCentres) return { items: [], moving: 0 };
  const apart = itemsApartFrom(fromCentres, scene);
  if (apart && apart.size <= FEW_APART) {
    let moves = false;
    for (const id of apart) {
      const it = scene.info.get(id);
      if (it && movedFrom(it, fromCentres, id)) moves = true;
    }
    if (!moves) return { items: [], moving: 0 };
  }
  const items: TweenItem[] = [];
  const forced = new Set<string>();
  let moving = 0;
  for (const id of scene.order) {
    const it = scene.info.get(id);
    if (!it) continue;
    const old = movedFrom(it, fromCentres, id);
    if (old) moving++;
    if (!old && !(it.parent && forced.has(it.parent.id))) continue;
    forced.add(id);
    const to = boxCentre(it.box);
    items.push({ id, A: { ...it.A }, from: old ? { ...old } : null, to, off: { x: it.A.x - to.x, y: it.A.y - to.y } });
  }
  return { items, moving };
}

/** Ids apart from which a few are looked at one by one rather than every item. */
const FEW_APART = 64;

/** The old centre of `it`, the item of `id`, when it moved from there by more than half a pixel, else null. */
function movedFrom(it: SceneItem, fromCentres: ReadonlyMap<string, Pt>, id: string): Pt | null {
  // An item the old centres are read from is where it was: most items of an edit are.
  const old = centreReadFrom(fromCentres, id, it) ? undefined : fromCentres.get(id);
  if (!old) return null;
  const b = it.box;
  return Math.hypot(old.x - (b.x + b.w / 2), old.y - (b.y + b.h / 2)) > 0.5 ? old : null;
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
