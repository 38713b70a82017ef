/**
 * The narrow view of the layout's scene that editing reads: where each drawn
 * node is. The layout builds the real scene; editing only needs these fields.
 */
import { hasOwn } from "../model/basics";

export interface Point {
  x: number;
  y: number;
}

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The metrics fields editing reads from a scene item. */
export interface ItemMetrics {
  /** Card width and height. */
  w: number;
  h: number;
  /** Classic: vertical offset of the link port from the card centre. */
  portDy?: number;
  /** Widest line's width. */
  tw?: number;
  /** Organic word: its ascent above the branch. */
  ascent?: number;
  descent?: number;
  /** The node is drawn as a card or a shape (always in Classic). */
  boxed?: boolean;
  size?: number;
  weight?: number | string;
  lh?: number;
  /** The label's wrapped lines. */
  lines?: readonly string[];
  family?: string;
  color?: string;
}

/** One drawn node, as much as editing needs of it. */
export interface SceneItemLike {
  id: string;
  m: ItemMetrics;
  /** 0 for the root, 1 right of its parent, -1 left. */
  side: number;
  /** Anchor point. */
  A: Point;
  /** Centre. */
  C: Point;
  box: Box;
  parent?: SceneItemLike | null;
  bend?: number;
  /** Organic branch start point. */
  S0?: Point;
  /** Organic word: where its label sits and the label's upward unit normal. */
  label?: { x: number; y: number; up: Point };
}

/** A built scene: its items by id and the drawn ids breadth first, root first. */
export interface SceneLike {
  map?: unknown;
  view: string;
  order: string[];
  info: Map<string, SceneItemLike> | Record<string, SceneItemLike>;
}

/** The scene's item for `id`, whichever table form the scene uses. */
export function itemOf(scene: SceneLike | null | undefined, id: string | null | undefined): SceneItemLike | undefined {
  if (!scene || typeof id !== "string") return undefined;
  const info = scene.info;
  if (info instanceof Map) return info.get(id);
  return hasOwn(info, id) ? info[id] : undefined;
}

/** The centre of a box. */
export function boxCentre(box: Box): Point {
  return { x: box.x + box.w / 2, y: box.y + box.h / 2 };
}
