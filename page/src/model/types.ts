/** The records of the map document store, as kept in page storage and saved through the host. */

/** A node's placement in one drawing, as an offset from its parent. */
export interface ViewHint {
  /** Offset of the node's anchor from the parent's exit point (the root: its anchor in world coordinates). */
  x: number;
  y: number;
  /** 1: the node grows to the right of its parent; -1: to the left. */
  side: 1 | -1;
  /** The node is held by `rel` instead of `x`/`y`. */
  pinned?: true;
  /** With `pinned`: offset of the node's anchor from the parent's own anchor. */
  rel?: { x: number; y: number };
  /** Sideways bend of the node's Organic branch; absent below 0.01 in magnitude. */
  bend?: number;
}

export type ViewId = "classic" | "organic";
export type ShapeId = "frame" | "oval" | "rect" | "underline" | "none";

export interface NodeRecord {
  id: string;
  text: string;
  note: string;
  parent: string | null;
  color: string | null;
  folded: boolean;
  shape: ShapeId | null;
  viewHints: Partial<Record<ViewId, ViewHint>>;
  created: number;
  modified: number;
  order: number;
}

/** Absolute positions from older data, waiting to be turned into hints. */
export interface LegacyLayout {
  view: ViewId;
  xy: Record<string, { x: number; y: number }>;
}

export interface MapRecord {
  id: string;
  name: string;
  created: number;
  modified: number;
  rootId: string;
  nodes: Record<string, NodeRecord>;
  view: ViewId;
  legacy?: LegacyLayout;
  trashedAt?: number;
  importDigest?: string;
  importSource?: string;
}

export interface StoreRecord {
  version: 1;
  activeMapId: string;
  openTabs: string[];
  favorites: string[];
  trash: string[];
  maps: Record<string, MapRecord>;
}

/** Written in place of the store in page storage while the maps live in the library folder. */
export interface StorePointer {
  version: 1;
  storageRole: "local-pointer";
  libraryMode: true;
  activeMapId: string;
  openTabs: string[];
  favorites: string[];
  trash: string[];
  maps: Record<string, never>;
}
