/**
 * The map tabs above the canvas: opening a map, creating a new map,
 * closing tabs and renaming a map in its tab (the strip itself is drawn by
 * `tab-strip.ts`). Names are always inserted as text.
 */
import { fitView, forgetCameras, normView } from "../camera/camera";
import { cancelTween } from "../paint/tween";
import { hooks } from "./hooks";
import { makeFreshMap } from "../model/records";
import { byId, currentMap, state, viewState } from "./page-state";
import { hasMap, renderTabs } from "./tab-strip";
import { INSP_DOCK_ABOVE, LIB_DOCK_MIN, renderAll, syncChromeClasses } from "./toolbar";
import { noteNodeWrite } from "../model/node-writes";

/** Longest map name. */
export const MAP_NAME_MAX = 60;

declare global {
  interface Window {
    __opalWrightNoteSessionMap?: (id: string) => void;
  }
}

function focusCanvas(): void {
  byId("canvas")?.focus({ preventScroll: true });
}

function selectRoot(): void {
  const map = currentMap();
  state.selected = map ? map.rootId : null;
  state.selectedIds = new Set(state.selected ? [state.selected] : []);
}

/** Activates a map (restoring it from Trash first when it is there); `persist` false skips the save. */
export function openMap(id: string, options: { persist?: boolean } = {}): void {
  if (!hasMap(id)) return;
  if (state.store.trash.includes(id)) {
    hooks.restoreTrashedMap(id);
    return;
  }
  hooks.commitRename();
  cancelTween();
  state.store.activeMapId = id;
  if (!state.store.openTabs.includes(id)) state.store.openTabs.push(id);
  selectRoot();
  forgetCameras(id);
  state.revealNext = true;
  if (window.innerWidth < LIB_DOCK_MIN) state.libOverlayOpen = false;
  if (window.innerWidth <= INSP_DOCK_ABOVE) state.inspOverlayOpen = false;
  syncChromeClasses();
  renderAll();
  requestAnimationFrame(() => fitView());
  if (options.persist !== false) hooks.saveSoon();
  focusCanvas();
}

/** Creates, opens and starts naming a new map "Untitled map". */
export function newMap(): void {
  hooks.commitRename();
  commitTabEdit();
  cancelTween();
  const previous = currentMap();
  const map = makeFreshMap("Untitled map", [], previous ? normView(previous.view) : "organic");
  if (typeof window.__opalWrightNoteSessionMap === "function") window.__opalWrightNoteSessionMap(map.id);
  state.store.maps[map.id] = map;
  state.store.openTabs.push(map.id);
  state.store.activeMapId = map.id;
  selectRoot();
  state.viewMode = "map";
  byId("canvas")?.classList.remove("outline-on");
  state.revealNext = true;
  renderAll();
  hooks.saveNow();
  requestAnimationFrame(() => {
    fitView();
    if (state.store.activeMapId === map.id) hooks.startRename(map.rootId);
  });
  hooks.showToast("New map created");
}

/** Closes one tab; the last tab is never closed. */
export function closeTab(id: string): void {
  hooks.commitRename();
  commitTabEdit();
  const tabs = state.store.openTabs;
  if (tabs.length <= 1) return;
  const at = tabs.indexOf(id);
  if (at < 0) return;
  tabs.splice(at, 1);
  if (id === state.store.activeMapId) {
    const next = tabs[Math.max(0, at - 1)];
    state.store.activeMapId = next;
    selectRoot();
    forgetCameras(next);
    renderAll();
    requestAnimationFrame(() => fitView());
  } else {
    renderTabs();
    hooks.renderLibrary();
  }
  hooks.saveSoon();
}

function tabOf(mapId: string): HTMLElement | undefined {
  return Array.from(byId("tabstrip")?.querySelectorAll<HTMLElement>(".tab") ?? []).find((t) => t.dataset.map === mapId);
}

