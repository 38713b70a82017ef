/**
 * The chrome around the canvas: the toolbar (title, meta line, buttons,
 * zoom group), the status line, the drawing controls, the panel classes
 * of the window, map or outline mode, and the page-wide re-render.
 */
import { applyFocusTitle, getView, publishMapScale } from "../camera/camera";
import { setAttrChanged, setTitleChanged } from "../dom";
import { scalePercent } from "../camera/math";
import { knownInRefresh, mapFacts, oncePerRefresh, refreshingChrome } from "../model/map-facts";
import type { MapRecord } from "../model/types";
import { effectiveColor } from "../model/tree";
import { indexMap } from "../layout/tree-index";
import { ROOT_DEFAULT, VIEW_NAMES } from "../model/vocabulary";
import { renderOutline } from "../outline/outline";
import { renderMap, scenesSetCount, type GlideRequest } from "../paint/render";
import { viewSwitchHooks } from "../paint/tween";
import { normView } from "../camera/camera";
import { hooks } from "./hooks";
import { formatRelative } from "../model/dates";
import { saveLabel as saveStateLabel } from "../save/save-path";
import { libraryMustNotSeed } from "./interim";
import { byId, currentMap, state } from "./page-state";
import { renderTabs } from "./tab-strip";
import { renderViewMenu, viewMenuCalls } from "./view-menu";
import { keyLabel } from "./shortcuts";

/** Window widths of the panel rules: the library docks from 900 px, the inspector above 1280 px. */
export const LIB_DOCK_MIN = 900;
export const INSP_DOCK_ABOVE = 1280;

function libraryBlocked(): boolean {
  return libraryMustNotSeed() || (window as unknown as { __opalWrightLibraryBlocked?: unknown }).__opalWrightLibraryBlocked === true;
}

/** The save-state label of the meta line, or "" when there is none. */
export function saveLabel(now = Date.now()): string {
  return saveStateLabel(state.saveState, state.lastSavedAt, now, formatRelative, state.saveFailure);
}

/** The meta line of a map: node count and save label. */
export function metaText(map: MapRecord, now = Date.now()): string {
  const count = mapFacts(map).count;
  const label = saveLabel(now);
  const nodes = count ? `${count} ${count === 1 ? "node" : "nodes"}` : "";
  if (nodes && label) return `${nodes} · ${label}`;
  return nodes || label;
}

/** The drawn colour of a node as the colour button and outline show it. */
export function drawnColor(map: MapRecord, id: string): string {
  if (id === map.rootId) return map.nodes[id]?.color || ROOT_DEFAULT;
  // The tree index (the one the refresh shares) lists the main branches in order.
  return effectiveColor(id, map, oncePerRefresh(map, "index", indexMap).kids.get(map.rootId));
}

// Like `setAttrChanged`: the toolbar is refreshed after every edit, and a write of an equal
// text still counts as a change of the document for the engine.
function setText(id: string, text: string): void {
  const el = byId(id);
  if (el && el.textContent !== text) el.textContent = text;
}

function setHidden(id: string, hidden: boolean): void {
  const el = byId(id);
  if (el) el.hidden = hidden;
}

function setDisabled(id: string, disabled: boolean): void {
  const el = byId<HTMLButtonElement>(id);
  if (el) el.disabled = disabled;
}

/** Whether the library panel is shown: docked and not hidden on a wide window, its overlay open on a narrow one. */
export function libraryShown(): boolean {
  return window.innerWidth >= LIB_DOCK_MIN ? !state.libHidden : state.libOverlayOpen;
}

/** Whether the inspector is shown. */
export function visibleInspector(): boolean {
  return window.innerWidth > INSP_DOCK_ABOVE ? !state.inspHidden : state.inspOverlayOpen;
}

/** Re-renders the toolbar and, with it, the status line. */
export function renderToolbar(): void {
  if (libraryBlocked()) {
    setText("docTitle", "");
    setText("docMeta", "Library unavailable");
    setHidden("zoomCap", state.viewMode === "outline");
    renderStatus();
    return;
  }
  const map = currentMap();
  if (!map) {
    setText("docTitle", "");
    setText("docMeta", state.saveState === "blocked" ? "Library unavailable" : "");
    renderStatus();
    return;
  }
  setText("docTitle", map.name);
  setText("docMeta", metaText(map));
  setHidden("zoomCap", state.viewMode === "outline");
  for (const b of Array.from(byId("viewSeg")?.querySelectorAll<HTMLElement>("[data-view]") ?? [])) {
    const on = b.dataset.view === state.viewMode;
    b.classList.toggle("on", on);
    setAttrChanged(b, "aria-pressed", on ? "true" : "false");
  }
  setText("zoomLabel", `${scalePercent(getView())}%`);
  publishMapScale();
  const primary = state.selected && map.nodes[state.selected] ? state.selected : null;
  const dot = byId("colorDot");
  if (dot) dot.style.background = primary ? drawnColor(map, primary) : ROOT_DEFAULT;
  setDisabled("bColor", !primary);
  setDisabled("bAddSibling", !primary || primary === map.rootId);
  renderViewControls();
  // The status line's render, just above, publishes the menu state.
  renderStatus();
  byId("bInspector")?.classList.toggle("on", visibleInspector());
  applyFocusTitle();
}

