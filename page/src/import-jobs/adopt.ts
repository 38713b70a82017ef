/** Adding an imported map to the store and opening it. */
import type { MapRecord } from "../model/types";
import type { ImportEnvironment } from "./environment";
import { hasOwn } from "../model/basics";

const HEX_COLOR = /^#[0-9a-f]{3,8}$/i;

/** The colour filter used when the import bundle is not loaded: "#" and 3 to 8 hex digits only. */
function fallbackSafeColor(value: unknown): string | null {
  return typeof value === "string" && HEX_COLOR.test(value) ? value : null;
}

/**
 * Adds an imported map to the store and opens it: open edits are committed
 * and saved first; node colours pass the colour filter (files are
 * untrusted and colours reach markup); the map gets a fresh id and a name
 * (its own, else `sourceName`, else the root's text, else "Imported map");
 * it is normalised, noted as a session map, put in the store and the tabs,
 * made active, saved, opened and arranged, and "Imported <name>" is shown.
 *
 * The root's `parent` is cleared, so a stored map whose root had a parent
 * (or sat in a parent cycle) becomes a proper tree. A map left in Trash by
 * the file it came from loses its `trashedAt`, since it joins the live maps.
 *
 * Returns the map, or null when a modal dialog is open (the toast "Close the
 * open dialog, then import again" is shown). Throws "Invalid Opalwright map
 * file" when the record cannot be normalised.
 */
export function adoptImportedMap(env: ImportEnvironment, map: MapRecord, sourceName: string): MapRecord | null {
  if (!env.flushActiveDocument(false)) {
    env.showToast("Close the open dialog, then import again");
    return null;
  }
  const bundle = env.bundle();
  const safeColor = typeof bundle?.safeColor === "function" ? bundle.safeColor : fallbackSafeColor;
  const nodes = map && typeof map.nodes === "object" && map.nodes !== null ? map.nodes : {};
  for (const node of Object.values(nodes)) {
    if (node && typeof node === "object" && node.color !== null && node.color !== undefined) {
      node.color = safeColor(node.color);
    }
  }

  map.id = env.uid("m");
  if (typeof map.name !== "string" || map.name === "") {
    const root = hasOwn(nodes, map.rootId) ? nodes[map.rootId] : undefined;
    const rootText = root && root.text !== null && root.text !== undefined ? String(root.text) : "";
    map.name = sourceName || rootText || "Imported map";
  }
  if (!env.normalizeMapData(map, map.id)) throw new Error("Invalid Opalwright map file");
  // The tree walks start at the root and stop at repeated nodes; a root that
  // still names a parent would make its own descendants look like ancestors.
  map.nodes[map.rootId].parent = null;
  delete map.trashedAt;

  env.library().noteSessionMap?.(map.id);
  const store = env.store();
  store.maps[map.id] = map;
  if (!store.openTabs.includes(map.id)) store.openTabs.push(map.id);
  store.activeMapId = map.id;
  env.saveNow();
  env.openMap(map.id);
  env.arrange(null);
  env.showToast(`Imported ${map.name}`);
  return map;
}
