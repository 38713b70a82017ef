/**
 * The runtime state that the drawing, camera, tabs, toolbar and outline
 * share. Temporary home: the page-wide runtime state module replaces this
 * object once it lands, with the same field names.
 */
import type { MapRecord, StoreRecord } from "../model/types";
import type { Camera } from "../camera/math";
import type { Scene } from "../paint/layout-api";
import type { Tween } from "../paint/tween-types";

export type ViewMode = "map" | "outline";
export type SaveState = "clean" | "saving" | "saved" | "blocked" | "error";

export interface TabEditing {
  mapId: string;
  before: unknown;
}

export interface PageState {
  store: StoreRecord;
  storageRecovered: boolean;
  selected: string | null;
  selectedIds: Set<string>;
  viewMode: ViewMode;
  focusMode: boolean;
  saveState: SaveState;
  lastSavedAt: number;
  /** The open in-place rename, owned by the editing code; painting only reads its node id. */
  editing: { id: string } | null;
  revealNext: boolean;
  revealOnce: Set<string>;
  viewTarget: (Camera & { key: string }) | null;
  viewRaf: number;
  REDUCED_MOTION: boolean;
  libHidden: boolean;
  libOverlayOpen: boolean;
  inspHidden: boolean;
  inspOverlayOpen: boolean;
  viewports: Map<string, Camera>;
  world: SVGGElement | null;
  branchesG: SVGGElement | null;
  nodesG: SVGGElement | null;
  scene: Scene | null;
  tween: Tween | null;
  tabEditing: TabEditing | null;
  findHighlightId: string | null;
  hoveredNode: string | null;
  toolsArmed: boolean;
  canvasSize: { w: number; h: number };
}

function emptyStore(): StoreRecord {
  return { version: 1, activeMapId: "", openTabs: [], favorites: [], trash: [], maps: {} };
}

/** The one state object of the page. `store` is replaced at start by the store loader. */
export const state: PageState = {
  store: emptyStore(),
  storageRecovered: false,
  selected: null,
  selectedIds: new Set(),
  viewMode: "map",
  focusMode: false,
  saveState: "clean",
  lastSavedAt: 0,
  editing: null,
  revealNext: true,
  revealOnce: new Set(),
  viewTarget: null,
  viewRaf: 0,
  REDUCED_MOTION: typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches,
  libHidden: false,
  libOverlayOpen: false,
  inspHidden: false,
  inspOverlayOpen: false,
  viewports: new Map(),
  world: null,
  branchesG: null,
  nodesG: null,
  scene: null,
  tween: null,
  tabEditing: null,
  findHighlightId: null,
  hoveredNode: null,
  toolsArmed: false,
  canvasSize: { w: 0, h: 0 },
};

/** The active map, or undefined. */
export function currentMap(): MapRecord | undefined {
  const s = state.store;
  if (!s || !s.maps || !Object.prototype.hasOwnProperty.call(s.maps, s.activeMapId)) return undefined;
  return s.maps[s.activeMapId];
}

/** The element with `id`, or null. */
export function byId<T extends HTMLElement = HTMLElement>(id: string): T | null {
  return document.getElementById(id) as T | null;
}
