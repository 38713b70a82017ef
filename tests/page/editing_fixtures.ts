/** A recording fake of the editor's surroundings, for the editing tests. */
import type { Editor, EditorHost } from "../../page/src/editing/context";
import type { SceneItemLike, SceneLike } from "../../page/src/editing/geometry";
import { UndoHistory } from "../../page/src/editing/undo";
import type { MapRecord, NodeRecord, StoreRecord } from "../../page/src/model/types";
import { mapOf, type NodeRow } from "./model_fixtures";

export interface FakeEditor extends Editor {
  /** Every host, save and message call in order, as "name" or "name:arg". */
  log: string[];
  toasts: string[];
  announced: string[];
  confirms: { title: string; message: string; onConfirm: () => void }[];
  sceneValue: SceneLike | null;
  outline: string[];
}

/** A store holding one map (id "m1") built from rows, active. */
export function storeOf(...maps: MapRecord[]): StoreRecord {
  const byId: Record<string, MapRecord> = {};
  for (const m of maps) byId[m.id] = m;
  return { version: 1, activeMapId: maps[0].id, openTabs: maps.map((m) => m.id), favorites: [], trash: [], maps: byId };
}

/** A map with its id set. */
export function namedMap(id: string, rows: NodeRow[]): MapRecord {
  const map = mapOf(rows);
  map.id = id;
  map.name = map.nodes[map.rootId].text;
  return map;
}

/** An editor over `store` whose host records its calls; ids of new nodes are "new1", "new2", ... */
export function fakeEditor(store: StoreRecord, clock = { t: 1000 }): FakeEditor {
  const log: string[] = [];
  let counter = 0;
  const ed = {} as FakeEditor;
  const rec = (name: string) => () => {
    log.push(name);
  };
  const host: EditorHost = {
    finishAnimation: rec("finishAnimation"),
    currentCentres: () => {
      log.push("currentCentres");
      return new Map();
    },
    scene: () => ed.sceneValue,
    ensurePlaced: () => {
      log.push("ensurePlaced");
      return [];
    },
    settle: (_m, _v, seeds) => {
      log.push("settle:" + [...seeds].sort().join(","));
      return new Set();
    },
    settleDrop: (_m, _v, seeds) => {
      // Nothing moves in the fake: the repaint has no glide.
      log.push("settle:" + [...seeds].sort().join(","), "renderMap");
      return new Set();
    },
    placeNear: (id, near) => void log.push("placeNear:" + id + "<" + near),
    revealOnce: (id) => void log.push("revealOnce:" + id),
    renderAll: (glide) => {
      log.push("renderAll");
      if (glide) log.push("tweenFrom:" + glide.ms);
    },
    renderMap: (opts) => {
      log.push("renderMap");
      if (opts?.glide) log.push("tweenFrom:" + opts.glide.ms);
    },
    renderSelection: () => void log.push("renderSelection"),
    showEditing: (id) => void log.push("showEditing:" + id),
    hideEditing: (id) => void log.push("hideEditing:" + id),
    panToNode: (id) => void log.push("panToNode:" + id),
    showConfirmDialog: (req) => {
      log.push("confirm");
      ed.confirms.push(req);
    },
    closeColorMenu: rec("closeColorMenu"),
    setActiveDescendant: () => {},
    outlineRows: () => ed.outline,
    scrollRowIntoView: (id) => void log.push("scroll:" + id),
    commitEdit: rec("commitEdit"),
  };
  const root = store.maps[store.activeMapId]?.rootId ?? null;
  Object.assign(ed, {
    log,
    toasts: [],
    announced: [],
    confirms: [],
    sceneValue: null,
    outline: [],
    state: { store, selected: root, selectedIds: new Set(root ? [root] : []), viewMode: "map", editing: null },
    host,
    history: new UndoHistory(),
    save: {
      saveSoon: () => void log.push("saveSoon"),
      saveNow: () => {
        log.push("saveNow");
        return true;
      },
    },
    messages: {
      showToast: (m: string) => {
        log.push("toast");
        ed.toasts.push(m);
      },
      announce: (m: string) => {
        log.push("announce");
        ed.announced.push(m);
      },
    },
    makeNode: (text: string, parent: string | null, color: string | null | undefined, note: string | null | undefined, order: number, stamp: number): NodeRecord => ({
      id: "new" + ++counter,
      text,
      note: note || "",
      parent,
      color: color || null,
      folded: false,
      shape: null,
      viewHints: {},
      created: stamp,
      modified: stamp,
      order,
    }),
    now: () => clock.t,
  });
  return ed;
}

/** A scene of boxes centred at the given points (each box 10 by 10), in the given order. */
export function sceneAt(points: [string, number, number][]): SceneLike {
  const info = new Map<string, SceneItemLike>();
  for (const [id, x, y] of points) {
    info.set(id, { id, m: { w: 10, h: 10 }, side: 1, A: { x, y }, C: { x, y }, box: { x: x - 5, y: y - 5, w: 10, h: 10 } });
  }
  return { view: "classic", order: points.map((p) => p[0]), info };
}
