/**
 * The keyboard rule table: which rule a key press matches, in the fixed
 * order (the confirmation sheet, the global shortcuts, Escape, then the map
 * keys). Pure over the key and a few facts about the page, so the table is
 * tested without a page; `keyboard.ts` carries the chosen rule out.
 */
import type { Direction } from "./spatial";

/** The key event fields the rules read. */
export interface KeyInput {
  key: string;
  code?: string;
  shiftKey?: boolean;
  altKey?: boolean;
  ctrlKey?: boolean;
  metaKey?: boolean;
  repeat?: boolean;
}

/** Facts about the page at the moment of the key press. */
export interface KeyContext {
  confirmOpen: boolean;
  /** The focus is in a text field. */
  typing: boolean;
  /** The press comes from inside the library tree or its row menu. */
  inLibrary: boolean;
  /** The palette, the About sheet, the find sheet or quick entry is open. */
  sheetOpen: boolean;
  /** The focus is on a button or inside one. */
  onButton: boolean;
}

export type Command = "palette" | "find" | "import" | "undo" | "redo" | "library" | "save" | "new-map" | "open-library" | "close-tab" | "close-window";

export type KeyAction =
  | { kind: "confirm" }
  | { kind: "command"; name: Command }
  | { kind: "field-undo" }
  | { kind: "view"; view: "classic" | "organic" }
  | { kind: "arrange-branch" }
  | { kind: "arrange-map" }
  | { kind: "cycle-color" }
  | { kind: "focus-mode" }
  | { kind: "zoom"; action: "reset" | "smaller" | "larger" }
  | { kind: "escape" }
  | { kind: "repeat-ignored" }
  | { kind: "add-child" }
  | { kind: "add-sibling"; before: boolean }
  | { kind: "fold" }
  | { kind: "rename" }
  | { kind: "delete" }
  | { kind: "fit" }
  | { kind: "move"; direction: Direction }
  | { kind: "none" };

/** The chosen rule, whether it suppresses the key's default, and whether the canvas takes the focus first. */
export interface KeyDecision {
  action: KeyAction;
  preventDefault: boolean;
  focusCanvas?: boolean;
}

const ARROWS: Record<string, Direction> = { ArrowUp: "up", ArrowDown: "down", ArrowLeft: "left", ArrowRight: "right" };

const is = (e: KeyInput, letter: string, code?: string) => e.key.toLowerCase() === letter || (code !== undefined && e.code === code);

function act(action: KeyAction, preventDefault = true, focusCanvas = false): KeyDecision {
  return focusCanvas ? { action, preventDefault, focusCanvas } : { action, preventDefault };
}

/** The shortcuts that change the map or its drawing; null when the key is none of them. */
function mapShortcut(e: KeyInput, alt: boolean, shift: boolean): KeyAction | null {
  if (!alt && !shift && (e.key === "1" || e.code === "Digit1")) return { kind: "view", view: "classic" };
  if (!alt && !shift && (e.key === "2" || e.code === "Digit2")) return { kind: "view", view: "organic" };
  if (alt && is(e, "l", "KeyL")) return { kind: "arrange-branch" };
  if (shift && is(e, "l", "KeyL")) return { kind: "arrange-map" };
  if (e.ctrlKey && alt && is(e, "c", "KeyC")) return { kind: "cycle-color" };
  if (e.key === "\\" || e.code === "Backslash") return { kind: "focus-mode" };
  return null;
}

/**
 * The global shortcuts; null when none matches. The commands act wherever
 * the focus is; the map shortcuts only on the map, with no sheet open.
 */
