/**
 * The command palette overlay: opening and closing it, drawing its rows,
 * its keys, and carrying a chosen row out. The palette calls the editing
 * functions directly, not through the page's command dispatcher.
 */
import { fitView } from "../camera/camera";
import { addChild, addSibling, deleteNode, deleteSelection, toggleFold } from "../editing/actions";
import { editor } from "../editing/install";
import { openQuickEntry } from "../find/quick-entry";
import { panelEditor } from "../panels/editor-calls";
import { currentMap } from "../queries";
import { setFocusMode, toggleInspector, toggleLibrary } from "../panels/layers";
import { setMapView } from "../paint/tween";
import { state } from "../state";
import { hooks } from "../ui/hooks";
import { newMap, openMap } from "../ui/tabs";
import { libraryShown, setView } from "../ui/toolbar";
import { buildPaletteSections, clampIndex, flattenSections, primaryOrRoot, type PaletteActionId, type PaletteItem, type PaletteRun, type PaletteSection } from "./sections";
import { isShown } from "../dom";

const SVG_NS = "http://www.w3.org/2000/svg";

const byId = (id: string) => document.getElementById(id);

function overlay(): HTMLElement | null {
  return byId("paletteOverlay");
}

function field(): HTMLInputElement | null {
  return byId("palSearch") as HTMLInputElement | null;
}

function focusCanvas(): void {
  byId("canvas")?.focus({ preventScroll: true });
}

/** Whether the palette is open. */
export function paletteIsOpen(): boolean {
  return isShown("paletteOverlay");
}

/** The rows in display order, as last rendered. */
function items(): PaletteItem[] {
  return state.paletteItems as PaletteItem[];
}

/** The sections for the current query. */
function sectionsNow(): PaletteSection[] {
  return buildPaletteSections({
    store: state.store,
    map: currentMap(),
    selected: state.selected,
    query: state.paletteQuery,
    libraryShown: libraryShown(),
    now: Date.now(),
  });
}

function iconEl(name: string): SVGSVGElement {
  const svg = document.createElementNS(SVG_NS, "svg");
  svg.setAttribute("class", "ic");
  svg.setAttribute("aria-hidden", "true");
  const use = document.createElementNS(SVG_NS, "use");
  use.setAttribute("href", `#i-${name}`);
  svg.appendChild(use);
  return svg;
}

function span(cls: string, text: string): HTMLSpanElement {
  const el = document.createElement("span");
  el.className = cls;
  el.textContent = text;
  return el;
}

function rowEl(item: PaletteItem, index: number, selected: boolean): HTMLButtonElement {
  const row = document.createElement("button");
  row.type = "button";
  row.className = selected ? "pal-row sel" : "pal-row";
  row.setAttribute("role", "option");
  row.setAttribute("aria-selected", selected ? "true" : "false");
  row.dataset.index = String(index);
  // The search field keeps the focus; the rows are reached with the arrow keys.
  row.tabIndex = -1;
  if (item.color) {
    const dot = span("pdot", "");
    dot.style.background = item.color;
    row.appendChild(dot);
  } else row.appendChild(iconEl(item.icon || "palette"));
  row.appendChild(span("pal-label", item.label));
  if (item.sub) row.appendChild(span("pal-sub", item.sub));
  if (item.keys?.length) {
    const keys = span("pal-keys", "");
    for (const k of item.keys) {
      const cap = document.createElement("kbd");
      cap.textContent = k;
      keys.appendChild(cap);
    }
    row.appendChild(keys);
  }
  return row;
}

/** Rebuilds the rows for the query, keeps the highlight on a row and scrolls it into view. */
export function renderPalette(): void {
  const sections = sectionsNow();
  const rows = flattenSections(sections);
  state.paletteItems = rows;
  state.paletteIndex = clampIndex(state.paletteIndex, rows.length);
  const list = byId("palList");
  if (!list) return;
  const out: HTMLElement[] = [];
  let index = 0;
  for (const section of sections) {
    const head = document.createElement("div");
    head.className = "pal-sec";
    head.textContent = section.title;
    out.push(head);
    for (const item of section.rows) {
      out.push(rowEl(item, index, index === state.paletteIndex));
      index++;
    }
  }
  if (!rows.length) {
    const empty = document.createElement("div");
    empty.className = "pal-empty";
    empty.textContent = "No commands found.";
    out.push(empty);
  }
  list.replaceChildren(...out);
  list.querySelector<HTMLElement>(".pal-row.sel")?.scrollIntoView({ block: "nearest" });
}

