/**
 * The confirmation sheet every destructive action asks through: one
 * question at a time, rebuilt on each opening, accepted or cancelled by
 * its buttons, by the keyboard (which it keeps from the map behind it), or
 * cancelled by a press on its backdrop.
 */
import { state } from "../state";
import { confirmSink } from "./editor-calls";
import { closeMenus } from "./menus";

/** What a key does while the sheet is shown. */
export type ConfirmKeyAction = "cancel" | "accept" | "next" | "previous" | "ignore" | "swallow" | "pass";

/** The keys that pass untouched: lone modifiers. */
const MODIFIERS = new Set(["Shift", "Meta", "Control", "Alt"]);

/**
 * The sheet's key rule. Escape cancels; Enter cancels when Cancel has the
 * focus and accepts otherwise (an automatic repeat is swallowed, so holding
 * Enter accepts once); Tab and Shift+Tab move between the buttons; lone
 * modifiers pass; every other key is swallowed.
 */
export function confirmKeyAction(key: string, opts: { shift?: boolean; repeat?: boolean; cancelFocused?: boolean }): ConfirmKeyAction {
  if (key === "Escape" || key === "Esc") return "cancel";
  if (key === "Enter") {
    if (opts.repeat) return "ignore";
    return opts.cancelFocused ? "cancel" : "accept";
  }
  if (key === "Tab") return opts.shift ? "previous" : "next";
  if (MODIFIERS.has(key)) return "pass";
  return "swallow";
}

/**
 * The index the focus moves to among `count` buttons from `current` (-1
 * when the focus is elsewhere): one step forward or back, wrapping; from
 * elsewhere, the first button.
 */
export function wrapFocusIndex(current: number, count: number, step: 1 | -1): number {
  if (count <= 0) return -1;
  if (current < 0) return 0;
  return (current + step + count) % count;
}

function overlay(): HTMLElement | null {
  return document.getElementById("confirmOverlay");
}

/** Whether the sheet is shown. */
export function confirmOpen(): boolean {
  const el = overlay();
  return !!el && !el.hidden;
}

function focusCanvas(): void {
  document.getElementById("canvas")?.focus({ preventScroll: true });
}

/**
 * Asks a question: rebuilds the sheet with `title` and `message` as plain
 * text and the buttons "Cancel" and `confirmLabel`, remembers `onConfirm`
 * (replacing any earlier question), closes the menus and focuses the
 * confirm button.
 */
export function showConfirmDialog(title: string, message: string, confirmLabel: string, onConfirm: () => void): void {
  const el = overlay();
  if (!el) return;
  const sheet = document.createElement("div");
  sheet.className = "sheet";
  const heading = document.createElement("h2");
  heading.textContent = title;
  const text = document.createElement("p");
  text.textContent = message;
  const row = document.createElement("div");
  row.className = "actions";
  const cancel = document.createElement("button");
  cancel.type = "button";
  cancel.className = "btn";
  cancel.id = "bResetCancel";
  cancel.textContent = "Cancel";
  const confirm = document.createElement("button");
  confirm.type = "button";
  confirm.className = "btn primary";
  confirm.id = "bResetConfirm";
  confirm.textContent = confirmLabel;
  row.append(cancel, confirm);
  sheet.append(heading, text, row);
  el.replaceChildren(sheet);
  el.setAttribute("aria-label", title);
  state.pendingConfirmAction = onConfirm;
  el.hidden = false;
  closeMenus();
  cancel.addEventListener("click", () => cancelConfirmDialog(), { once: true });
  confirm.addEventListener("click", () => acceptConfirmDialog(), { once: true });
  confirm.focus({ preventScroll: true });
}

/**
 * Runs the remembered action of a shown sheet: hides it first, so that the
 * action may ask a new question; afterwards the canvas gets the focus unless
 * a new question is up or the focus is in the library tree. A hidden sheet
 * does nothing.
 */
export function acceptConfirmDialog(): void {
  const el = overlay();
  if (!el || el.hidden) return;
  el.hidden = true;
  const action = state.pendingConfirmAction;
  state.pendingConfirmAction = null;
  action?.();
  const inTree = !!(document.activeElement as Element | null)?.closest?.("#libScroll");
  if (el.hidden && !inTree) focusCanvas();
}

/** Hides the sheet, forgets its action and focuses the canvas. */
export function cancelConfirmDialog(): void {
  const el = overlay();
  if (el) el.hidden = true;
  state.pendingConfirmAction = null;
  focusCanvas();
}

/** A press on the backdrop: hidden as a cancel, keeping the focus where it is. */
export function dismissConfirmDialog(): void {
  const el = overlay();
  if (el) el.hidden = true;
  state.pendingConfirmAction = null;
}

/**
 * The sheet's keys (the keyboard handler asks it first). Returns whether
 * the sheet took the key; while it is shown it takes every key but the lone
 * modifiers, so none reaches the map behind it.
 */
export function onConfirmKeydown(event: KeyboardEvent): boolean {
  const el = overlay();
  if (!el || el.hidden) return false;
  const buttons = Array.from(el.querySelectorAll<HTMLButtonElement>("button")).filter((b) => !b.disabled);
  const active = document.activeElement as HTMLElement | null;
  const action = confirmKeyAction(event.key, {
    shift: event.shiftKey,
    repeat: event.repeat,
    cancelFocused: active?.id === "bResetCancel",
  });
  if (action === "pass") return false;
  event.preventDefault();
  switch (action) {
    case "cancel":
      cancelConfirmDialog();
      break;
    case "accept":
      acceptConfirmDialog();
      break;
    case "next":
    case "previous": {
      const at = buttons.indexOf(active as HTMLButtonElement);
      const next = wrapFocusIndex(at, buttons.length, action === "next" ? 1 : -1);
      if (next >= 0) buttons[next].focus({ preventScroll: true });
      break;
    }
    default:
      break;
  }
  return true;
}

// The default editor (see editor-calls) asks its questions here.
confirmSink.show = (r) => showConfirmDialog(r.title, r.message, r.confirmLabel, r.onConfirm);
