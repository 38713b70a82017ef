/**
 * The record of what the disk held when the library last looked (a stable
 * text and a `modified` stamp per map, and the set of map ids).
 */
import { type LibraryGlobals, pageGlobals, setHas } from "./library-globals";
import { stampOf } from "./library-merge";
import { opalWrightStableJson } from "./stable-json";
import { hasOwn } from "../../page/src/model/basics";

type Json = Record<string, unknown>;


function isObject(value: unknown): value is Json {
  return value !== null && typeof value === "object";
}

function mapsOfValue(value: unknown): Json {
  return isObject(value) && isObject(value.maps) ? value.maps : {};
}

/**
 * Sets `baselines[id]` to the stable text of the map whose JSON text is
 * `text`, written only when it is first read: a save records a baseline for
 * every map it wrote, and most are never read before the next save replaces
 * them (a merge reads them), while writing one costs several passes over the
 * map. Assigning the member makes it a plain one.
 */
function setLazyBaseline(baselines: Record<string, string>, id: string, text: string): void {
  let stable: string | undefined;
  Object.defineProperty(baselines, id, {
    enumerable: true,
    configurable: true,
    get: () => (stable ??= opalWrightStableJson(JSON.parse(text))),
    set(this: Record<string, string>, value: string) {
      setData(this, id, value);
    },
  });
}

/** Sets `record[id]` to `value` as a plain member (whatever member stood there). */
function setData(record: Record<string, string>, id: string, value: string): void {
  Object.defineProperty(record, id, { value, writable: true, enumerable: true, configurable: true });
}

/** A copy of a baselines record that keeps its baselines not yet written as they are. */
function copyBaselines(baselines: Record<string, string> | undefined): Record<string, string> {
  return Object.defineProperties({}, Object.getOwnPropertyDescriptors(baselines ?? {}));
}

/**
 * Records one disk map: the live copy's stable text when its stamp is the disk's, else the disk
 * copy's. The copy is taken as its JSON text now (the live copy changes with every edit), and
 * the stable text is written from it when first read, as a save records its baselines.
 */
function recordDiskMap(id: string, diskMap: unknown, liveMaps: Json, baselines: Record<string, string>, modified: Record<string, number>): void {
  const diskStamp = stampOf(isObject(diskMap) ? diskMap.modified : undefined);
  const liveMap = hasOwn(liveMaps, id) ? liveMaps[id] : undefined;
  const sameStamp = isObject(liveMap) && stampOf(liveMap.modified) === diskStamp;
  const source = sameStamp ? liveMap : diskMap;
  const text = isObject(source) ? JSON.stringify(source) : undefined;
  if (typeof text === "string") setLazyBaseline(baselines, id, text);
  else setData(baselines, id, opalWrightStableJson(source));
  modified[id] = diskStamp;
}

/**
 * Replaces the baselines with the disk store `disk` (a text, whose parse
 * failure is thrown, or a store value): per disk map, the stable text of the
 * live map when the live store has it with the same `modified` (its
 * normalised, in-memory form, so that filled-in defaults never look like an
 * edit), else of the disk map; its recorded stamp is the disk map's; the id
 * set is the disk's map ids.
 */
export function opalWrightAdvanceDiskBaselines(disk: string | object, live: unknown, globals: LibraryGlobals = pageGlobals()): void {
  const diskMaps = mapsOfValue(typeof disk === "string" ? JSON.parse(disk) : disk);
  const liveMaps = mapsOfValue(live);
  const baselines: Record<string, string> = {};
  const modified: Record<string, number> = {};
  for (const id of Object.keys(diskMaps)) recordDiskMap(id, diskMaps[id], liveMaps, baselines, modified);
  globals.__opalWrightDiskBaselines = baselines;
  globals.__opalWrightDiskModified = modified;
  globals.__opalWrightDiskMapIds = new Set(Object.keys(diskMaps));
}

