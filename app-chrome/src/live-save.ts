/**
 * The body of a save of the live store that costs what changed, not the
 * size of the library: only maps that may have changed since they were last
 * in step with the disk are written out as text, and of those only the ones
 * whose text really differs go to the host, with the ids of every map the
 * window holds so that the host's guards still see the whole library.
 */
import { hasOwn } from "../../page/src/model/basics";

/** A map as this window last had it in step with the disk. */
export interface KnownMap {
  /** Its JSON text then. */
  text: string;
  /** The live object it was, or null when it came from a text. */
  ref: unknown;
  /** Its `stampKey` then. */
  stamp: string;
  /** Its `modified` value then (what its baseline records once saved). */
  modified?: unknown;
}

/** What a save of the live store sends, and what it records once written. */
export interface LiveSave {
  /** A store text whose `maps` hold only the changed maps; its lists are the window's. */
  store: string;
  dirtyIds: string[];
  deletedIds: string[];
  /** Every map the window holds, in its order. */
  mapIds: string[];
  /** The written maps as they will then be known. */
  texts: Map<string, KnownMap>;
}

type Json = Record<string, unknown>;

const isObject = (value: unknown): value is Json => value !== null && typeof value === "object";

/**
 * What every edit of a map that is not the active one changes: its
 * `modified` stamp (edits, renames, layout), its Trash stamp (moving to and
 * from Trash) or its name.
 */
export function stampKey(map: unknown): string {
  if (!isObject(map)) return "";
  return String(map.modified) + "|" + String(map.trashedAt) + "|" + String(map.name);
}
const listOr = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

/**
 * Which maps to write and the body to send. A map is looked at when it is
 * not known, is another object than the one known, carries another stamp
 * (`stampKey`), is the active map (where the editor works), or was refused
 * by the host before; every edit of the editor either stamps its map or
 * happens on the active map. Of those, a map is changed when its text
 * differs from the known one, and a refused map always is (it is not on disk
 * yet). Without any record (`known` null) every map is changed and none
 * deleted.
 */
export function liveSaveBody(store: unknown, known: ReadonlyMap<string, KnownMap> | null, refused: ReadonlySet<string>): LiveSave {
  const record: Json = isObject(store) ? store : {};
  const maps: Json = isObject(record.maps) ? record.maps : {};
  const mapIds = Object.keys(maps);
  const active = record.activeMapId;
  const dirtyIds: string[] = [];
  const texts = new Map<string, KnownMap>();
  const parts: string[] = [];
  for (const id of mapIds) {
    const map = maps[id];
    const stamp = stampKey(map);
    const was = known?.get(id);
    const look = !was || was.ref !== map || was.stamp !== stamp || id === active || refused.has(id);
    if (!look) continue;
    const text = JSON.stringify(map);
    if (was && text === was.text && !refused.has(id)) {
      // Unchanged after all: remember this object, so it is not looked at again.
      (was as KnownMap).ref = map;
      (was as KnownMap).stamp = stamp;
      (was as KnownMap).modified = isObject(map) ? map.modified : undefined;
      continue;
    }
    dirtyIds.push(id);
    texts.set(id, { text, ref: map, stamp, modified: isObject(map) ? map.modified : undefined });
    parts.push(JSON.stringify(id) + ":" + text);
  }
  const deletedIds = known ? [...known.keys()].filter((id) => !hasOwn(maps, id)) : [];
  const body =
    '{"activeMapId":' +
    JSON.stringify(typeof active === "string" ? active : "") +
    ',"favorites":' +
    JSON.stringify(listOr(record.favorites)) +
    ',"maps":{' +
    parts.join(",") +
    '},"openTabs":' +
    JSON.stringify(listOr(record.openTabs)) +
    ',"trash":' +
    JSON.stringify(listOr(record.trash)) +
    ',"version":' +
    JSON.stringify(typeof record.version === "number" ? record.version : 1) +
    "}";
  return { store: body, dirtyIds, deletedIds, mapIds, texts };
}
