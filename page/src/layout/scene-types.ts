/** The records the scene builders produce and painting, placement and the camera read. */
import type { MapRecord, NodeRecord, ViewId } from "../model/types";
import type { TextGeometry } from "./text";
import type { WidthSpec } from "./constants";
import type { Pt } from "./vec";

/** What layout needs from the page besides the map: text measurement and the effective contrast. */
export interface LayoutEnv {
  text: TextGeometry;
  /** The effective contrast is Crisp (labels grow a little). */
  crisp: boolean;
  /** Metrics by node record with the inputs they were made from (see `createLayoutEnv`). */
  metricsMemo?: WeakMap<NodeRecord, MetricsMemoEntry>;
}

/** Metrics of one node with every input they were made from. */
export interface MetricsMemoEntry {
  view: ViewId;
  depth: number;
  crisp: boolean;
  shape: NodeRecord["shape"];
  color: string;
  id: string;
  text: string;
  m: NodeMetrics;
}

/** One pass over a map's tree. Its maps and set are for looking up: their order means nothing. */
export interface TreeIndex {
  /** Parent id to its children sorted by `order` (every node with a parent, reachable or not). */
  kids: ReadonlyMap<string, NodeRecord[]>;
  /** Depth of every node reachable from the root (root 0). */
  depth: ReadonlyMap<string, number>;
  /** Drawn colour of every reachable node. */
  color: ReadonlyMap<string, string>;
  /** Visible ids: the root and every child of a visible unfolded node, minus the skipped subtrees. */
  vis: ReadonlySet<string>;
}

/** Shape of the Organic centre, beyond the stored shapes. */
export type CentreShape = "blob" | "frame" | "oval" | "rect" | "underline" | "none";

/** Size and label of one node in one drawing. */
export interface NodeMetrics {
  depth: number;
  shape: CentreShape;
  boxed: boolean;
  lines: readonly string[];
  size: number;
  weight: number;
  lh: number;
  family: string;
  /** Widest line's width. */
  tw: number;
  /** Lines × line height. */
  th: number;
  w: number;
  h: number;
  r: number;
  /** Vertical offset of the Classic link port from the card centre. */
  portDy: number;
  color: string;
  // Organic additions.
  widths?: WidthSpec;
  ascent?: number;
  descent?: number;
  runLen?: number;
  /** Organic centre only. */
  seed?: number;
  textA?: number;
  textB?: number;
  clearR?: number;
  underlay?: boolean;
  n?: number;
  wobble?: number;
}

/** Where an Organic branch starts. */
export interface BranchStart {
  x: number;
  y: number;
  dir: Pt;
  /** Grows from a parent word's tip. */
  tip: boolean;
}

/** An Organic word's label placement. */
export interface LabelPlace {
  x: number;
  y: number;
  angle: number;
  dir: Pt;
  up: Pt;
}

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** One visible node of a scene. */
export interface SceneItem {
  id: string;
  m: NodeMetrics;
  /** Number of visible children. */
  kids: number;
  /** 0 for the root, 1 right of the parent, -1 left. */
  side: 0 | 1 | -1;
  /** Anchor point. */
  A: Pt;
  /** Centre. */
  C: Pt;
  box: Box;
  /**
   * The parent's item, or an earlier item of the parent that gives its children the same
   * geometry (id, metrics, side, points, box, end width and, below the root, the number of
   * children; see `sameForChildren`): an item is kept, not copied, when only what its parent
   * does not give it changed. Read of it only those.
   */
  parent?: SceneItem;
  bend: number;
  // Organic additions.
  S0?: BranchStart;
  r0?: number;
  rEnd?: number;
  taper?: number;
  e?: Pt;
  T?: Pt;
  rLabel?: number;
  label?: LabelPlace;
}

export interface Scene {
  map: MapRecord;
  view: ViewId;
  idx: TreeIndex;
  info: Map<string, SceneItem>;
  /** Visible ids breadth first, root first, children in sibling order. */
  order: string[];
  /**
   * By place in `order`, the depth its item's metrics were taken at (0 at least), for painting
   * the deepest first without reading every item; absent from a scene not built (a test's).
   */
  levels?: readonly number[];
  /** What the build tells of how the items differ from the build before (see `SceneTrail`); null when it tells nothing. */
  trail?: SceneTrail | null;
}

/**
 * How the items of a scene differ from those of the build of its map and drawing before it
 * (see `itemsChangedSince` in scene.ts). Replaced, never changed, when the scene's items are
 * made again in place.
 */
export interface SceneTrail {
  /** The memo of items the build took them from, and the number of the build. */
  memo: object;
  build: number;
  /** The memo's count of writes when the build began, and when the scene's items were last made. */
  start: number;
  end: number;
  /** Ids whose items are not those the build before left (made anew, or not reached by it). */
  fresh: readonly string[];
  /** Ids with fewer shown children than the index lists (folded, or children drawn elsewhere). */
  partial: readonly string[];
}