/** The status line's right part for the current map. */
export function statusText(map: MapRecord): string {
  const view = normView(map.view);
  let text = "";
  if (state.selectedIds.size > 1) text += `${state.selectedIds.size} selected · `;
  // The drawing's memoised tree index holds the visible set already.
  text += `${oncePerRefresh(map, "index", indexMap).vis.size} visible · ${VIEW_NAMES[view]}`;
  const pinned = mapFacts(map).pinned[view];
  if (pinned) text += ` · ${pinned} pinned`;
  return text;
}

/** Re-renders the status line. */
export function renderStatus(): void {
  const map = currentMap();
  setText("statusRight", libraryBlocked() || !map ? "" : statusText(map));
  hooks.publishAppMenu();
}

/** Re-renders the drawing controls: the pop-over button, the pop-over and the inspector's drawing buttons. */
export function renderViewControls(): void {
  const map = currentMap();
  if (!map) return;
  const view = normView(map.view);
  const name = VIEW_NAMES[view];
  setText("viewMenuLabel", name);
  setAttrChanged(byId("viewMenuIcon"), "href", `#i-${view}`);
  setTitleChanged(byId("bViewMenu"), `View: ${name} (${keyLabel("CmdOrCtrl+1")} Classic, ${keyLabel("CmdOrCtrl+2")} Organic)`);
  renderViewMenu();
  // Only the inspector has drawing buttons: a query of the whole document would visit every drawn element.
  for (const b of Array.from(byId("insp")?.querySelectorAll<HTMLElement>("[data-map-view]") ?? [])) {
    const on = b.dataset.mapView === view;
    b.classList.toggle("on", on);
    setAttrChanged(b, "aria-checked", on ? "true" : "false");
  }
}

/** Applies the panel state to the window's classes and the library toggle. */
export function syncChromeClasses(): void {
  const win = byId("win");
  const width = window.innerWidth;
  const wide = width >= LIB_DOCK_MIN;
  if (win) {
    win.classList.toggle("lib-closed", wide && state.libHidden);
    win.classList.toggle("lib-open", !wide && state.libOverlayOpen);
    const inspWide = width > INSP_DOCK_ABOVE;
    win.classList.toggle("insp-closed", inspWide && state.inspHidden);
    win.classList.toggle("insp-open", !inspWide && state.inspOverlayOpen);
    win.classList.toggle("focus", state.focusMode);
  }
  const toggle = byId("bLibToggle");
  if (toggle) {
    const shown = wide ? !state.libHidden : state.libOverlayOpen;
    toggle.setAttribute("title", `${shown ? "Hide" : "Show"} library (${keyLabel("Ctrl+Super+S")})`);
    toggle.setAttribute("aria-label", shown ? "Hide library" : "Show library");
    toggle.setAttribute("aria-expanded", shown ? "true" : "false");
  }
}

/** Switches between map and outline mode (nothing is saved). */
export function setView(next: "map" | "outline"): void {
  state.viewMode = next === "outline" ? "outline" : "map";
  const canvas = byId("canvas");
  canvas?.classList.toggle("outline-on", state.viewMode === "outline");
  renderToolbar();
  hooks.renderInspector();
  if (state.viewMode === "outline") {
    renderOutline();
    const id = state.selected;
    const row = id ? Array.from(byId("outline")?.querySelectorAll<HTMLElement>(".ol-row") ?? []).find((r) => r.dataset.id === id) : undefined;
    row?.scrollIntoView({ block: "nearest", inline: "nearest" });
  } else {
    renderMap();
  }
  canvas?.focus({ preventScroll: true });
  publishMapScale();
}

/**
 * Re-renders the map, toolbar, library, tabs, inspector, outline and status
 * line, in that order; with `glide` the map's nodes glide to their places.
 */
export function renderAll(glide?: GlideRequest): void {
  if (!state.editing) hooks.removeEditors();
  refreshAfterMap(
    () => renderMap(glide ? { glide } : {}),
    () => {
      renderToolbar();
      hooks.renderLibrary();
      renderTabs();
      hooks.renderInspector();
      // The outline is rebuilt only while it is shown; switching to it renders it.
      if (state.viewMode === "outline") renderOutline();
    },
  );
}

/**
 * Runs `repaint` (a render of the map), then `draw` as one refresh of the chrome. A scene the
 * repaint built (or found to be the map's as it stands) read the tree index of the records as
 * they are now; the panels share that one instead of checking the map's records against it again.
 */
export function refreshAfterMap(repaint: () => void, draw: () => void): void {
  const set = scenesSetCount();
  repaint();
  const scene = scenesSetCount() !== set ? state.scene : null;
  refreshingChrome(() => {
    if (scene) knownInRefresh(scene.map, "index", scene.idx);
    draw();
  });
}

viewSwitchHooks.showMap = () => setView("map");
viewMenuCalls.setView = setView;
viewSwitchHooks.renderViewControls = renderViewControls;
viewSwitchHooks.renderStatus = renderStatus;
