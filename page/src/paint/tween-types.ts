/** The record of a running animation. */
import type { Camera } from "../camera/math";
import type { ViewId } from "../model/types";
import type { Point } from "./layout-api";

export interface TweenItem {
  id: string;
  /** Final anchor. */
  A: Point;
  /** Old box centre, or null when the node does not move. */
  from: Point | null;
  /** New box centre. */
  to: Point;
  /** Final anchor minus new box centre. */
  off: Point;
}

export interface Tween {
  mapId: string;
  view: ViewId;
  /** The items whose anchors a frame forces: the moving ones and everything below them, breadth first. */
  items: TweenItem[];
  cam: { from: Camera; to: Camera } | null;
  ghost: Element | null;
  fade: boolean;
  start: number;
  dur: number;
  anchors: Map<string, Point>;
  raf: number;
  t: number;
}
