/** The fixed vocabulary of the map model: the branch palette, the drawings and the node shapes. */
import type { ShapeId, ViewId } from "./types";

/** One entry of the branch palette. */
export interface PaletteColor {
  name: string;
  hex: string;
}

/**
 * The branch palette, in order. The i-th main branch (child of the root, in
 * sibling order, counted from 0) takes entry i mod 16 when it has no colour
 * of its own.
 */
export const COLORS: readonly PaletteColor[] = Object.freeze([
  { name: "Indigo", hex: "#4C5BD4" },
  { name: "Teal", hex: "#128C86" },
  { name: "Coral", hex: "#E2685A" },
  { name: "Amber", hex: "#D89A2B" },
  { name: "Plum", hex: "#9B59B6" },
  { name: "Ocean", hex: "#2D7DD2" },
  { name: "Mint", hex: "#2FA98C" },
  { name: "Rose", hex: "#D64C7F" },
  { name: "Citron", hex: "#8FA31E" },
  { name: "Slate", hex: "#5C6B8A" },
  { name: "Copper", hex: "#B96A45" },
  { name: "Violet", hex: "#7B61C9" },
  { name: "Sky", hex: "#4EA8DE" },
  { name: "Olive", hex: "#7A8B4A" },
  { name: "Wine", hex: "#8E3B5E" },
  { name: "Graphite", hex: "#4B5563" },
].map((c) => Object.freeze(c)));

/** The hex colour of palette entry `index` mod 16 (negative or fractional indexes count as 0). */
export function paletteColor(index: number): string {
  const i = Number.isInteger(index) && index > 0 ? index : 0;
  return COLORS[i % COLORS.length].hex;
}

/** The root's drawn colour when it has none of its own. */
export const ROOT_DEFAULT = "#6E6E73";

/** The colour a walk yields when it meets no colour at all (an uncoloured root, for one). */
export const NO_COLOR = "#1D1D1F";

/** The two drawings of a map. */
export const VIEWS: readonly ViewId[] = Object.freeze(["classic", "organic"] as ViewId[]);

/** The drawings' display names. */
export const VIEW_NAMES: Readonly<Record<ViewId, string>> = Object.freeze({ classic: "Classic", organic: "Organic" });

/** The digit keys that switch to each drawing (with mod). */
export const VIEW_KEYS: Readonly<Record<ViewId, string>> = Object.freeze({ classic: "1", organic: "2" });

/** The node shapes a user can choose; null on a node draws the drawing's default. */
export const SHAPE_IDS: readonly ShapeId[] = Object.freeze(["frame", "oval", "rect", "underline", "none"] as ShapeId[]);

/** The shapes' display names. */
export const SHAPE_NAMES: Readonly<Record<ShapeId, string>> = Object.freeze({
  frame: "Frame",
  oval: "Oval",
  rect: "Rectangle",
  underline: "Underline",
  none: "None",
});

/** Whether `value` names one of the two drawings. */
export function isView(value: unknown): value is ViewId {
  return typeof value === "string" && (VIEWS as readonly string[]).includes(value);
}

/** Whether `value` names one of the stored node shapes. */
export function isShape(value: unknown): value is ShapeId {
  return typeof value === "string" && (SHAPE_IDS as readonly string[]).includes(value);
}
