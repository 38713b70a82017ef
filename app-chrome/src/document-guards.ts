/**
 * Document listeners registered as soon as the chrome script runs: no web-view
 * context menu or element dragging outside text fields, no reload from the
 * keyboard, and Command/Control with plus, minus or zero as map-zoom (with
 * Option/Alt: interface-scale) steps.
 */

/** Where the web view's own context menu and dragging stay allowed. */
const TEXT_FIELD = "input, textarea, [contenteditable='true']";

/** A zoom step named by a key. */
export type ZoomStep = "reset" | "larger" | "smaller";

/** The zoom step of a key event's `key` and `code`, or null when the key is none of the three. */
export function zoomStepOf(key: string, code: string): ZoomStep | null {
  if (key === "0" || code === "Digit0" || code === "Numpad0") return "reset";
  if (key === "-" || code === "Minus" || code === "NumpadSubtract") return "smaller";
  if (key === "+" || key === "=" || code === "Equal" || code === "NumpadAdd") return "larger";
  return null;
}

function insideTextField(target: EventTarget | null): boolean {
  const element = target as Element | null;
  return !!element && typeof element.closest === "function" && element.closest(TEXT_FIELD) !== null;
}

/** What the keyboard guard hands on. */
export interface GuardEnv {
  /** The window: map-zoom actions are dispatched here. */
  target: EventTarget;
  /** The interface-scale step (Command/Control with Option/Alt). */
  scaleStep(step: ZoomStep): void;
}

/** Registers the three document listeners. */
export function installDocumentGuards(doc: Document, env: GuardEnv): void {
  doc.addEventListener(
    "contextmenu",
    (event) => {
      if (!insideTextField(event.target)) event.preventDefault();
    },
    true,
  );
  doc.addEventListener("dragstart", (event) => {
    if (!insideTextField(event.target)) event.preventDefault();
  });
  doc.addEventListener(
    "keydown",
    (event) => {
      const mod = event.metaKey || event.ctrlKey;
      if (event.key === "F5" || (mod && (event.key === "r" || event.key === "R"))) {
        // The page is never reloaded: a reload would drop what is not yet saved.
        event.preventDefault();
        event.stopImmediatePropagation();
        return;
      }
      if (!mod) return;
      const step = zoomStepOf(event.key, event.code);
      if (!step) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      if (event.altKey) env.scaleStep(step);
      else env.target.dispatchEvent(new CustomEvent("opalwright:map-scale-action", { detail: step }));
    },
    true,
  );
}