function globalRule(e: KeyInput, ctx: KeyContext): KeyDecision | null {
  const mod = !!(e.metaKey || e.ctrlKey);
  if (!mod) return null;
  const shift = !!e.shiftKey;
  const alt = !!e.altKey;
  if (is(e, "k", "KeyK") && !shift) return act({ kind: "command", name: "palette" });
  if (is(e, "f", "KeyF") && !shift && !alt) return act({ kind: "command", name: "find" });
  if (is(e, "i", "KeyI") && shift) return act({ kind: "command", name: "import" });
  if (is(e, "z", "KeyZ")) {
    if (ctx.typing) return act({ kind: "field-undo" }, false);
    return act({ kind: "command", name: shift ? "redo" : "undo" });
  }
  if (is(e, "s", "KeyS") && ((e.metaKey && e.ctrlKey) || (e.ctrlKey && shift && !e.metaKey))) return act({ kind: "command", name: "library" });
  if (is(e, "s", "KeyS")) return act({ kind: "command", name: "save" });
  if (is(e, "n", "KeyN") && !shift) return act({ kind: "command", name: "new-map" });
  if (is(e, "o", "KeyO") && !shift) return act({ kind: "command", name: "open-library" });
  if (is(e, "w", "KeyW")) return act({ kind: "command", name: shift ? "close-window" : "close-tab" });
  const shortcut = mapShortcut(e, alt, shift);
  if (shortcut) {
    // A text field keeps its keys and a sheet keeps the map still: these wait, as the menu
    // greys their items, and the key goes on to the field or the menu unchanged.
    return ctx.typing || ctx.sheetOpen ? null : act(shortcut);
  }
  if (!alt) {
    if (e.key === "0" || e.code === "Digit0" || e.code === "Numpad0") return act({ kind: "zoom", action: "reset" });
    if (e.key === "-" || e.code === "Minus" || e.code === "NumpadSubtract") return act({ kind: "zoom", action: "smaller" });
    if (e.key === "+" || e.key === "=" || e.code === "Equal" || e.code === "NumpadAdd") return act({ kind: "zoom", action: "larger" });
  }
  return null;
}

/** The map keys; "ignored" keys swallow automatic repeats so that holding them acts once. */
function mapRule(e: KeyInput, focusCanvas: boolean): KeyDecision {
  const once = (action: KeyAction) => (e.repeat ? act({ kind: "repeat-ignored" }, true, focusCanvas) : act(action, true, focusCanvas));
  switch (e.key) {
    case "Tab":
      // Ctrl+Tab and its kin switch tabs through the menu; only Tab (or Shift+Tab) adds a child.
      if (e.ctrlKey || e.metaKey || e.altKey) return act({ kind: "none" }, false, focusCanvas);
      return once({ kind: "add-child" });
    case "Enter":
      return once({ kind: "add-sibling", before: !!e.shiftKey });
    case " ":
    case "Spacebar":
      return once({ kind: "fold" });
    case "F2":
      return act({ kind: "rename" }, true, focusCanvas);
    case "Delete":
    case "Backspace":
      return once({ kind: "delete" });
    case "0":
      if (!e.metaKey && !e.ctrlKey) return act({ kind: "fit" }, true, focusCanvas);
      break;
  }
  const direction = ARROWS[e.key];
  if (direction) return act({ kind: "move", direction }, true, focusCanvas);
  return act({ kind: "none" }, false, focusCanvas);
}

/** The rule a key press matches, first match wins (see the module comment). */
export function decideKey(e: KeyInput, ctx: KeyContext): KeyDecision {
  if (ctx.confirmOpen) return act({ kind: "confirm" }, false);
  const global = globalRule(e, ctx);
  if (global) return global;
  if (e.key === "Escape" || e.key === "Esc") return act({ kind: "escape" }, false);
  const stop = act({ kind: "none" }, false);
  if (ctx.typing) return stop;
  const mod = !!(e.metaKey || e.ctrlKey);
  if (!mod && ctx.inLibrary) return stop;
  if (ctx.sheetOpen) return stop;
  let focusCanvas = false;
  if (ctx.onButton) {
    if (!ARROWS[e.key] || mod) return stop;
    focusCanvas = true;
  }
  return mapRule(e, focusCanvas);
}
