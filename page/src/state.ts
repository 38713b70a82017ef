/**
 * The page-wide runtime state shared by the editor's modules. It is one
 * mutable object: modules read and write its fields (`state.selected = id`).
 * `initState` fills it once at start from the loaded store; every field has
 * its initial value before that, so importing this module has no effects.
 */
import type { PageElements } from "./elements";
import type { MapRecord, StoreRecord, ViewId } from "./model/types";
import { emptyLibraryShell } from "./store/seed";
import { activeMap } from "./model/tree";
import type { Scene } from "./layout/scene-types";
import type { SaveState } from "./save/save-path";

/** The label font list for text measurement (owned by the text geometry). */
export { FONT_STACK } from "./layout/fonts";

/** A camera over one map in one drawing: the world point at the view's origin and the zoom. */
export interface Camera {
  x: number;
  y: number;
  scale: number;
}

export interface PageState {
  /** Set by the store loader when stored data was unreadable (the boot toast reads it). */
  storageRecovered: boolean;
  /** The action of the open confirmation dialog. */
  pendingConfirmAction: (() => void) | null;
  /** The document store. */
  store: StoreRecord;
  /** The map shown at start. */
  bootMap: MapRecord | null;
  /** The primary (focused) node. */
  selected: string | null;
  /** The highlighted multi-selection. */
  selectedIds: Set<string>;
  /** The canvas mode, never saved. */
  viewMode: "map" | "outline";
  /** The inspector tab. */
  inspMode: "props" | "help";
  focusMode: boolean;
  saveState: SaveState;
  lastSavedAt: number;
  /** Why the library refused the last save ("" when it did not). */
  saveFailure: string;
  saveTimer: ReturnType<typeof setTimeout> | null;
  toastTimer: ReturnType<typeof setTimeout> | null;
  /** The open in-place rename, or null. */
  editing: unknown;
  /** The undo snapshot the inspector took before its first change, or null. */
  inspUndoSnapshot: unknown;
  /** Pointer gestures. */
  drag: unknown;
  panning: unknown;
  activePointers: Map<number, { x: number; y: number }>;
  pinch: unknown;
  /** Hover and the floating node toolbar. */
  hoveredNode: string | null;
  lastHoveredNode: string | null;
  toolsHoverId: string | null;
  lastToolsId: string | null;
  nodeToolsTimer: ReturnType<typeof setTimeout> | null;
  toolsArmed: boolean;
  /** The command palette. */
  paletteIndex: number;
  paletteItems: unknown[];
  paletteQuery: string;
  /** The next map drawing plays the reveal. */
  revealNext: boolean;
  /** The eased camera target (with the camera key it belongs to) and its animation frame. */
  viewTarget: (Camera & { key: string }) | null;
  viewRaf: number;
  /** Whether reduced motion was asked for at load: tweens are skipped. */
  REDUCED_MOTION: boolean;
  /** Side panels. */
  libHidden: boolean;
  libOverlayOpen: boolean;
  inspHidden: boolean;
  inspOverlayOpen: boolean;
  /** Cameras keyed by map id + "/" + drawing ("__empty__/map" without a map). */
  viewports: Map<string, Camera>;
  /** Undo and redo lists keyed by map id. */
  undoStacks: Map<string, unknown[]>;
  redoStacks: Map<string, unknown[]>;
  /** The SVG groups of the map drawing. */
  world: SVGGElement | null;
  branchesG: SVGGElement | null;
  nodesG: SVGGElement | null;
  /** The last built scene. */
  scene: Scene | null;
  /** Node ids to reveal once on the next paint. */
  revealOnce: Set<string>;
  /** The fixed elements of the page (set at start). */
  els: PageElements | null;
}

/** The state every field starts with. */
export function initialState(): PageState {
  return {
    storageRecovered: false,
    pendingConfirmAction: null,
    store: emptyLibraryShell(),
    bootMap: null,
    selected: null,
    selectedIds: new Set(),
    viewMode: "map",
    inspMode: "props",
    focusMode: false,
    saveState: "clean",
    lastSavedAt: 0,
    saveFailure: "",
    saveTimer: null,
    toastTimer: null,
    editing: null,
    inspUndoSnapshot: null,
    drag: null,
    panning: null,
    activePointers: new Map(),
    pinch: null,
    hoveredNode: null,
    lastHoveredNode: null,
    toolsHoverId: null,
    lastToolsId: null,
    nodeToolsTimer: null,
    toolsArmed: false,
    paletteIndex: 0,
    paletteItems: [],
    paletteQuery: "",
    revealNext: true,
    viewTarget: null,
    viewRaf: 0,
    REDUCED_MOTION: false,
    libHidden: false,
    libOverlayOpen: false,
    inspHidden: false,
    inspOverlayOpen: false,
    viewports: new Map(),
    undoStacks: new Map(),
    redoStacks: new Map(),
    world: null,
    branchesG: null,
    nodesG: null,
    scene: null,
    revealOnce: new Set(),
    els: null,
  };
}

/** The page's one state object. */
export const state: PageState = initialState();

/** What start-up hands over once the store is loaded. */
export interface StartValues {
  store: StoreRecord;
  storageRecovered: boolean;
  reducedMotion: boolean;
  els: PageElements | null;
}

/**
 * Fills the state from the loaded store: the boot map is the active map,
 * the selection its root. Every other field goes back to its initial value.
 */
export function initState(values: StartValues): PageState {
  // The page's one undo history was built over these two tables when its
  // module loaded; the menu reads the depths from them, so they are emptied
  // in place rather than replaced.
  const { undoStacks, redoStacks } = state;
  Object.assign(state, initialState(), { undoStacks, redoStacks });
  undoStacks.clear();
  redoStacks.clear();
  state.storageRecovered = values.storageRecovered;
  state.store = values.store;
  state.bootMap = activeMap(values.store) ?? null;
  state.selected = state.bootMap ? state.bootMap.rootId : null;
  state.selectedIds = new Set(state.selected ? [state.selected] : []);
  state.REDUCED_MOTION = values.reducedMotion;
  state.els = values.els;
  return state;
}
