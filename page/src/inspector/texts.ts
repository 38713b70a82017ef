/**
 * The inspector's texts as pure functions of the records: colour and shape
 * captions, the title counter, count lines, the drawing tooltips and the
 * rows of the Help tab. No DOM here.
 */
import type { ShapeId, ViewId } from "../model/types";
import { COLORS, SHAPE_IDS, SHAPE_NAMES, VIEW_KEYS, VIEW_NAMES, isShape } from "../model/vocabulary";
import { MAX_TEXT_LENGTH, cutCodePoints } from "../editing/text";
import { keyLabel, keyCaps } from "../ui/shortcuts";

/** The map name given when the root's title is cleared. */
export const UNTITLED_MAP = "Untitled map";

/** The counter shows itself, and the field is marked, from this many characters left. */
export const COUNTER_WARN_AT = 10;

/** The palette name of a colour, matched without regard to letter case, or "Custom". */
export function colorName(hex: string | null | undefined): string {
  const wanted = String(hex ?? "").toLowerCase();
  return COLORS.find((c) => c.hex.toLowerCase() === wanted)?.name ?? "Custom";
}

/**
 * The caption under the swatches: the stored colour's name, with the number
 * of descendants that wear its tints; without a stored colour, "Cover accent"
 * for the root and "Inherited from parent" for any other node.
 */
export function swatchCaption(color: string | null | undefined, isRoot: boolean, descendants: number): string {
  if (!color) return isRoot ? "Cover accent" : "Inherited from parent";
  const name = colorName(color);
  if (descendants <= 0) return name;
  return `${name} · tints ${descendants}${descendants === 1 ? " idea" : " ideas"}`;
}

/** The shape choices in display order: the default (empty id) first, then the five shapes. */
export const SHAPE_CHOICES: readonly { id: ShapeId | ""; name: string }[] = Object.freeze([
  { id: "" as const, name: "Default" },
  ...SHAPE_IDS.map((id) => ({ id, name: SHAPE_NAMES[id] })),
]);

/** A stored shape as the inspector reads it: a shape id, or null for the default. */
export function storedShape(shape: unknown): ShapeId | null {
  return isShape(shape) ? shape : null;
}

/** The caption under the shape choices. */
export function shapeCaption(shape: unknown, isRoot: boolean): string {
  const stored = storedShape(shape);
  if (stored) return `${SHAPE_NAMES[stored]} in both views`;
  return isRoot ? "Default: pill in Classic, soft shape in Organic" : "Default: frame in Classic, word on the branch in Organic";
}

/** The glyph that pictures the default shape in the drawing shown. */
export function defaultShapeGlyph(isRoot: boolean, view: ViewId): "frame" | "blob" | "none" {
  if (view === "organic") return isRoot ? "blob" : "none";
  return "frame";
}

/** The title counter for a field holding `length` characters: its text and whether it warns. */
export function titleCounter(length: number): { text: string; warn: boolean } {
  const left = MAX_TEXT_LENGTH - length;
  return left <= COUNTER_WARN_AT ? { text: `${left} left`, warn: true } : { text: "", warn: false };
}

/**
 * A typed title as it is applied: cut to 60 characters (code points, so a
 * surrogate pair is never split), neither trimmed nor refused when empty.
 */
export function cutTitle(value: string): string {
  return cutCodePoints(value, MAX_TEXT_LENGTH);
}

/** The map name that goes with a root text. */
export function mapNameFor(rootText: string): string {
  return rootText === "" ? UNTITLED_MAP : rootText;
}

/** "1 node" or "n nodes". */
export function nodeCount(n: number): string {
  return n === 1 ? "1 node" : `${n} nodes`;
}

/** The tooltip of a drawing button: its name and its shortcut. */
export function viewTooltip(view: ViewId): string {
  return `${VIEW_NAMES[view]} (${keyLabel("CmdOrCtrl+" + VIEW_KEYS[view])})`;
}

/** One row of the Help tab: its key caps and what they do. */
export interface HelpEntry {
  keys: readonly string[];
  label: string;
}

/** The keyboard rows of the Help tab. */
export const KEYBOARD_HELP: readonly HelpEntry[] = Object.freeze([
  { keys: ["Tab"], label: "New child" },
  { keys: ["↵"], label: "New sibling" },
  { keys: ["↑", "↓", "←", "→"], label: "Move through the map" },
  { keys: ["Space"], label: "Fold or unfold" },
  { keys: ["F2"], label: "Rename" },
  { keys: ["⌫"], label: "Delete subtree" },
  { keys: keyCaps("CmdOrCtrl+K"), label: "Command palette" },
  { keys: keyCaps("CmdOrCtrl+Z"), label: "Undo" },
  { keys: keyCaps("CmdOrCtrl+1"), label: "Classic view" },
  { keys: keyCaps("CmdOrCtrl+2"), label: "Organic view" },
  { keys: keyCaps("CmdOrCtrl+Alt+L"), label: "Arrange branch" },
  { keys: keyCaps("CmdOrCtrl+Shift+L"), label: "Arrange map" },
  { keys: keyCaps("CmdOrCtrl+Backslash"), label: "Focus mode" },
]);

/** The mouse rows of the Help tab. */
export const MOUSE_HELP: readonly HelpEntry[] = Object.freeze([
  { keys: ["Hover node"], label: "Node actions" },
  { keys: ["Click node"], label: "Select" },
  { keys: ["Drag node"], label: "Move and pin in this view" },
  { keys: ["Drag branch"], label: "Bend it (Organic)" },
  { keys: ["Double click"], label: "Rename in place" },
  { keys: ["Plus"], label: "Add a child" },
  { keys: ["Fold dot"], label: "Fold a branch" },
  { keys: ["Drag canvas"], label: "Pan the canvas" },
]);

/** The note under the Help rows: text, key cap, text. */
export const HELP_NOTE = Object.freeze({
  before: "Shortcuts work whenever the map has focus. Press ",
  key: keyLabel("CmdOrCtrl+K"),
  after: " to search commands, nodes and maps.",
});
