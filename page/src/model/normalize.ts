/**
 * Normalisation of stores and maps that enter the page from outside (page
 * storage, the host's library snapshot, a merged disk store, imports). Bad
 * fields are repaired one by one; only a map without a usable root rejects.
 */
import { hasOwn, now } from "./basics";
import { cleanHints } from "./hints";
import { normalizeView } from "./records";
import type { LegacyLayout, MapRecord, NodeRecord, StoreRecord } from "./types";
import { isShape, isView } from "./vocabulary";

type Loose = Record<string, unknown>;


function isObject(value: unknown): value is Loose {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function finite(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

/** Hex (3 to 8 digits), a functional rgb/hsl form of numbers only, or a plain colour word. */
const COLOR_FORMS = [
  /^#[0-9a-f]{3,8}$/i,
  /^(?:rgb|rgba|hsl|hsla)\([0-9.%,/+\-\s]*\)$/i,
  /^[a-z]{3,20}$/i,
];

/** Whether `value` is a colour in one of the accepted forms (nothing that could carry markup or style text). */
export function isSafeColor(value: unknown): value is string {
  return typeof value === "string" && COLOR_FORMS.some((re) => re.test(value));
}

/**
 * The absolute positions of an older hand-arranged map as {view, xy}, or
 * null. Never for a map with any view hint or fewer than two nodes; the
 * positions come from `legacy` {view, xy}, else (with `layoutMode`
 * "manual") from the nodes' own `x`/`y`; every node needs finite
 * coordinates (all or nothing).
 */
export function legacyLayout(map: unknown): LegacyLayout | null {
  if (!isObject(map) || !isObject(map.nodes)) return null;
  const entries = Object.entries(map.nodes);
  if (entries.length < 2) return null;
  if (entries.some(([, n]) => isObject(n) && isObject(n.viewHints) && Object.keys(n.viewHints).length > 0)) return null;
  let view: unknown;
  let positions: Loose;
  if (isObject(map.legacy) && isObject(map.legacy.xy)) {
    view = map.legacy.view;
    positions = map.legacy.xy;
  } else if (map.layoutMode === "manual") {
    const style = map.renderStyle;
    view = style === "classic" ? "classic" : style === undefined || style === null || style === "organic" ? "organic" : null;
    positions = map.nodes;
  } else {
    return null;
  }
  if (!isView(view)) return null;
  const xy: Record<string, { x: number; y: number }> = {};
  for (const [id] of entries) {
    const p = hasOwn(positions, id) ? positions[id] : undefined;
    if (!isObject(p) || !finite(p.x) || !finite(p.y)) return null;
    xy[id] = { x: p.x, y: p.y };
  }
  return { view, xy };
}

/** Repairs one node in place; `key` is its key in `nodes`, `map` supplies fallback times. */
function normalizeNode(raw: Loose, key: string, map: MapRecord): void {
  // The key is what every lookup uses, so an id that disagrees with it is replaced.
  raw.id = key;
  raw.text = raw.text === null || raw.text === undefined ? "Untitled" : String(raw.text);
  raw.note = raw.note === null || raw.note === undefined || raw.note === "" ? "" : String(raw.note);
  raw.folded = Boolean(raw.folded);
  raw.color = isSafeColor(raw.color) ? raw.color : null;
  raw.shape = isShape(raw.shape) ? raw.shape : null;
  raw.viewHints = cleanHints(raw.viewHints);
  delete raw.x;
  delete raw.y;
  raw.order = finite(raw.order) ? raw.order : 0;
  raw.created = finite(raw.created) ? raw.created : map.created;
  raw.modified = finite(raw.modified) ? raw.modified : map.modified;
  if (typeof raw.parent !== "string") raw.parent = null;
}

/**
 * Normalises one map in place; false when it is unusable (not an object, no
 * `rootId`, no `nodes`, or `nodes` lacks the root). `id` is the map's key in
 * the store and becomes its `id`. The root's `parent` is forced to null so
 * no walk up from any node can loop through the root.
 */
export function normalizeMapData(map: unknown, id?: string): map is MapRecord {
  if (!isObject(map)) return false;
  const rootId = typeof map.rootId === "number" && Number.isFinite(map.rootId) ? String(map.rootId) : map.rootId;
  if (typeof rootId !== "string" || !rootId || !isObject(map.nodes)) return false;
  const nodes = map.nodes;
  if (!hasOwn(nodes, rootId) || !isObject(nodes[rootId])) return false;
  map.rootId = rootId;
  // A key that disagrees with the stored id wins: the store finds the map by its key.
  map.id = id || (typeof map.id === "string" && map.id ? map.id : "");
  const rootText = (nodes[rootId] as Loose).text;
  map.name = map.name ? String(map.name) : rootText !== null && rootText !== undefined && rootText !== "" ? String(rootText) : "Untitled map";

  const legacy = legacyLayout(map);
  if (legacy) map.legacy = legacy;
  else delete map.legacy;

  map.view = normalizeView(map.view || (map.renderStyle === "classic" ? "classic" : undefined));
  if (legacy) map.view = legacy.view;
  delete map.layoutMode;
  delete map.renderStyle;

  map.created = finite(map.created) ? map.created : now();
  map.modified = finite(map.modified) ? map.modified : now();

  for (const key of Object.keys(nodes)) {
    const node = nodes[key];
    // An entry that is not a record carries no topic; dropping it keeps the walks safe.
    if (!isObject(node)) {
      delete nodes[key];
      continue;
    }
    normalizeNode(node, key, map as unknown as MapRecord);
  }
  (nodes[rootId] as unknown as NodeRecord).parent = null;
  return true;
}

/** The ids of `list` that name own keys of `maps`, each once, in first-seen order ([] when not a list). */
function existingIds(list: unknown, maps: Loose): string[] {
  if (!Array.isArray(list)) return [];
  const seen = new Set<string>();
  const out: string[] = [];
  for (const id of list) {
    if (typeof id !== "string" || seen.has(id) || !hasOwn(maps, id)) continue;
    seen.add(id);
    out.push(id);
  }
  return out;
}

/**
 * Normalises a parsed store in place and returns it, or null when it cannot
 * be used (not an object with an object `maps`, an active id that names no
 * map, or any unusable map). Afterwards every list names existing maps once
 * each, the active map has a tab, at least one map lies outside Trash, a
 * trashed map is neither active, nor a tab, nor a favourite, and only maps in
 * Trash carry `trashedAt`. `version` and unknown fields are left as they are.
 * With `only`, just those maps are normalised: the others are already (the
 * live store's own maps, merged with a few read from disk).
 */
export function normalizeStore(data: unknown, only?: readonly string[]): StoreRecord | null {
  if (!isObject(data) || !isObject(data.maps)) return null;
  const maps = data.maps;
  const keys = Object.keys(maps);
  if (keys.length === 0) {
    data.activeMapId = typeof data.activeMapId === "string" ? data.activeMapId : "";
    data.openTabs = existingIds(data.openTabs, maps);
    data.favorites = existingIds(data.favorites, maps);
    data.trash = existingIds(data.trash, maps);
    return data as unknown as StoreRecord;
  }
  let active = data.activeMapId;
  if (typeof active !== "string" || !active || !hasOwn(maps, active)) return null;
  for (const key of only ?? keys) {
    if (hasOwn(maps, key) && !normalizeMapData(maps[key], key)) return null;
  }

  let openTabs = existingIds(data.openTabs, maps);
  if (!openTabs.includes(active)) openTabs.push(active);
  let favorites = existingIds(data.favorites, maps);
  const trash = existingIds(data.trash, maps);

  if (trash.length) {
    // Everything in Trash: free the newest so one map stays usable.
    if (keys.every((k) => trash.includes(k))) trash.shift();
    const inTrash = new Set(trash);
    const alive = keys.filter((k) => !inTrash.has(k));
    openTabs = openTabs.filter((id) => !inTrash.has(id));
    favorites = favorites.filter((id) => !inTrash.has(id));
    if (inTrash.has(active)) active = openTabs[0] ?? alive[0];
    if (!openTabs.length) openTabs = [active as string];
  }
  // trashedAt marks exactly the maps in Trash: a map freed above (or listed nowhere) loses it.
  const inTrash = new Set(trash);
  for (const key of keys) {
    if (!inTrash.has(key)) delete (maps[key] as Loose).trashedAt;
  }

  data.activeMapId = active;
  data.openTabs = openTabs;
  data.favorites = favorites;
  data.trash = trash;
  return data as unknown as StoreRecord;
}