/** Opens the rename field in a map's tab. */
export function startTabEdit(mapId: string): void {
  const tab = tabOf(mapId);
  if (!hasMap(mapId) || !tab) return;
  if (viewState.tabEditing) {
    if (viewState.tabEditing.mapId === mapId) return;
    commitTabEdit();
  }
  // Committing may have redrawn the strip: look the tab up again.
  const fresh = tabOf(mapId);
  const name = fresh?.querySelector<HTMLElement>(".tab-name");
  if (!fresh || !name) return;
  hooks.commitRename();
  const map = state.store.maps[mapId];
  viewState.tabEditing = { mapId, before: hooks.undoSnapshot(map) };
  const input = document.createElement("input");
  input.className = "tab-editor";
  input.maxLength = MAP_NAME_MAX;
  input.setAttribute("aria-label", "Rename map");
  input.value = map.name;
  name.hidden = true;
  fresh.insertBefore(input, name);
  input.addEventListener("keydown", (e) => {
    e.stopPropagation();
    if (e.key === "Enter") {
      e.preventDefault();
      commitTabEdit();
    } else if (e.key === "Escape") {
      e.preventDefault();
      cancelTabEdit();
    }
  });
  input.addEventListener("blur", () => {
    if (viewState.tabEditing && viewState.tabEditing.mapId === mapId) commitTabEdit();
  });
  input.focus();
  input.select();
}

/** Applies the tab rename: the map's name and its root's text become the trimmed field value. */
export function commitTabEdit(): void {
  const editing = viewState.tabEditing;
  if (!editing) return;
  viewState.tabEditing = null;
  const input = byId("tabstrip")?.querySelector<HTMLInputElement>("input.tab-editor");
  const next = input ? input.value.trim().slice(0, MAP_NAME_MAX) : "";
  const map = hasMap(editing.mapId) ? state.store.maps[editing.mapId] : undefined;
  if (map && next && next !== map.name) {
    const now = Date.now();
    const root = map.nodes[map.rootId];
    if (root) {
      root.text = next;
      root.modified = now;
      noteNodeWrite(root.id);
    }
    map.name = next;
    map.modified = now;
    hooks.recordUndo(map, editing.before);
  }
  renderAll();
  hooks.saveSoon();
  focusCanvas();
}

/** Closes the tab rename without applying it. */
export function cancelTabEdit(): void {
  viewState.tabEditing = null;
  renderTabs();
  focusCanvas();
}

/** Binds the tab strip's clicks, double-clicks and keys, and the new-tab button. */
export function wireTabStrip(): void {
  const strip = byId("tabstrip");
  if (!strip) return;
  // A press outside the open rename field commits it before the field's blur
  // does, and the click that follows does nothing else.
  let swallowClick = false;
  strip.addEventListener("mousedown", (e) => {
    swallowClick = false;
    if (viewState.tabEditing && !(e.target as Element).closest("input.tab-editor")) {
      swallowClick = true;
      commitTabEdit();
    }
  });
  strip.addEventListener("click", (e) => {
    const target = e.target as Element;
    if (swallowClick) {
      swallowClick = false;
      return;
    }
    if (viewState.tabEditing) {
      if (!target.closest("input.tab-editor")) commitTabEdit();
      return;
    }
    const close = target.closest<HTMLElement>("[data-close]");
    if (close) {
      e.stopPropagation();
      closeTab(close.dataset.close as string);
      return;
    }
    const tab = target.closest<HTMLElement>(".tab");
    if (tab?.dataset.map) openMap(tab.dataset.map);
  });
  strip.addEventListener("dblclick", (e) => {
    const target = e.target as Element;
    if (target.closest("[data-close], input.tab-editor")) return;
    const tab = target.closest<HTMLElement>(".tab");
    if (!tab?.dataset.map) return;
    e.preventDefault();
    startTabEdit(tab.dataset.map);
  });
  strip.addEventListener("keydown", (e) => {
    if (e.key !== "Enter" && e.key !== " ") return;
    const target = e.target as HTMLElement;
    if (!target.classList.contains("tab") || !target.dataset.map) return;
    e.preventDefault();
    e.stopPropagation();
    openMap(target.dataset.map);
  });
  for (const id of ["bNewTab", "bNewMap"]) byId(id)?.addEventListener("click", () => newMap());
}
