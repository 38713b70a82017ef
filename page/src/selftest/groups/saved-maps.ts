/**
 * Saved and older maps: a hand-placed map survives a save and a
 * load exactly, and maps kept in the earlier storage forms (absolute x and y,
 * a "manual" layout mode, a render style, the second-version key) open in
 * the drawing they were laid out in, where they were.
 */
import { getView } from "../../camera/camera";
import { ensurePlaced } from "../../layout/placement";
import { buildScene } from "../../layout/scene";
import { hintOf } from "../../model/hints";
import { normalizeMapData } from "../../model/normalize";
import { childrenOf, descendantsOf } from "../../model/tree";
import type { MapRecord, ViewId } from "../../model/types";
import { layoutEnv } from "../../paint/layout-api";
import { finishTween, setMapView } from "../../paint/tween";
import { storageKeys } from "../../store/keys";
import { loadStore } from "../../store/load";
import { hooks } from "../../ui/hooks";
import { currentMap, state } from "../../ui/page-state";
import { renderAll } from "../../ui/toolbar";
import type { Scene } from "../../layout/scene-types";
import type { Pt } from "../../layout/vec";
import type { CheckList } from "../checks";
import type { SelfTestTools } from "../tools";

const KEYS = storageKeys(true);
const NEAR = 0.01;

function near(a: Pt | undefined, b: Pt | undefined): boolean {
  return !!a && !!b && Math.abs(a.x - b.x) <= NEAR && Math.abs(a.y - b.y) <= NEAR;
}

function anchors(scene: Scene | null): Map<string, Pt> {
  const out = new Map<string, Pt>();
  for (const [id, it] of scene?.info ?? []) out.set(id, { x: it.A.x, y: it.A.y });
  return out;
}

function centres(scene: Scene | null): Map<string, Pt> {
  const out = new Map<string, Pt>();
  for (const [id, it] of scene?.info ?? []) out.set(id, { x: it.C.x, y: it.C.y });
  return out;
}

function show(view: ViewId): void {
  setMapView(view, { instant: true });
  finishTween();
  renderAll();
  finishTween();
}

/** Loads the store from page storage as a page start would, and draws it. */
function loadAgain(): void {
  const loaded = loadStore({ selftest: true, globals: window, storage: () => window.localStorage });
  state.store = loaded.store;
  const map = currentMap();
  state.selected = map ? map.rootId : null;
  state.selectedIds = new Set(state.selected ? [state.selected] : []);
  state.viewports.clear();
  renderAll();
  finishTween();
}

function writeStorage(key: string, value: unknown): void {
  localStorage.setItem(key, JSON.stringify(value));
}

function nodeByText(map: MapRecord, text: string): string | undefined {
  return Object.values(map.nodes).find((n) => n.text === text)?.id;
}

function pinnedRel(map: MapRecord, id: string, view: ViewId): boolean {
  const h = hintOf(map.nodes[id], view);
  return !!h?.pinned && !!h.rel && Number.isFinite(h.rel.x) && Number.isFinite(h.rel.y);
}

/** A saved hand-placed branch with its children dragged behind it keeps every hint after a save and a load. */
function savedMap(c: CheckList, t: SelfTestTools): void {
  t.reseed();
  show("organic");
  let map = currentMap()!;
  const branch = nodeByText(map, "Before we go");
  const book = nodeByText(map, "Book flights");
  if (!branch || !book) throw new Error("the demo map has no \"Before we go\" branch");
  t.dragNode(branch, 0, 24);
  const kids = childrenOf(branch, map).map((k) => k.id);
  for (const k of kids) {
    const scene = state.scene;
    const p = scene?.info.get(branch);
    const it = scene?.info.get(k);
    if (!p || !it) continue;
    const side = p.side || 1;
    const target = p.C.x - side * (70 + it.box.w / 2);
    t.dragNode(k, (target - it.C.x) * getView().scale, 0);
  }
  const scene = state.scene;
  const p = scene?.info.get(branch);
  const behind = kids.every((k) => {
    const it = scene?.info.get(k);
    return !!it && !!p && (p.side || 1) * (it.C.x - p.C.x) < 0 && pinnedRel(map, k, "organic");
  });
  c.check("saved map: test setup has a pinned branch with every child dragged behind it", pinnedRel(map, branch, "organic") && kids.length > 0 && behind);

  const organic = t.hintsKey(map, "organic");
  const classic = t.hintsKey(map, "classic");
  const before = anchors(state.scene);
  const bookBefore = before.get(book);
  hooks.saveNow();
  loadAgain();
  map = currentMap()!;
  const same = t.hintsKey(map, "organic") === organic && t.hintsKey(map, "classic") === classic;
  c.check("saved map: reload keeps every hint and pin exactly", same && pinnedRel(map, branch, "organic") && kids.every((k) => pinnedRel(map, k, "organic")));
  const after = anchors(state.scene);
  c.check("saved map: reload keeps every word where it was", t.sameCentres(before, after));
  c.check("saved map: Book flights stays put", near(bookBefore, after.get(book)));
}

