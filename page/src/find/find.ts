/**
 * The find sheet: lists the open map's nodes that contain a search text and
 * takes the user to one of them, ringing it on the map. The sheet stays
 * open, so several results can be visited in turn.
 */
import { panToNode } from "../camera/camera";
import { renderOutline } from "../outline/outline";
import { panelEditor } from "../panels/editor-calls";
import { renderMap } from "../paint/render";
import { currentMap } from "../queries";
import { state } from "../state";
import { hooks } from "../ui/hooks";
import { viewState } from "../ui/page-state";
import { renderStatus, renderToolbar } from "../ui/toolbar";
import { findMatches } from "./results";
import { isShown } from "../dom";
import { hasNode } from "../model/tree";

const byId = (id: string) => document.getElementById(id);

function field(): HTMLInputElement | null {
  return byId("findInput") as HTMLInputElement | null;
}

/** Whether the find sheet is open. */
export function findIsOpen(): boolean {
  return isShown("findOverlay");
}

function span(cls: string, text: string): HTMLSpanElement {
  const el = document.createElement("span");
  el.className = cls;
  el.textContent = text;
  return el;
}

function note(text: string): HTMLDivElement {
  const el = document.createElement("div");
  el.className = "lib-empty";
  el.textContent = text;
  return el;
}

/** Lists the matches of `query` in the open map. */
export function renderFindResults(query: string): void {
  const list = byId("findResults");
  if (!list) return;
  const map = currentMap();
  if (!map) {
    list.replaceChildren(note("Open a map to search its nodes."));
    return;
  }
  const matches = findMatches(map, query);
  if (!matches.length) {
    list.replaceChildren(note("No matches."));
    return;
  }
  list.replaceChildren(
    ...matches.map((m) => {
      const row = document.createElement("button");
      row.type = "button";
      row.className = "map-row";
      row.dataset.find = m.id;
      const dot = span("map-dot", "");
      dot.style.background = m.color;
      row.append(dot, span("map-name", m.text), span("map-time", m.note));
      return row;
    }),
  );
}

/** Rings a node of the open map, opens its folded ancestors, selects it alone and brings it into sight. */
export function highlightNode(id: string): void {
  const map = currentMap();
  if (!map || !hasNode(map, id)) return;
  viewState.findHighlightId = id;
  // Unfolding here is not saved on its own: the next change saves it.
  panelEditor.revealAncestors(id);
  state.selected = id;
  state.selectedIds = new Set([id]);
  renderMap();
  renderToolbar();
  hooks.renderInspector();
  if (state.viewMode === "outline") renderOutline();
  renderStatus();
  panToNode(id);
}

/** Drops the find ring and repaints the map. */
export function clearFindHighlight(): void {
  viewState.findHighlightId = null;
  renderMap();
}

/** Opens the sheet with an empty search field, listing the first nodes. */
export function openFind(): void {
  panelEditor.commitEdit();
  const el = byId("findOverlay");
  if (el) el.hidden = false;
  const input = field();
  if (input) {
    input.value = "";
    input.focus({ preventScroll: true });
  }
  renderFindResults("");
}

/** Hides the sheet, drops the ring and gives the canvas the focus. */
export function closeFind(): void {
  const el = byId("findOverlay");
  if (el) el.hidden = true;
  clearFindHighlight();
  byId("canvas")?.focus({ preventScroll: true });
}

/** The search field's keys: Enter takes the first result, Escape closes (and goes no further). */
export function onFindKeydown(e: KeyboardEvent): void {
  if (e.key === "Enter") {
    e.preventDefault();
    if (e.isComposing) return;
    const first = findMatches(currentMap(), field()?.value ?? "")[0];
    if (first) highlightNode(first.id);
    return;
  }
  if (e.key === "Escape" || e.key === "Esc") {
    e.preventDefault();
    e.stopPropagation();
    closeFind();
  }
}

/** A click on a result takes the user to its node. */
export function onFindResultsClick(e: Event): void {
  const row = (e.target as Element | null)?.closest?.("[data-find]") as HTMLElement | null;
  const id = row?.dataset.find;
  if (id) highlightNode(id);
}
