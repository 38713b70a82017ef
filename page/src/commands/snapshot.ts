/**
 * The native menu's state as a plain record: which commands are available,
 * which marks are set, the recent maps, the open tabs and the active map.
 * Built from a plain description of the page, so every rule is tested
 * without a page.
 */
import { indexMap } from "../layout/tree-index";
import { oncePerRefresh } from "../model/map-facts";
import { nodeOf } from "../model/tree";
import type { MapRecord, NodeRecord, StoreRecord } from "../model/types";
import { MENU_SHAPES, SHAPE_PREFIX } from "./ids";
import { hasOwn } from "../model/basics";

/** One entry of Recent Maps or Open Tabs. */
export interface DocumentEntry {
  id: string;
  name: string;
}

/** What the page publishes for the native menu. */
export interface MenuSnapshot {
  enabled: string[];
  checked: string[];
  recent: DocumentEntry[];
  tabs: DocumentEntry[];
  activeId: string;
}

/** The facts about the page the snapshot is built from. */
export interface MenuFacts {
  store: Pick<StoreRecord, "maps" | "openTabs" | "activeMapId" | "trash">;
  viewMode: "map" | "outline";
  /** The primary selected node id. */
  selected: string | null;
  /** The highlighted set. */
  selectedIds: ReadonlySet<string>;
  /** A modal overlay is shown. */
  modal: boolean;
  /** A text field has the focus. */
  typing: boolean;
  /** The focused field can undo (redo) its own text. */
  fieldCanUndo: boolean;
  fieldCanRedo: boolean;
  /** Map commands may run now (no overlay, no typing, no drag or pan). */
  mapCommandsAllowed: boolean;
  /** The lengths of the current map's undo and redo lists. */
  undoDepth: number;
  redoDepth: number;
  focusMode: boolean;
  libraryShown: boolean;
  inspectorVisible: boolean;
}

/** How many maps Recent Maps lists. */
export const RECENT_LIMIT = 12;
/** The name shown for a map whose name is empty. */
export const UNTITLED_NAME = "Untitled Map";

/** Always available, also behind a sheet: closing is never greyed out. */
const ALWAYS = ["close-tab", "close-window", "quit"];
/** Available while no modal overlay is shown. */
const UNLESS_MODAL = [
  "new-map",
  "open-library",
  "open-map",
  "save",
  "rename-map",
  "import",
  "export-json",
  "export-md",
  "find",
  "palette",
  "help",
  "shortcuts",
  "quick-entry",
];


function currentMapOf(store: MenuFacts["store"]): MapRecord | undefined {
  return typeof store.activeMapId === "string" && hasOwn(store.maps, store.activeMapId) ? store.maps[store.activeMapId] : undefined;
}

function entry(map: MapRecord): DocumentEntry {
  return { id: map.id, name: map.name || UNTITLED_NAME };
}

/** The maps outside the trash, newest change first (equal stamps keep the store's order), at most twelve. */
export function recentMaps(store: MenuFacts["store"]): DocumentEntry[] {
  const trash = new Set(store.trash);
  return Object.keys(store.maps)
    .filter((id) => !trash.has(id))
    .map((id, at) => ({ map: store.maps[id], at }))
    .sort((a, b) => (b.map.modified || 0) - (a.map.modified || 0) || a.at - b.at)
    .slice(0, RECENT_LIMIT)
    .map(({ map }) => entry(map));
}

/** The open tabs that name an existing map, in tab order. */
export function openTabEntries(store: MenuFacts["store"]): DocumentEntry[] {
  return store.openTabs.filter((id) => hasOwn(store.maps, id)).map((id) => entry(store.maps[id]));
}

/**
 * Whether `id` has children, from the tree index: within a refresh of the chrome the status line
 * has read it already, and outside one the index kept from the last read is brought up to date
 * from what changed since, where a scan for a leaf's children would read every node.
 */
function nodeHasChildren(map: MapRecord, id: string): boolean {
  return (oncePerRefresh(map, "index", indexMap).kids.get(id)?.length ?? 0) > 0;
}

/** The one shape the node (or the selection it leads) shows, or null when they differ. */
function sharedShape(map: MapRecord, node: NodeRecord, selectedIds: ReadonlySet<string>): string | null {
  const targets = selectedIds.size > 1 && selectedIds.has(node.id) ? [...selectedIds].filter((id) => nodeOf(map, id)) : [node.id];
  const shapes = new Set(targets.map((id) => map.nodes[id].shape ?? "default"));
  return shapes.size === 1 ? [...shapes][0] : null;
}

/** The snapshot for the page described by `facts`. */
export function buildMenuSnapshot(facts: MenuFacts): MenuSnapshot {
  const map = currentMapOf(facts.store);
  const node = map ? nodeOf(map, facts.selected) : undefined;
  const mapReady = facts.mapCommandsAllowed && !!map;
  const inMapMode = facts.viewMode !== "outline";

  const checked = [inMapMode ? "view-map" : "view-outline", map ? `view-${map.view === "classic" ? "classic" : "organic"}` : "view-organic"];
  const enabled = [...ALWAYS];
  if (!facts.modal) enabled.push(...UNLESS_MODAL);
  if (facts.typing) {
    if (facts.fieldCanUndo) enabled.push("undo");
    if (facts.fieldCanRedo) enabled.push("redo");
  } else if (mapReady) {
    if (facts.undoDepth > 0) enabled.push("undo");
    if (facts.redoDepth > 0) enabled.push("redo");
  }
  if (!facts.modal && facts.store.openTabs.length > 1) enabled.push("next-tab", "previous-tab");
  if (mapReady && map) {
    enabled.push("view-map", "view-outline", "library", "inspector", "focus");
    if (inMapMode) enabled.push("view-classic", "view-organic", "arrange-map");
    if (node) {
      enabled.push("child", "note", "rename-node", "color", ...MENU_SHAPES.map((s) => SHAPE_PREFIX + s));
      const hasParent = !!node.parent && !!nodeOf(map, node.parent);
      if (hasParent) enabled.push("sibling", "delete-node");
      if (nodeHasChildren(map, node.id)) enabled.push("fold");
      if (hasParent && inMapMode) enabled.push("arrange-branch");
      const shape = sharedShape(map, node, facts.selectedIds);
      if (shape !== null) checked.push(SHAPE_PREFIX + shape);
    }
  }
  if (!facts.focusMode && facts.libraryShown) checked.push("library");
  if (!facts.focusMode && facts.inspectorVisible) checked.push("inspector");
  if (facts.focusMode) checked.push("focus");

  return {
    enabled,
    checked,
    recent: recentMaps(facts.store),
    tabs: openTabEntries(facts.store),
    activeId: map ? map.id : "",
  };
}
