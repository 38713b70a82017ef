/**
 * The quick-entry sheet: an indented list of lines typed into its text
 * field becomes a new map, opened in a new tab.
 */
import { fitView } from "../camera/camera";
import { makeFreshMap } from "../model/records";
import { panelEditor } from "../panels/editor-calls";
import { cancelTween } from "../paint/tween";
import { state } from "../state";
import { hooks } from "../ui/hooks";
import { renderAll } from "../ui/toolbar";
import { parseQuickEntry, quickMapShape } from "./parse";
import { isShown } from "../dom";

declare global {
  interface Window {
    __opalWrightNoteSessionMap?: (id: string) => void;
  }
}

const byId = (id: string) => document.getElementById(id);

function field(): HTMLTextAreaElement | null {
  return byId("quickEntryText") as HTMLTextAreaElement | null;
}

/** Whether the quick-entry sheet is open. */
export function quickEntryIsOpen(): boolean {
  return isShown("quickEntryOverlay");
}

/** Opens the sheet with an empty text field, focused. */
export function openQuickEntry(): void {
  panelEditor.commitEdit();
  const el = byId("quickEntryOverlay");
  if (el) el.hidden = false;
  const input = field();
  if (input) {
    input.value = "";
    input.focus({ preventScroll: true });
  }
}

/** Hides the sheet; the canvas takes the focus. The text is not kept. */
export function closeQuickEntry(): void {
  const el = byId("quickEntryOverlay");
  if (el) el.hidden = true;
  byId("canvas")?.focus({ preventScroll: true });
}

/** Makes a map of the text field's lines, opens it in a new tab at its root and saves at once. */
export function createFromQuickEntry(): void {
  const branches = parseQuickEntry(field()?.value ?? "");
  if (!branches.length) {
    hooks.showToast("Nothing to create");
    return;
  }
  const shape = quickMapShape(branches);
  cancelTween();
  const map = makeFreshMap(shape.name, shape.branches);
  if (typeof window.__opalWrightNoteSessionMap === "function") window.__opalWrightNoteSessionMap(map.id);
  state.store.maps[map.id] = map;
  if (!state.store.openTabs.includes(map.id)) state.store.openTabs.push(map.id);
  state.store.activeMapId = map.id;
  state.selected = map.rootId;
  state.selectedIds = new Set([map.rootId]);
  state.viewMode = "map";
  byId("canvas")?.classList.remove("outline-on");
  state.revealNext = true;
  closeQuickEntry();
  renderAll();
  requestAnimationFrame(() => fitView());
  hooks.saveNow();
  hooks.showToast("Map created");
}