/** Opens the palette with `query` in its field (empty when none), the first row highlighted. */
export function openPalette(query?: string): void {
  panelEditor.commitEdit();
  state.paletteQuery = typeof query === "string" ? query : "";
  state.paletteIndex = 0;
  const input = field();
  if (input) input.value = state.paletteQuery;
  const el = overlay();
  if (el) el.hidden = false;
  renderPalette();
  input?.focus({ preventScroll: true });
  input?.select();
}

/** Closes the palette and forgets its query and rows; the canvas takes the focus. */
export function closePalette(): void {
  const el = overlay();
  if (el) el.hidden = true;
  const input = field();
  if (input) input.value = "";
  state.paletteQuery = "";
  state.paletteItems = [];
  byId("palList")?.replaceChildren();
  focusCanvas();
}

/** Closes the palette and runs the row at `index`, when there is one. */
export function runPaletteIndex(index: number): void {
  const item = items()[index];
  if (!item) return;
  closePalette();
  runItem(item.action);
}

function runItem(run: PaletteRun): void {
  switch (run.kind) {
    case "action":
      runAction(run.id);
      return;
    case "node":
      panelEditor.selectNode(run.id, { reveal: true });
      return;
    case "map":
      openMap(run.id);
      return;
    case "create": {
      const id = addChild(editor, run.parentId, run.text);
      if (id) panelEditor.startEdit(id);
      return;
    }
  }
}

/** Runs one of the palette's fixed actions; node actions use the primary, else the root. */
export function runAction(id: PaletteActionId): void {
  const map = currentMap();
  const target = map ? primaryOrRoot(map, state.selected) : null;
  switch (id) {
    case "child": {
      const added = target ? addChild(editor, target) : null;
      if (added) panelEditor.startEdit(added);
      return;
    }
    case "sibling": {
      const added = target ? addSibling(editor, target, false) : null;
      if (added) panelEditor.startEdit(added);
      return;
    }
    case "rename":
      if (target) panelEditor.startEdit(target);
      return;
    case "fold":
      if (target) toggleFold(editor, target);
      return;
    case "delete":
      if (state.selectedIds.size > 1) deleteSelection(editor, false);
      else if (target) deleteNode(editor, target, false);
      return;
    case "fit":
      fitView();
      return;
    case "view-classic":
      setMapView("classic");
      return;
    case "view-organic":
      setMapView("organic");
      return;
    case "arrange-map":
      hooks.arrange(null);
      return;
    case "arrange-branch":
      // The whole map when there is no primary or it is the root.
      hooks.arrange(map && target && target !== map.rootId ? target : null);
      return;
    case "focus":
      setFocusMode(true);
      return;
    case "inspector":
      toggleInspector();
      return;
    case "library":
      toggleLibrary();
      return;
    case "outline":
      setView("outline");
      return;
    case "map":
      setView("map");
      return;
    case "newmap":
      newMap();
      return;
    case "quickentry":
      openQuickEntry();
      return;
  }
}

/** Typing in the search field: a new query, the first row highlighted. */
export function onPaletteInput(): void {
  state.paletteQuery = field()?.value ?? "";
  state.paletteIndex = 0;
  renderPalette();
}

/** The search field's own keys; Escape goes no further, so no other layer closes with it. */
export function onPaletteKeydown(e: KeyboardEvent): void {
  switch (e.key) {
    case "ArrowDown":
      e.preventDefault();
      state.paletteIndex = clampIndex(state.paletteIndex + 1, items().length);
      renderPalette();
      return;
    case "ArrowUp":
      e.preventDefault();
      state.paletteIndex = clampIndex(state.paletteIndex - 1, items().length);
      renderPalette();
      return;
    case "Enter":
      e.preventDefault();
      // Enter that confirms an input method's composition is not a choice.
      if (e.isComposing) return;
      runPaletteIndex(state.paletteIndex);
      return;
    case "Escape":
    case "Esc":
      e.preventDefault();
      e.stopPropagation();
      closePalette();
      return;
    default:
      return;
  }
}

/** A click on a row runs it. */
export function onPaletteClick(e: Event): void {
  const row = (e.target as Element | null)?.closest?.(".pal-row[data-index]") as HTMLElement | null;
  if (row) runPaletteIndex(Number(row.dataset.index));
}

/** A press on the backdrop (not on the palette itself) closes it. */
export function onPaletteBackdrop(e: Event): void {
  if (e.target === overlay()) closePalette();
}
