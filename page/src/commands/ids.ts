/**
 * The command ids the native menu and the keyboard hand to the page's
 * dispatcher, and which guard each one runs under. Pure, so the grouping is
 * tested without a page.
 */
import type { ShapeId } from "../model/types";

/** The prefix of the commands that open one map: "open-map:" + map id. */
export const OPEN_MAP_PREFIX = "open-map:";
/** The prefix of the shape commands: "shape:" + shape. */
export const SHAPE_PREFIX = "shape:";

/** The shape commands in menu order ("default" takes the shape away). */
export const MENU_SHAPES: readonly (ShapeId | "default")[] = ["frame", "oval", "rect", "underline", "none", "default"];

/** Commands that save first and act on the document (tabs, files, the window). */
const DOCUMENT = new Set([
  "new-map",
  "open-library",
  "close-tab",
  "close-window",
  "quit",
  "save",
  "rename-map",
  "import",
  "export-json",
  "export-md",
  "next-tab",
  "previous-tab",
]);

/** Commands that close the tab, the window or the application. */
const CLOSE = new Set(["close-tab", "close-window", "quit"]);

/** Commands that open a sheet or a panel section. */
const OVERLAY = new Set(["find", "palette", "help", "shortcuts", "quick-entry"]);

/**
 * The guard a command runs under: "history" for undo and redo (a focused
 * field keeps its own history), "document" for the commands that save first,
 * "overlay" for the sheets and the help section, "map" for everything else
 * (map and node commands, and ids that name nothing).
 */
export type CommandGroup = "history" | "document" | "overlay" | "map";

export function commandGroup(id: string): CommandGroup {
  if (id === "undo" || id === "redo") return "history";
  if (DOCUMENT.has(id) || id.startsWith(OPEN_MAP_PREFIX)) return "document";
  if (OVERLAY.has(id)) return "overlay";
  return "map";
}

/** Whether a command closes the tab, the window or the application. */
export function isCloseCommand(id: string): boolean {
  return CLOSE.has(id);
}

/** Whether a command exports the map: those run even when the save before them failed. */
export function isExportCommand(id: string): boolean {
  return id === "export-json" || id === "export-md";
}

/** The map id of an "open-map:" command, or null for any other id. */
export function openMapTarget(id: string): string | null {
  return id.startsWith(OPEN_MAP_PREFIX) ? id.slice(OPEN_MAP_PREFIX.length) : null;
}

/** The shape of a "shape:" command when it names one of the menu's shapes, else null. */
export function shapeTarget(id: string): ShapeId | "default" | null {
  if (!id.startsWith(SHAPE_PREFIX)) return null;
  const shape = id.slice(SHAPE_PREFIX.length);
  return (MENU_SHAPES as readonly string[]).includes(shape) ? (shape as ShapeId | "default") : null;
}
