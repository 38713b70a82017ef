/**
 * The inspector panel on the page: `renderInspector` brings the body up to
 * the current state, and the clicks on the tab switch and inside the body
 * run the actions their attributes name.
 */
import { normView } from "../camera/camera";
import { setMapView } from "../paint/tween";
import { panelEditor } from "../panels/editor-calls";
import { hooks } from "../ui/hooks";
import { byId, currentMap, state } from "../ui/page-state";
import { setAttrChanged } from "../dom";
import { patchChildren } from "../dom-patch";
import { setView } from "../ui/toolbar";
import { helpBody, inspectorSubject, noMapBody, propertiesBody } from "./build";
import { NOTE_FIELD, TITLE_FIELD, beginInspectorEdit, commitInspectorSnapshot, rebuild, updateTitleCounter } from "./editing";
import { hasOwn } from "../model/basics";
import { hasNode } from "../model/tree";

/** What the body showed at its last render: the tab, the map and the node edited. */
let shownKey = "";

function subjectKey(): string {
  const s = inspectorSubject(currentMap(), state.selected);
  return s ? `${state.inspMode}|${s.map.id}|${s.node.id}` : state.inspMode;
}

function markTabs(): void {
  for (const b of Array.from(byId("inspSeg")?.querySelectorAll<HTMLElement>("[data-mode]") ?? [])) {
    const on = b.dataset.mode === state.inspMode;
    b.classList.toggle("on", on);
    setAttrChanged(b, "aria-selected", on ? "true" : "false");
  }
}

function buildBody(): Node {
  const s = inspectorSubject(currentMap(), state.selected);
  if (!s) return noMapBody();
  if (state.inspMode === "help") return helpBody();
  return propertiesBody(s, {
    view: normView(s.map.view),
    viewMode: state.viewMode,
    favorite: state.store.favorites.includes(s.map.id),
    now: Date.now(),
  });
}

/** The focused title or note field inside `body`, or null. */
function focusedField(body: HTMLElement): HTMLInputElement | HTMLTextAreaElement | null {
  const active = document.activeElement as HTMLElement | null;
  if (!active || !body.contains(active) || (active.id !== TITLE_FIELD && active.id !== NOTE_FIELD)) return null;
  return active as HTMLInputElement | HTMLTextAreaElement;
}

/**
 * Brings the body up to the current state. The body is built afresh and the
 * shown one is made equal to it in place (it is refreshed after every edit
 * and selection: rebuilt whole, all of it would be styled, laid out and
 * painted again). A field that has the focus keeps it (with its caret) when
 * the body still shows the same node in the same tab, and the visit goes on;
 * when the subject changed, the visit ends here and the body is replaced, so
 * the field leaves the focus and the visit records one undo step at most.
 */
export function renderInspector(): void {
  const body = byId("inspBody");
  if (!body) return;
  markTabs();
  const key = subjectKey();
  const field = focusedField(body);
  let keep: { id: string; start: number | null; end: number | null; dir: "forward" | "backward" | "none" | null; scroll: number } | null = null;
  if (field) {
    if (key === shownKey) keep = { id: field.id, start: field.selectionStart, end: field.selectionEnd, dir: field.selectionDirection, scroll: body.scrollTop };
    else {
      commitInspectorSnapshot();
      hooks.saveSoon();
    }
  }
  rebuild.active = true;
  try {
    if (field && !keep) body.replaceChildren(buildBody());
    else {
      const fresh = document.createDocumentFragment();
      fresh.append(buildBody());
      patchChildren(body, fresh);
    }
    shownKey = key;
    if (keep) {
      const again = document.getElementById(keep.id) as HTMLInputElement | HTMLTextAreaElement | null;
      if (again) {
        if (document.activeElement !== again) again.focus({ preventScroll: true });
        // A kept field whose text did not change still has its caret; one whose text the patch set has it at the end.
        const moved = again.selectionStart !== keep.start || again.selectionEnd !== keep.end || again.selectionDirection !== keep.dir;
        if (moved && keep.start !== null && keep.end !== null) again.setSelectionRange(keep.start, keep.end, keep.dir ?? undefined);
        if (body.scrollTop !== keep.scroll) body.scrollTop = keep.scroll;
      }
    }
  } finally {
    rebuild.active = false;
  }
  updateTitleCounter();
}

/** A click on the tab switch: a button with `data-mode` switches the tab. */
export function onInspectorTabClick(event: Event): void {
  const mode = (event.target as Element | null)?.closest?.("[data-mode]")?.getAttribute("data-mode");
  if (mode !== "props" && mode !== "help") return;
  state.inspMode = mode;
  renderInspector();
}

const ACTIONS = "[data-color],[data-favorite],[data-insp-view],[data-map-view],[data-arrange],[data-shape]";

/** The primary when it names a node of the active map, else the root. */
function primaryOrRoot(): string | null {
  const map = currentMap();
  if (!map) return null;
  return state.selected && hasNode(map, state.selected) ? state.selected : map.rootId;
}

/** Adds the map to the end of the favourites or takes it out; not an undo step. */
function toggleFavorite(mapId: string): void {
  const store = state.store;
  if (!hasOwn(store.maps, mapId)) return;
  const at = store.favorites.indexOf(mapId);
  if (at >= 0) store.favorites.splice(at, 1);
  else store.favorites.push(mapId);
  renderInspector();
  hooks.renderLibrary();
  hooks.saveSoon();
}

/**
 * Runs an action that records its own undo step. The snapshot pending from
 * the focus entering the body predates the change, so it is dropped: recorded
 * later, it would be a second step for the same change. A field that still
 * has the focus afterwards starts its visit again from the changed map.
 */
function ownStep(body: HTMLElement, action: () => void): void {
  state.inspUndoSnapshot = null;
  action();
  if (focusedField(body)) beginInspectorEdit();
}

/** A click inside the body: the nearest action attribute decides. */
export function onInspectorClick(event: Event): void {
  const body = byId("inspBody");
  const el = (event.target as Element | null)?.closest?.(ACTIONS) as HTMLElement | null;
  if (!body || !el || !body.contains(el)) return;
  const data = el.dataset;
  if (data.color !== undefined) {
    const id = primaryOrRoot();
    const color = data.color;
    if (id) ownStep(body, () => panelEditor.applyColor(id, color));
  } else if (data.favorite !== undefined) {
    toggleFavorite(data.favorite);
  } else if (data.inspView !== undefined) {
    if (data.inspView !== "map" && data.inspView !== "outline") return;
    hooks.commitRename();
    setView(data.inspView);
  } else if (data.mapView !== undefined) {
    setMapView(data.mapView);
  } else if (data.arrange !== undefined) {
    const map = currentMap();
    if (!map) return;
    const id = data.arrange === "branch" ? primaryOrRoot() : null;
    if (data.arrange === "branch" && (!id || id === map.rootId)) return;
    ownStep(body, () => hooks.arrange(id));
  } else if (data.shape !== undefined) {
    const shape = data.shape;
    ownStep(body, () => panelEditor.applyShape(shape));
  }
}