/** An older form of a map: absolute positions, "manual" layout, a render style and no drawing field. */
function legacyCopy(map: MapRecord, xy: Map<string, Pt>, style: ViewId | null): Record<string, unknown> {
  const copy = JSON.parse(JSON.stringify(map)) as Record<string, unknown> & { nodes: Record<string, Record<string, unknown>> };
  for (const [id, node] of Object.entries(copy.nodes)) {
    const p = xy.get(id)!;
    node.x = p.x;
    node.y = p.y;
    delete node.viewHints;
  }
  copy.layoutMode = "manual";
  if (style) copy.renderStyle = style;
  delete copy.view;
  return copy;
}

/** A right-side main branch with more than one shown child. */
function rightBranch(scene: Scene): string | undefined {
  for (const id of scene.order) {
    const it = scene.info.get(id);
    if (it && it.m.depth === 1 && it.side === 1 && it.kids > 1) return id;
  }
  return undefined;
}

/** A copy of the live store with its active map replaced by `map` (tabs and favourites follow). */
function storeWith(map: Record<string, unknown>): Record<string, unknown> {
  const store = JSON.parse(JSON.stringify(state.store)) as { activeMapId: string; openTabs: string[]; favorites: string[]; maps: Record<string, unknown> };
  const active = store.activeMapId;
  const id = map.id as string;
  delete store.maps[active];
  store.maps[id] = map;
  store.activeMapId = id;
  store.openTabs = store.openTabs.map((t) => (t === active ? id : t));
  store.favorites = store.favorites.map((t) => (t === active ? id : t));
  return store;
}

