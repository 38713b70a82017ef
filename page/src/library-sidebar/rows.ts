/**
 * The library panel's content as markup: which maps each section lists and
 * in which order, and the tree rows with their keys, levels and states.
 * Pure over the store, the selection, the search query and the expanded
 * keys, so the sidebar's rules are tested without a page.
 */
import { esc, icon } from "../dom";
import { indexMap } from "../layout/tree-index";
import { formatRelative } from "../model/dates";
import { oncePerRefresh } from "../model/map-facts";
import { rowFacts, type RowFacts } from "../model/row-facts";
import { drawnColour } from "../theme/colour";
import type { MapRecord, StoreRecord } from "../model/types";
import { hasOwn } from "../model/basics";

/** The section names used in row keys. */
export type SectionName = "rec" | "fav" | "all" | "res" | "trash";

/** Recents lists at most this many tab maps. */
export const RECENTS_MAX = 4;

function has(store: StoreRecord, id: string): boolean {
  return typeof id === "string" && hasOwn(store.maps, id);
}

/** The ids of the store's maps that are not in Trash, in store order. */
export function liveMapIds(store: StoreRecord): string[] {
  const trashed = new Set(store.trash);
  return Object.keys(store.maps).filter((id) => !trashed.has(id));
}

/** What each section lists: map ids in display order. */
export interface SidebarLists {
  query: string;
  /** Search matches (only with a query). */
  results: string[];
  recents: string[];
  favorites: string[];
  /** All live maps, newest `modified` first (empty with a query). */
  all: string[];
  /** Trash ids that still name a map, newest first. */
  trash: string[];
}

/** The lists of the panel for a search text (trimmed and compared in lower case). */
export function sidebarLists(store: StoreRecord, search: string): SidebarLists {
  const query = search.trim().toLowerCase();
  const trashed = new Set(store.trash);
  const live = liveMapIds(store);
  const trash = store.trash.filter((id) => has(store, id));
  if (query) {
    const results = live.filter((id) => store.maps[id].name.toLowerCase().includes(query));
    return { query, results, recents: [], favorites: [], all: [], trash };
  }
  const listed = (ids: string[]) => ids.filter((id, i) => has(store, id) && !trashed.has(id) && ids.indexOf(id) === i);
  const all = live.slice().sort((a, b) => (store.maps[b].modified || 0) - (store.maps[a].modified || 0));
  return {
    query,
    results: [],
    recents: listed(store.openTabs).slice(0, RECENTS_MAX),
    favorites: listed(store.favorites),
    all,
    trash,
  };
}

/** Whether a section's map rows open into their nodes. */
export function expandableSection(section: SectionName): boolean {
  return section === "all" || section === "res";
}

/** The state the rows are drawn from. */
export interface RowContext {
  store: StoreRecord;
  selected: string | null;
  expanded: ReadonlySet<string>;
  now: number;
  /** The canvas colour: a map dot near it is drawn shifted, as the map draws that colour. */
  canvasBg?: string;
}

const CHEVRON =
  '<svg viewBox="0 0 8 8" width="8" height="8" aria-hidden="true"><path d="M2.5 1.2 L5.8 4 L2.5 6.8" fill="none" stroke="currentColor" stroke-width="1.3" stroke-linecap="round" stroke-linejoin="round"/></svg>';

interface RowSpec {
  key: string;
  mapId: string;
  nodeId?: string;
  parentKey?: string;
  trash?: boolean;
  level: number;
  label: string;
  expandable: boolean;
  expanded: boolean;
  active: boolean;
  current: boolean;
  dot?: string;
  time?: string;
}

/** One row's markup (every text and id escaped). */
export function treeRow(r: RowSpec): string {
  const cls = ["map-row", "tree-row"];
  if (r.nodeId) cls.push("node-row");
  if (r.trash) cls.push("trash-row");
  if (r.active) cls.push("active");
  if (r.current) cls.push("current");
  let a = `class="${cls.join(" ")}" role="treeitem" tabindex="-1" data-tkey="${esc(r.key)}" data-map="${esc(r.mapId)}"`;
  if (r.nodeId) a += ` data-node="${esc(r.nodeId)}" data-parent="${esc(r.parentKey)}"`;
  if (r.trash) a += ` data-trash="1"`;
  a += ` aria-level="${r.level}" aria-selected="${r.active ? "true" : "false"}"`;
  if (r.current) a += ` aria-current="true"`;
  if (r.expandable) a += ` aria-expanded="${r.expanded ? "true" : "false"}"`;
  a += ` style="padding-left:${8 + (r.level - 1) * 14}px"`;
  let inner = `<span class="tw" data-twisty="1">${r.expandable ? CHEVRON : ""}</span>`;
  if (r.dot !== undefined) inner += `<span class="map-dot dot" style="background:${esc(r.dot)}"></span>`;
  inner += `<span class="map-name name">${esc(r.label)}</span>`;
  if (r.time !== undefined) inner += `<span class="map-time">${esc(r.time)}</span>`;
  return `<div ${a}>${inner}</div>`;
}

/** Node text as a row shows it: runs of white space as one space, "Untitled" when empty. */
export function nodeRowLabel(text: string): string {
  const t = String(text ?? "").replace(/\s+/g, " ").trim();
  return t || "Untitled";
}

