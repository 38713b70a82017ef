/**
 * The map tabs above the canvas: drawing the strip, opening a map,
 * creating a new map, closing tabs and renaming a map in its tab. Names
 * are always inserted as text.
 */
import { fitView, forgetCameras, normView } from "../camera/camera";
import { mapDotColor } from "../model/tree";
import { cancelTween } from "../paint/tween";
import { drawnColour } from "../theme/colour";
import { theme } from "../theme/settings";
import { hooks } from "./hooks";
import { makeFreshMap } from "../model/records";
import { byId, currentMap, state, viewState } from "./page-state";
import { INSP_DOCK_ABOVE, LIB_DOCK_MIN, renderAll, syncChromeClasses } from "./toolbar";

/** Longest map name. */
export const MAP_NAME_MAX = 60;

declare global {
  interface Window {
    __opalWrightNoteSessionMap?: (id: string) => void;
  }
}

const hasMap = (id: string) => !!id && Object.prototype.hasOwnProperty.call(state.store.maps, id);

function closeIcon(): SVGSVGElement {
  const ns = "http://www.w3.org/2000/svg";
  const svg = document.createElementNS(ns, "svg");
  svg.setAttribute("class", "ic sm");
  svg.setAttribute("aria-hidden", "true");
  const use = document.createElementNS(ns, "use");
  use.setAttribute("href", "#i-close");
  svg.appendChild(use);
  return svg;
}

/**
 * Redraws the tab strip from `openTabs` (ids that name no map are skipped).
 * Existing tab elements are kept and updated, so a click that re-renders
 * the strip does not pull the element from under a double-click.
 */
export function renderTabs(): void {
  const strip = byId("tabstrip");
  if (!strip) return;
  const ids = state.store.openTabs.filter(hasMap);
  const many = ids.length > 1;
  const existing = new Map<string, HTMLElement>();
  for (const el of Array.from(strip.querySelectorAll<HTMLElement>(":scope > .tab"))) {
    if (el.dataset.map && !existing.has(el.dataset.map)) existing.set(el.dataset.map, el);
  }
  const keep = new Set<Element>();
  ids.forEach((id, i) => {
    const tab = existing.get(id) ?? buildTab(id);
    updateTab(tab, id, many);
    keep.add(tab);
    if (strip.children[i] !== tab) strip.insertBefore(tab, strip.children[i] ?? null);
  });
  for (const el of Array.from(strip.children)) if (!keep.has(el)) el.remove();
}

function buildTab(id: string): HTMLElement {
  const tab = document.createElement("div");
  tab.dataset.map = id;
  tab.setAttribute("role", "tab");
  tab.tabIndex = 0;
  const dot = document.createElement("span");
  dot.className = "tab-dot";
  const name = document.createElement("span");
  name.className = "tab-name";
  tab.append(dot, name);
  return tab;
}

function updateTab(tab: HTMLElement, id: string, closable: boolean): void {
  const map = state.store.maps[id];
  const active = id === state.store.activeMapId;
  tab.className = active ? "tab active" : "tab";
  tab.setAttribute("aria-selected", active ? "true" : "false");
  // An open rename field stays only while its rename is open.
  const field = tab.querySelector("input.tab-editor");
  if (field && viewState.tabEditing?.mapId !== id) field.remove();
  const name = tab.querySelector<HTMLElement>(".tab-name") as HTMLElement;
  if (!field || viewState.tabEditing?.mapId !== id) name.hidden = false;
  name.textContent = map.name;
  (tab.querySelector(".tab-dot") as HTMLElement).style.background = drawnColour(mapDotColor(map), theme());
  let close = tab.querySelector<HTMLButtonElement>(".tab-close");
  if (closable && !close) {
    close = document.createElement("button");
    close.type = "button";
    close.className = "tab-close";
    close.appendChild(closeIcon());
    tab.appendChild(close);
  } else if (!closable && close) {
    close.remove();
    close = null;
  }
  if (close) {
    close.dataset.close = id;
    close.setAttribute("aria-label", `Close ${map.name}`);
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
