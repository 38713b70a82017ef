/**
 * The find sheet and quick entry: their functions for the rest of the page,
 * and `installFind`, which plugs both into the panels and registers their
 * listeners for the page's one wiring pass.
 */
import { addPageListener } from "../editing/wiring";
import { providePanelEditor } from "../panels/editor-calls";
import { closeFind, findIsOpen, onFindKeydown, onFindResultsClick, openFind, renderFindResults } from "./find";
import { closeQuickEntry, createFromQuickEntry, openQuickEntry } from "./quick-entry";

export { clearFindHighlight, closeFind, findIsOpen, highlightNode, openFind, renderFindResults } from "./find";
export { closeQuickEntry, createFromQuickEntry, openQuickEntry, quickEntryIsOpen } from "./quick-entry";
export { parseQuickEntry } from "./parse";

let installed = false;

/** Plugs find and quick entry in; a second call does nothing. Runs before boot. */
export function installFind(): void {
  if (installed) return;
  installed = true;
  providePanelEditor({ findOpen: findIsOpen, closeFind, openFind, openQuickEntry });
  addPageListener({ target: "qeCancel", event: "click", handler: () => closeQuickEntry() });
  addPageListener({ target: "qeCreate", event: "click", handler: () => createFromQuickEntry() });
  addPageListener({
    target: "quickEntryOverlay",
    event: "pointerdown",
    handler: (e) => {
      if (e.target === e.currentTarget) closeQuickEntry();
    },
  });
  // A press on the find backdrop is a press outside the sheet, which the page's wiring already turns into `closeFind`.
  addPageListener({ target: "findClose", event: "click", handler: () => closeFind() });
  addPageListener({ target: "findInput", event: "input", handler: (e) => renderFindResults((e.target as HTMLInputElement).value) });
  addPageListener({ target: "findInput", event: "keydown", handler: (e) => onFindKeydown(e as KeyboardEvent) });
  addPageListener({ target: "findResults", event: "click", handler: onFindResultsClick });
}