/** The rows of a node's children, recursively, below an expanded row. */
export function nodeTreeRows(map: MapRecord, parentId: string, parentKey: string, level: number, ctx: RowContext): string {
  const active = ctx.store.activeMapId === map.id;
  // A parent cycle in damaged data must not make the walk endless.
  const seen = new Set<string>([parentId]);
  // The map's tree index, whose children lists are the ones a pass over the map gives: after an
  // edit the refresh has it from the repaint's scene, and a map of the library not shown keeps
  // its own until its records change.
  const index = oncePerRefresh(map, "index", indexMap).kids;
  const walk = (id: string, key: string, lvl: number): string => {
    let out = "";
    for (const child of index.get(id) ?? []) {
      if (seen.has(child.id)) continue;
      seen.add(child.id);
      const rowKey = key + ":" + child.id;
      const kids = (index.get(child.id)?.length ?? 0) > 0;
      const open = kids && ctx.expanded.has(rowKey);
      out += treeRow({
        key: rowKey,
        mapId: map.id,
        nodeId: child.id,
        parentKey: key,
        level: lvl,
        label: nodeRowLabel(child.text),
        expandable: kids,
        expanded: open,
        active: active && ctx.selected === child.id,
        current: false,
      });
      if (open) out += `<div role="group">${walk(child.id, rowKey, lvl + 1)}</div>`;
    }
    return out;
  };
  return walk(parentId, parentKey, level);
}

/** A map row of `section`, followed by its open node rows; `facts` are the map's row facts. */
export function mapTreeRow(map: MapRecord, section: SectionName, ctx: RowContext, facts: RowFacts = rowFacts(map, ctx.store.activeMapId === map.id)): string {
  const key = section + ":" + map.id;
  const expandableHere = expandableSection(section);
  const isActive = ctx.store.activeMapId === map.id;
  const noInnerSelection = !ctx.selected || ctx.selected === map.rootId || !map.nodes[ctx.selected];
  const open = isActive && (!expandableHere || noInnerSelection);
  const expandable = expandableHere && facts.hasKids;
  const expanded = expandable && ctx.expanded.has(key);
  let html = treeRow({
    key,
    mapId: map.id,
    level: 1,
    label: map.name,
    expandable,
    expanded,
    active: expandableHere && open,
    current: !expandableHere && open,
    dot: drawnColour(facts.dot, { bg: ctx.canvasBg ?? "" }),
    time: formatRelative(map.modified, ctx.now),
  });
  if (expanded) html += `<div role="group">${nodeTreeRows(map, map.rootId, key, 2, ctx)}</div>`;
  return html;
}

/** A section heading, with a count when given, followed by `rows`. */
export function section(title: string, rows: string, count?: number): string {
  const n = count === undefined ? "" : `<span class="n">${count}</span>`;
  return `<div class="sec lib-sec"><span>${esc(title)}</span>${n}</div>${rows}`;
}

/** The markup of each of the panel's containers. */
export interface SidebarMarkup {
  searchResults: string;
  recentBlock: string;
  favBlock: string;
  allList: string;
  allCount: string;
  trashList: string;
}

/** The whole panel's markup for the lists. */
export function sidebarMarkup(lists: SidebarLists, ctx: RowContext): SidebarMarkup {
  const maps = ctx.store.maps;
  // A map listed in several sections is read once.
  const facts = new Map<string, RowFacts>();
  const factsOf = (id: string): RowFacts => {
    let f = facts.get(id);
    if (!f) facts.set(id, (f = rowFacts(maps[id], ctx.store.activeMapId === id)));
    return f;
  };
  const rows = (ids: string[], sec: SectionName) => ids.map((id) => mapTreeRow(maps[id], sec, ctx, factsOf(id))).join("");
  const trashRows = lists.trash
    .map((id) => {
      const m = maps[id];
      return treeRow({
        key: "trash:" + id,
        mapId: id,
        trash: true,
        level: 1,
        label: m.name,
        expandable: false,
        expanded: false,
        active: false,
        current: false,
        dot: drawnColour(factsOf(id).dot, { bg: ctx.canvasBg ?? "" }),
        time: formatRelative(m.trashedAt ?? m.modified, ctx.now),
      });
    })
    .join("");
  const trashList = trashRows || `<div class="lib-empty">${icon("trash", "ic sm")}<span>Trash is empty</span></div>`;
  if (lists.query) {
    const res = lists.results.length
      ? section("Results", rows(lists.results, "res"), lists.results.length)
      : `<div class="lib-empty">No maps found.</div>`;
    return { searchResults: res, recentBlock: "", favBlock: "", allList: "", allCount: "", trashList };
  }
  return {
    searchResults: "",
    recentBlock: lists.recents.length ? section("Recents", rows(lists.recents, "rec")) : "",
    favBlock: lists.favorites.length ? section("Favorites", rows(lists.favorites, "fav")) : "",
    allList: lists.all.length ? rows(lists.all, "all") : `<div class="lib-empty">No maps yet.</div>`,
    allCount: String(lists.all.length),
    trashList,
  };
}
