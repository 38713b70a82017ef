/**
 * The context menu of a node or of the empty canvas. `contextEntries` is
 * the pure table of what is offered; the menu is rebuilt on each opening
 * and its entries act on the primary selection.
 */
import { fitView } from "../camera/camera";
import { isPinned } from "../model/hints";
import { childrenOf } from "../model/tree";
import type { MapRecord } from "../model/types";
import { setMapView } from "../paint/tween";
import { state } from "../state";
import { hooks } from "../ui/hooks";
import { newMap } from "../ui/tabs";
import { esc } from "../dom";
import { openColorMenu } from "./color-menu";
import { panelEditor } from "./editor-calls";

/** One entry: its `data-ctx` action and its label. */
export interface ContextEntry {
  ctx: string;
  label: string;
}

/** The menu's size before it can be measured. */
export const CONTEXT_FALLBACK = { w: 160, h: 180 };

/** The entries for a node of `map` (nodeId) or, with null, for the empty canvas. */
export function contextEntries(map: MapRecord, nodeId: string | null): ContextEntry[] {
  if (!nodeId || !map.nodes[nodeId]) {
    return [
      { ctx: "newmap", label: "New map" },
      { ctx: "fit", label: "Fit view" },
      { ctx: "arrange-map", label: "Arrange map" },
      { ctx: "other-view", label: map.view === "classic" ? "Switch to Organic" : "Switch to Classic" },
    ];
  }
  const node = map.nodes[nodeId];
  const isRoot = nodeId === map.rootId;
  const hasKids = childrenOf(nodeId, map).length > 0;
  const out: ContextEntry[] = [
    { ctx: "rename", label: "Rename" },
    { ctx: "child", label: "Add child" },
  ];
  if (!isRoot) out.push({ ctx: "sibling", label: "Add sibling" });
  out.push({ ctx: "color", label: "Color…" });
  if (hasKids) out.push({ ctx: "fold", label: node.folded ? "Unfold" : "Fold" });
  if (!isRoot && (hasKids || isPinned(node, map.view))) out.push({ ctx: "arrange-branch", label: "Arrange branch" });
  if (!isRoot) out.push({ ctx: "delete", label: "Delete" });
  return out;
}

/** The menu's top-left corner: the point, kept 8 px inside the window. */
export function clampMenu(x: number, y: number, size: { w: number; h: number }, viewport: { w: number; h: number }): { left: number; top: number } {
  return {
    left: Math.round(Math.max(8, Math.min(x, viewport.w - size.w - 8))),
    top: Math.round(Math.max(8, Math.min(y, viewport.h - size.h - 8))),
  };
}

function menuEl(): HTMLElement | null {
  return document.getElementById("ctxMenu");
}

/** Whether the context menu is shown. */
export function contextMenuOpen(): boolean {
  const m = menuEl();
  return !!m && !m.hidden;
}

/** Opens the menu at window point (x, y) for `nodeId`, or for the canvas with null. */
export function showContextMenu(x: number, y: number, nodeId: string | null): void {
  const menu = menuEl();
  const map = state.store.maps[state.store.activeMapId];
  if (!menu || !map) return;
  menu.innerHTML = contextEntries(map, nodeId)
    .map((e) => `<button type="button" role="menuitem" data-ctx="${esc(e.ctx)}">${esc(e.label)}</button>`)
    .join("");
  menu.hidden = false;
  const size = { w: menu.offsetWidth || CONTEXT_FALLBACK.w, h: menu.offsetHeight || CONTEXT_FALLBACK.h };
  const at = clampMenu(x, y, size, { w: window.innerWidth, h: window.innerHeight });
  menu.style.left = `${at.left}px`;
  menu.style.top = `${at.top}px`;
}

/** Hides the context menu. */
export function hideContextMenu(): void {
  const menu = menuEl();
  if (menu && !menu.hidden) menu.hidden = true;
}

/** Runs one entry; node entries act on the primary and do nothing when it names no node. */
export function runContextEntry(ctx: string, entryRect: DOMRect | null): void {
  hideContextMenu();
  const map = state.store.maps[state.store.activeMapId];
  if (!map) return;
  switch (ctx) {
    case "newmap":
      newMap();
      return;
    case "fit":
      fitView();
      return;
    case "arrange-map":
      hooks.arrange(null);
      return;
    case "other-view":
      setMapView(map.view === "classic" ? "organic" : "classic");
      return;
  }
  const id = state.selected;
  if (!id || !map.nodes[id]) return;
  switch (ctx) {
    case "rename":
      panelEditor.startEdit(id);
      break;
    case "child": {
      const child = panelEditor.addChild(id);
      if (child) panelEditor.startEdit(child);
      break;
    }
    case "sibling": {
      const sibling = panelEditor.addSibling(id);
      if (sibling) panelEditor.startEdit(sibling);
      break;
    }
    case "color": {
      // The entry is gone once the menu hid, so anchor on where it stood.
      const rect = entryRect ?? new DOMRect(window.innerWidth / 2, window.innerHeight / 2, 0, 0);
      openColorMenu({ getBoundingClientRect: () => rect }, id);
      break;
    }
    case "fold":
      panelEditor.toggleFold(id);
      break;
    case "arrange-branch":
      hooks.arrange(id);
      break;
    case "delete":
      panelEditor.deleteNode(id);
      break;
    default:
      break;
  }
}

/** A click on an entry of the menu. */
export function onContextMenuClick(e: Event): void {
  const button = (e.target as Element | null)?.closest?.("[data-ctx]") as HTMLElement | null;
  if (!button) return;
  e.stopPropagation();
  runContextEntry(button.dataset.ctx as string, button.getBoundingClientRect());
}
