/**
 * The tab strip's drawing: one tab per open map, kept and updated in place.
 * Opening, creating, renaming and closing maps from the strip is `tabs.ts`.
 */
import { icon, setAttrChanged } from "../dom";
import { rowFacts } from "../model/row-facts";
import { drawnColour } from "../theme/colour";
import { theme } from "../theme/settings";
import { byId, state, viewState } from "./page-state";
import { hasOwn } from "../model/basics";

/** Whether `id` names a map of the store. */
export const hasMap = (id: string) => !!id && hasOwn(state.store.maps, id);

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
  // Equal values are not written again: the strip is refreshed after every edit.
  const cls = active ? "tab active" : "tab";
  if (tab.className !== cls) tab.className = cls;
  setAttrChanged(tab, "aria-selected", String(active));
  // An open rename field stays only while its rename is open.
  const field = tab.querySelector("input.tab-editor");
  if (field && viewState.tabEditing?.mapId !== id) field.remove();
  const name = tab.querySelector<HTMLElement>(".tab-name") as HTMLElement;
  if (!field || viewState.tabEditing?.mapId !== id) name.hidden = false;
  if (name.textContent !== map.name) name.textContent = map.name;
  (tab.querySelector(".tab-dot") as HTMLElement).style.background = drawnColour(rowFacts(map, active).dot, theme());
  let close = tab.querySelector<HTMLButtonElement>(".tab-close");
  if (closable && !close) {
    close = document.createElement("button");
    close.type = "button";
    close.className = "tab-close";
    close.innerHTML = icon("close", "ic sm");
    tab.appendChild(close);
  } else if (!closable && close) {
    close.remove();
    close = null;
  }
  if (close) {
    setAttrChanged(close, "data-close", id);
    setAttrChanged(close, "aria-label", `Close ${map.name}`);
  }
}
