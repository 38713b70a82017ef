/**
 * What the drawing needs from the layout modules: the scene records and
 * the geometry and colour functions. The layout modules plug their
 * functions in with `provideLayout` (wired in main.ts); the types here
 * follow the scene records field for field.
 */
import type { MapRecord, NodeRecord, ShapeId, ViewId } from "../model/types";

export interface Point {
  x: number;
  y: number;
}

export interface NodeMetrics {
  depth: number;
  shape: ShapeId | "blob" | string;
  boxed: boolean;
  lines: string[];
  size: number;
  weight: number;
  lh: number;
  family: string;
  tw: number;
  th: number;
  w: number;
  h: number;
  r: number;
  portDy: number;
  color: string;
  ascent?: number;
  descent?: number;
  underlay?: boolean;
  [extra: string]: unknown;
}

export interface SceneItem {
  id: string;
  m: NodeMetrics;
  kids: number;
  side: 0 | 1 | -1;
  A: Point;
  C: Point;
  box: { x: number; y: number; w: number; h: number };
  parent?: SceneItem;
  bend?: number;
  // Organic fields
  e?: Point;
  T?: Point;
  rLabel?: number;
  rEnd?: number;
  r0?: number;
  label?: { x: number; y: number; angle: number; dir: Point; up: Point };
  [extra: string]: unknown;
}

export interface TreeIndex {
  kids: Map<string, NodeRecord[]>;
  depth: Map<string, number>;
  color: Map<string, string>;
  vis: Set<string>;
}

export interface Scene {
  map: MapRecord;
  view: ViewId;
  idx: TreeIndex;
  info: Map<string, SceneItem>;
  order: string[];
}

export type { ThemeColours as Theme } from "../theme/colour";
import type { ThemeColours as Theme } from "../theme/colour";

export interface BranchFrame {
  S: Point;
  c1: Point;
  c2: Point;
  Q: Point;
  len: number;
  lead: number;
  leadDir: Point;
}

export interface LayoutApi {
  buildScene(map: MapRecord, view: ViewId, opts?: { anchors?: Map<string, Point>; skip?: Set<string> }): Scene;
  /** Place the nodes of the map that have no hint in `view`; true when any was placed. */
  ensurePlaced(map: MapRecord, view: ViewId): boolean;
  textWidth(text: string, size: number, weight: number, family?: string): number;
  organicFrame(item: SceneItem, forkOffset: number): BranchFrame;
  organicOutline(item: SceneItem, frame: BranchFrame): string;
  forkOffsets(scene: Scene): Map<string, number>;
  centreOutline(m: NodeMetrics, cx: number, cy: number): string;
}

const missing = (name: string) => () => {
  throw new Error(`The layout function ${name} is not available`);
};

/** The layout functions in use; read a member at call time. */
export const layout: LayoutApi = {
  buildScene: missing("buildScene"),
  ensurePlaced: missing("ensurePlaced"),
  textWidth: missing("textWidth"),
  organicFrame: missing("organicFrame"),
  organicOutline: missing("organicOutline"),
  forkOffsets: missing("forkOffsets"),
  centreOutline: missing("centreOutline"),
};

export function provideLayout(api: Partial<LayoutApi>): void {
  Object.assign(layout, api);
}

/** The centre of a box. */
export function boxCentre(box: { x: number; y: number; w: number; h: number }): Point {
  return { x: box.x + box.w / 2, y: box.y + box.h / 2 };
}

/** Node id to box centre for every item of the scene (empty for no scene). */
export function sceneCentres(scene: Scene | null): Map<string, Point> {
  const out = new Map<string, Point>();
  if (!scene) return out;
  for (const [id, it] of scene.info) out.set(id, boxCentre(it.box));
  return out;
}