/**
 * Advances the baselines by a scan's delta only: the maps `diskMaps` changed
 * or added on disk are recorded as `opalWrightAdvanceDiskBaselines` records
 * them, the `removed` ones leave every table (except those whose file could
 * not be read, `held`: what is known of them stays), and the rest is kept.
 */
export function opalWrightAdvanceSomeBaselines(
  diskMaps: Json,
  removed: readonly string[],
  live: unknown,
  held: ReadonlySet<string>,
  globals: LibraryGlobals = pageGlobals(),
): void {
  const liveMaps = mapsOfValue(live);
  const baselines = copyBaselines(globals.__opalWrightDiskBaselines);
  const modified: Record<string, number> = { ...(globals.__opalWrightDiskModified || {}) };
  const ids = new Set<string>(globals.__opalWrightDiskMapIds || []);
  for (const id of Object.keys(diskMaps)) {
    recordDiskMap(id, diskMaps[id], liveMaps, baselines, modified);
    ids.add(id);
  }
  for (const id of removed) {
    if (held.has(id)) continue;
    delete baselines[id];
    delete modified[id];
    ids.delete(id);
  }
  globals.__opalWrightDiskBaselines = baselines;
  globals.__opalWrightDiskModified = modified;
  globals.__opalWrightDiskMapIds = ids;
}

/** The part of a save report the baselines use. */
export interface SavedReport {
  skipped?: unknown;
}

/**
 * Records a save of the store text `bodyJson`: the report's skipped maps join
 * the refused set and dirty maps that were written leave it; deleted maps
 * leave every table; every saved map that was not refused gets the saved text
 * and stamp as its baseline. A refused map keeps its old baseline, so its
 * local edits are never taken as already stored. With `texts` (each map of
 * the body with its JSON text and `modified` value) the body is not read
 * again, and each baseline is written when first read.
 */
export function opalWrightNoteSavedBaselines(
  bodyJson: string,
  report: SavedReport | null | undefined,
  deletedIds: readonly string[],
  dirtyIds: readonly string[],
  globals: LibraryGlobals = pageGlobals(),
  texts?: ReadonlyMap<string, { text: string; modified?: unknown }>,
): void {
  const refused = globals.__opalWrightRefusedMapIds instanceof Set ? globals.__opalWrightRefusedMapIds : new Set<string>();
  globals.__opalWrightRefusedMapIds = refused;
  const skipped: unknown[] = report && Array.isArray(report.skipped) ? report.skipped : [];
  for (const id of skipped) if (typeof id === "string") refused.add(id);
  for (const id of dirtyIds) if (!skipped.includes(id)) refused.delete(id);

  const baselines = copyBaselines(globals.__opalWrightDiskBaselines);
  const modified: Record<string, number> = { ...(globals.__opalWrightDiskModified || {}) };
  const ids = new Set<string>(globals.__opalWrightDiskMapIds || []);
  for (const id of deletedIds) {
    delete baselines[id];
    delete modified[id];
    ids.delete(id);
    refused.delete(id);
  }
  if (texts) {
    for (const [id, map] of texts) {
      if (setHas(refused, id)) continue;
      setLazyBaseline(baselines, id, map.text);
      modified[id] = stampOf(map.modified);
      ids.add(id);
    }
  } else {
    const saved = mapsOfValue(JSON.parse(bodyJson));
    for (const id of Object.keys(saved)) {
      if (setHas(refused, id)) continue;
      const map = saved[id];
      setData(baselines, id, opalWrightStableJson(map));
      modified[id] = stampOf(isObject(map) ? map.modified : undefined);
      ids.add(id);
    }
  }
  globals.__opalWrightDiskBaselines = baselines;
  globals.__opalWrightDiskModified = modified;
  globals.__opalWrightDiskMapIds = ids;
}

/** The `maps` object of the store text `raw`, or {} for an empty text, invalid JSON or missing maps. */
export function opalWrightMapsOf(raw: string | null | undefined): Json {
  if (!raw) return {};
  try {
    return mapsOfValue(JSON.parse(raw));
  } catch {
    return {};
  }
}
