/**
 * The inspector: the right-hand panel that shows and edits the document or
 * the primary node (Properties tab) and lists the gestures (Help tab).
 * `installInspector` plugs its rendering into the page's hooks and registers
 * its listeners for the page's one wiring pass.
 */
import { addPageListener } from "../editing/wiring";
import { setFocusMode, toggleInspector } from "../panels/layers";
import { provideHooks } from "../ui/hooks";
import { byId, state } from "../ui/page-state";
import { visibleInspector } from "../ui/toolbar";
import { beginInspectorEdit, handleInspectorInput, onInspectorBlur } from "./editing";
import { onInspectorClick, onInspectorTabClick, renderInspector } from "./panel";

export { renderInspector } from "./panel";
export { beginInspectorEdit, commitInspectorSnapshot, handleInspectorInput, updateTitleCounter } from "./editing";

/**
 * Shows a tab of the inspector: leaves focus mode, switches the tab, shows
 * the panel when hidden (re-rendered either way, so it shows the tab asked
 * for), then focuses the element `fieldId` when given and present.
 */
export function showInspectorSection(mode: "props" | "help", fieldId?: string): void {
  if (state.focusMode) setFocusMode(false);
  state.inspMode = mode === "help" ? "help" : "props";
  renderInspector();
  if (!visibleInspector()) toggleInspector();
  if (fieldId) byId(fieldId)?.focus({ preventScroll: true });
}

let installed = false;

/** Plugs the inspector into the page; called once before boot. */
export function installInspector(): void {
  if (installed) return;
  installed = true;
  provideHooks({ renderInspector });
  addPageListener({ target: "inspSeg", event: "click", handler: onInspectorTabClick });
  addPageListener({ target: "inspBody", event: "focusin", handler: () => beginInspectorEdit() });
  addPageListener({ target: "inspBody", event: "input", handler: handleInspectorInput });
  addPageListener({ target: "inspBody", event: "blur", handler: onInspectorBlur, options: { capture: true } });
  addPageListener({ target: "inspBody", event: "click", handler: onInspectorClick });
}
