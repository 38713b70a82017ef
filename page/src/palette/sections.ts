/**
 * What the command palette lists for a query: its fixed actions, the nodes
 * of the open map, the library's maps and, when nothing else matched, an
 * offer to create a node. Pure over the store and a few facts about the
 * page, so the lists are tested without a page; `palette.ts` renders them
 * and carries a chosen row out.
 */
import { cutText } from "../editing/text";
import { formatRelative } from "../model/dates";
import { childrenOf, effectiveColor, mapDotColor, nodeOf } from "../model/tree";
import type { MapRecord, NodeRecord, StoreRecord } from "../model/types";
import { liveMapIds } from "../library-sidebar/rows";
import { keyCaps } from "../ui/shortcuts";

export type PaletteActionId =
  | "child"
  | "sibling"
  | "rename"
  | "fold"
  | "delete"
  | "fit"
  | "view-classic"
  | "view-organic"
  | "arrange-map"
  | "arrange-branch"
  | "focus"
  | "inspector"
  | "library"
  | "outline"
  | "map"
  | "newmap"
  | "quickentry";

/** One fixed action of the palette. */
export interface PaletteAction {
  id: PaletteActionId;
  label: string;
  keys: string[];
  icon: string;
  /** The action works on the open map and is left out while none is open. */
  needsMap: boolean;
}

/** What running a row does. */
export type PaletteRun =
  | { kind: "action"; id: PaletteActionId }
  | { kind: "node"; id: string }
  | { kind: "map"; id: string }
  | { kind: "create"; text: string; parentId: string };

/** One row of the palette. */
export interface PaletteItem {
  type: "action" | "node" | "map" | "create";
  label: string;
  sub?: string;
  keys?: string[];
  icon?: string;
  color?: string;
  action: PaletteRun;
}

export interface PaletteSection {
  title: string;
  rows: PaletteItem[];
}

/** What the lists are built from. */
export interface PaletteInput {
  store: StoreRecord;
  /** The active map, or undefined when none is open. */
  map: MapRecord | undefined;
  /** The primary selection (only counted when it names a node of `map`). */
  selected: string | null;
  /** The search text as typed. */
  query: string;
  /** Whether the library panel is shown now. */
  libraryShown: boolean;
  /** The clock for the maps' modification times. */
  now: number;
}

/** At most this many node rows and map rows. */
export const PALETTE_MAX_NODES = 10;
export const PALETTE_MAX_MAPS = 6;

/** The actions in display order; the library label follows whether the library is shown. */
export function paletteActions(libraryShown: boolean): PaletteAction[] {
  const a = (id: PaletteActionId, label: string, keys: string[], icon: string, needsMap = true): PaletteAction => ({ id, label, keys, icon, needsMap });
  return [
    a("child", "New child", ["Tab"], "child"),
    a("sibling", "New sibling", ["↵"], "sibling"),
    a("rename", "Rename node", ["F2"], "note"),
    a("fold", "Toggle fold", ["Space"], "chev"),
    a("delete", "Delete node", ["⌫"], "trash"),
    a("fit", "Fit map", ["0"], "fit"),
    a("view-classic", "Classic view", keyCaps("CmdOrCtrl+1"), "classic"),
    a("view-organic", "Organic view", keyCaps("CmdOrCtrl+2"), "organic"),
    a("arrange-map", "Arrange map", keyCaps("CmdOrCtrl+Shift+L"), "arrange"),
    a("arrange-branch", "Arrange branch", keyCaps("CmdOrCtrl+Alt+L"), "arrange"),
    a("focus", "Focus mode", keyCaps("CmdOrCtrl+Backslash"), "fit", false),
    a("inspector", "Toggle inspector", [], "inspector", false),
    a("library", libraryShown ? "Hide library" : "Show library", keyCaps("Ctrl+Super+S"), "sidebar", false),
    a("outline", "Outline view", [], "outline"),
    a("map", "Map view", [], "map"),
    a("newmap", "New map", keyCaps("CmdOrCtrl+N"), "plus", false),
    a("quickentry", "Quick entry", [], "note", false),
  ];
}

/** The primary selection when it names a node of `map`, else the root. */
export function primaryOrRoot(map: MapRecord, selected: string | null): string {
  return selected && nodeOf(map, selected) ? selected : map.rootId;
}

/**
 * The palette's sections for `input`, empty ones left out: "Actions",
 * "Go to node" (titled "Nodes" with a query), "Maps", and "Create" when a
 * query matched neither a node nor a map.
 */
export function buildPaletteSections(input: PaletteInput): PaletteSection[] {
  const { store, map } = input;
  const q = input.query.trim().toLowerCase();
  const matches = (value: string | null | undefined) => !q || String(value ?? "").toLowerCase().includes(q);
  const sections: PaletteSection[] = [];

  const actions = paletteActions(input.libraryShown)
    .filter((a) => (map || !a.needsMap) && matches(a.label))
    .map<PaletteItem>((a) => ({
      type: "action",
      label: a.label,
      ...(a.keys.length ? { keys: a.keys } : {}),
      icon: a.icon,
      action: { kind: "action", id: a.id },
    }));
  if (actions.length) sections.push({ title: "Actions", rows: actions });

  const nodes: PaletteItem[] = [];
  if (map) {
    // The main branches are looked up once for all the rows' colours, not once per row.
    let mains: NodeRecord[] | undefined;
    for (const node of Object.values(map.nodes)) {
      if (nodes.length >= PALETTE_MAX_NODES) break;
      if (!matches(node.text) && !matches(node.note)) continue;
      const parent = nodeOf(map, node.parent);
      nodes.push({
        type: "node",
        label: node.text,
        sub: node.id === map.rootId ? "Root" : (parent?.text ?? ""),
        color: effectiveColor(node.id, map, (mains ??= childrenOf(map.rootId, map))),
        action: { kind: "node", id: node.id },
      });
    }
  }
  if (nodes.length) sections.push({ title: q ? "Nodes" : "Go to node", rows: nodes });

  const maps: PaletteItem[] = [];
  for (const id of liveMapIds(store)) {
    if (maps.length >= PALETTE_MAX_MAPS) break;
    const m = store.maps[id];
    if (!matches(m.name)) continue;
    maps.push({
      type: "map",
      label: m.name,
      sub: formatRelative(m.modified, input.now),
      color: mapDotColor(m),
      action: { kind: "map", id },
    });
  }
  if (maps.length) sections.push({ title: "Maps", rows: maps });

  if (q && map && !nodes.length && !maps.length) {
    // Typed node texts are at most 60 characters, as in the rename editor.
    const text = cutText(input.query.trim());
    const parentId = primaryOrRoot(map, input.selected);
    const primary = input.selected ? nodeOf(map, input.selected) : undefined;
    sections.push({
      title: "Create",
      rows: [
        {
          type: "create",
          label: `Create “${text}”`,
          sub: "as a child of " + (primary ? primary.text : map.name),
          icon: "plus",
          action: { kind: "create", text, parentId },
        },
      ],
    });
  }
  return sections;
}

/** The rows of `sections` in display order. */
export function flattenSections(sections: PaletteSection[]): PaletteItem[] {
  return sections.flatMap((s) => s.rows);
}

/** The highlight after the rows changed: on the last row when beyond it, 0 when there are none. */
export function clampIndex(index: number, count: number): number {
  if (count <= 0) return 0;
  return Math.min(Math.max(0, Math.floor(index) || 0), count - 1);
}