/** Older maps: absolute Organic anchors or Classic centres, with one branch moved across the centre. */
function olderMaps(c: CheckList, t: SelfTestTools): void {
  t.reseed();
  show("classic");
  const classicCentres = centres(state.scene);
  show("organic");
  const base = currentMap()!;
  const organicScene = state.scene!;
  const root = organicScene.info.get(base.rootId)!;
  const branch = rightBranch(organicScene);
  if (!branch) throw new Error("the demo map has no right-side branch with several children");
  const turned = new Set(descendantsOf(branch, base));
  turned.delete(branch);
  const old = anchors(organicScene);
  const b = old.get(branch)!;
  const pivot = 2 * root.A.x - b.x;
  const moved = new Map(old);
  moved.set(branch, { x: pivot, y: b.y });
  const kids = childrenOf(branch, base).map((k) => k.id);
  c.check("old saved map: test setup has children behind the word", kids.length > 1 && kids.every((k) => moved.get(k)!.x > pivot));

  // Organic: stored under the self-test key and loaded.
  writeStorage(KEYS.STORAGE_KEY, storeWith(legacyCopy(base, moved, "organic")));
  loadAgain();
  let map = currentMap()!;
  const nonRoot = Object.keys(map.nodes).filter((id) => id !== map.rootId);
  c.check(
    "old saved map: opens in Organic with every node pinned",
    map.view === "organic" && !map.legacy && nonRoot.every((id) => pinnedRel(map, id, "organic")),
  );
  let scene = state.scene;
  const subtree = [branch, ...turned];
  c.check("old saved map: whole subtree faces its side after load", subtree.every((id) => scene?.info.get(id)?.side === -1));
  const away = [branch, ...turned].every((id) => {
    const it = scene?.info.get(id);
    return (childrenOf(id, map) ?? []).every((k) => {
      const kit = scene?.info.get(k.id);
      if (!kit || !it) return true;
      const tip = it.T ?? it.A;
      return kit.A.x < tip.x;
    });
  });
  c.check("old saved map: children grow away from the word, no loops", away && t.overlapping(scene).length === 0);
  const now = anchors(scene);
  const others = [...now.keys()].filter((id) => !turned.has(id));
  c.check("old saved map: other branches open exactly where they were", others.every((id) => near(now.get(id), moved.get(id))));
  c.check(
    "old saved map: the turned subtree is the old one mirrored round its word",
    [...turned].every((id) => {
      const o = moved.get(id)!;
      return near(now.get(id), { x: 2 * pivot - o.x, y: o.y });
    }),
  );
  const key = t.hintsKey(map, "organic");
  hooks.saveNow();
  loadAgain();
  map = currentMap()!;
  c.check("old saved map: loading again changes nothing", t.hintsKey(map, "organic") === key && t.sameCentres(now, anchors(state.scene)));

  // Classic: centres instead of anchors.
  t.reseed();
  const movedCentres = new Map(classicCentres);
  const rc = classicCentres.get(base.rootId);
  const bc = classicCentres.get(branch);
  if (rc && bc) movedCentres.set(branch, { x: 2 * rc.x - bc.x, y: bc.y });
  const classicBase = JSON.parse(JSON.stringify(base)) as MapRecord;
  writeStorage(KEYS.STORAGE_KEY, storeWith(legacyCopy(classicBase, movedCentres, "classic")));
  loadAgain();
  map = currentMap()!;
  scene = state.scene;
  const drawnCentres = centres(scene);
  c.check(
    "old Classic map: opens in Classic with every centre where it was, nothing mirrored",
    map.view === "classic" && scene?.view === "classic" && [...movedCentres.keys()].every((id) => near(drawnCentres.get(id), movedCentres.get(id))),
  );

  // The Organic copy taken in while Classic is shown: placed for Classic first, for Organic later.
  t.reseed();
  show("classic");
  const imported = legacyCopy(base, moved, "organic");
  const ok = normalizeMapData(imported, imported.id as string);
  const record = imported as unknown as MapRecord;
  const env = layoutEnv();
  if (ok) ensurePlaced(record, "classic", { env, requests: new Map() });
  const noOrganic = ok && Object.values(record.nodes).every((n) => !n.viewHints.organic);
  c.check("old map imported while Classic is open keeps its Organic positions for Organic", ok && record.view === "organic" && !!record.legacy && noOrganic);
  const untouched = ok && !Object.values(record.nodes).some((n) => n.viewHints.organic?.side === -1);
  if (ok) ensurePlaced(record, "organic", { env, requests: new Map() });
  const placed = ok ? buildScene(record, "organic", { env }) : null;
  c.check(
    "old map imported while Classic is open turns its subtree only in Organic",
    untouched && !!placed && subtree.every((id) => placed.info.get(id)?.side === -1),
  );

  // The second storage version: no current store, every map Classic, the Organic copy without render style.
  t.reseed();
  show("organic");
  const plain = legacyCopy(base, old, null);
  plain.view = "classic";
  const v2 = storeWith(plain) as { maps: Record<string, Record<string, unknown>> };
  for (const m of Object.values(v2.maps)) m.view = "classic";
  const count = Object.keys(v2.maps).length;
  try {
    localStorage.removeItem(KEYS.STORAGE_KEY);
    writeStorage(KEYS.LEGACY_STORAGE_KEY, v2);
    loadAgain();
  } finally {
    localStorage.removeItem(KEYS.LEGACY_STORAGE_KEY);
  }
  map = currentMap()!;
  const maps = Object.values(state.store.maps);
  const v2Anchors = anchors(state.scene);
  c.check(
    "v2 maps load when there is no v3, in Organic and where they were",
    maps.length === count && maps.every((m) => m.view === "organic") && map.id === base.id && [...old.keys()].every((id) => near(v2Anchors.get(id), old.get(id))),
  );
  t.reseed();
}

export function runMapLoadChecks(c: CheckList, t: SelfTestTools): void {
  savedMap(c, t);
  olderMaps(c, t);
}
