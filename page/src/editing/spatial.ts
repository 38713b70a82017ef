/** The arrow-key walk through the map drawing: the nearest node in a direction. */
import { boxCentre, itemOf, type Point, type SceneLike } from "./geometry";

export type Direction = "up" | "down" | "left" | "right";

/** Unit vectors of the four directions, y growing downwards. */
export const DIRECTION_VECTORS: Readonly<Record<Direction, Point>> = Object.freeze({
  left: { x: -1, y: 0 },
  right: { x: 1, y: 0 },
  up: { x: 0, y: -1 },
  down: { x: 0, y: 1 },
});

/** Candidates more than about 69 degrees off the direction are never chosen. */
export const MIN_COS = 0.36;

/**
 * The score of a candidate at distance `d` whose direction from the current
 * node has cosine `cos` with the wanted direction (lower is better): a node
 * straight ahead counts its distance, one off to the side up to 15 % more.
 */
export function spatialScore(d: number, cos: number): number {
  return d * (1.15 - 0.15 * cos);
}

/** Far more than the rounding of a score, far less than any distance that tells nodes apart. */
const SCORE_SLACK = 1e-6;

/**
 * The id of the best node to move to from `fromId` in `direction`, or null.
 * Every other scene item, in scene order, is a candidate unless its box
 * centre lies within 1 unit of the current one or off the direction by a
 * cosine below 0.36; the lowest score wins and the earlier candidate keeps a
 * tie. Null too when the current node has no item (a stale scene).
 */
export function spatialTarget(scene: SceneLike | null | undefined, fromId: string, direction: Direction): string | null {
  const from = itemOf(scene, fromId);
  if (!scene || !from) return null;
  const v = DIRECTION_VECTORS[direction];
  const h = boxCentre(from.box);
  let best: string | null = null;
  let bestScore = Infinity;
  for (const id of scene.order) {
    if (id === fromId) continue;
    const it = itemOf(scene, id);
    if (!it) continue;
    // The centre as `boxCentre` gives it, without an object for each of the map's nodes.
    const b = it.box;
    const dx = b.x + b.w / 2 - h.x;
    const dy = b.y + b.h / 2 - h.y;
    // A score is at least the distance, and the distance at least the way ahead: a candidate
    // whose way ahead is longer than the best score so far cannot beat it.
    const ahead = dx * v.x + dy * v.y;
    if (ahead <= 0 || ahead > bestScore + SCORE_SLACK) continue;
    const d = Math.hypot(dx, dy);
    if (d < 1) continue;
    const cos = ahead / d;
    if (cos < MIN_COS) continue;
    const score = spatialScore(d, cos);
    if (score < bestScore) {
      bestScore = score;
      best = id;
    }
  }
  return best;
}
