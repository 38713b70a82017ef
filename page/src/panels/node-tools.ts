/**
 * The floating node toolbar: shown next to the hovered (or, once armed, the
 * selected) node, below or above it wherever it covers less of the other
 * nodes. `toolbarPlacement` is the pure choice; the rest is the DOM edge.
 */
import { canvasSizeSeen, getView } from "../camera/camera";
import { indexMap } from "../layout/tree-index";
import type { SceneItem } from "../layout/scene-types";
import { nodesPaintedComplete } from "../paint/render";
import { oncePerRefresh } from "../model/map-facts";
import { hasNode } from "../model/tree";
import { drawnColor } from "../ui/toolbar";
import { state } from "../state";
import { hooks } from "../ui/hooks";
import { viewState } from "../ui/page-state";
import { closeColorMenu, colorMenuOpen, openColorMenu } from "./color-menu";
import { panelEditor } from "./editor-calls";

/** The toolbar's size before it can be measured, the gap to the node, and the hide delay. */
export const TOOLS_FALLBACK = { w: 142, h: 36 };
export const TOOLS_GAP = 13;
export const TOOLS_HIDE_MS = 300;

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The area by which two rectangles overlap (0 when apart). */
export function overlapArea(a: Rect, b: Rect): number {
  const w = Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x);
  const h = Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

/**
 * Where the toolbar goes for a node whose box centre is (sx, sy) on screen
 * and whose box is `nodeH` high on screen: below or above, each clamped into
 * the canvas, scored by 0.01 × preference plus the area it covers of the
 * other nodes' boxes (grown by 3 px). Below wins ties.
 */
export function toolbarPlacement(
  sx: number,
  sy: number,
  nodeH: number,
  bar: { w: number; h: number },
  canvas: { w: number; h: number },
  obstacles: readonly Rect[],
): { x: number; y: number; pos: "above" | "below" } {
  const grown = obstacles.map((o) => ({ x: o.x - 3, y: o.y - 3, w: o.w + 6, h: o.h + 6 }));
  let best: { x: number; y: number; score: number } | null = null;
  for (const { rect, pref } of toolbarCandidates(sx, sy, nodeH, bar, canvas)) {
    let score = 0.01 * pref;
    for (const o of grown) score += overlapArea(rect, o);
    if (!best || score < best.score) best = { x: rect.x, y: rect.y, score };
  }
  const win = best!;
  return { x: Math.round(win.x), y: Math.round(win.y), pos: win.y < sy ? "above" : "below" };
}

/** The places `toolbarPlacement` weighs (below, then above), each clamped into the canvas, with its preference. */
function toolbarCandidates(sx: number, sy: number, nodeH: number, bar: { w: number; h: number }, canvas: { w: number; h: number }): { rect: Rect; pref: number }[] {
  return [
    { x: sx - bar.w / 2, y: sy + nodeH / 2 + TOOLS_GAP, pref: 0 },
    { x: sx - bar.w / 2, y: sy - nodeH / 2 - bar.h - TOOLS_GAP, pref: 1 },
  ].map((c) => ({
    rect: { x: Math.min(Math.max(c.x, 10), Math.max(10, canvas.w - bar.w - 10)), y: Math.min(Math.max(c.y, 10), Math.max(10, canvas.h - bar.h - 38)), w: bar.w, h: bar.h },
    pref: c.pref,
  }));
}

/**
 * A box holding every place `toolbarPlacement` weighs, with room for the 3 px it grows the other
 * boxes by: a box that does not overlap it covers none of those places, so it can be left out.
 */
export function toolbarReach(sx: number, sy: number, nodeH: number, bar: { w: number; h: number }, canvas: { w: number; h: number }): Rect {
  const [a, b] = toolbarCandidates(sx, sy, nodeH, bar, canvas).map((c) => c.rect);
  const x = Math.min(a!.x, b!.x) - 4;
  const y = Math.min(a!.y, b!.y) - 4;
  return { x, y, w: Math.max(a!.x + a!.w, b!.x + b!.w) + 4 - x, h: Math.max(a!.y + a!.h, b!.y + b!.h) + 4 - y };
}

function tools(): HTMLElement | null {
  return document.getElementById("nodeTools");
}

function mapNode(id: string | null | undefined): boolean {
  const map = state.store.maps[state.store.activeMapId];
  return !!(map && id && hasNode(map, id));
}

/** The node the toolbar should serve, or null while it must stay hidden. */
export function nodeToolsTarget(): string | null {
  if (state.viewMode === "outline" || state.editing || hooks.gestureRunning() || state.focusMode || viewState.tween) return null;
  if (mapNode(state.toolsHoverId)) return state.toolsHoverId;
  if (mapNode(state.hoveredNode)) return state.hoveredNode;
  if (state.toolsArmed && mapNode(state.selected)) return state.selected;
  return null;
}

/**
 * Takes `show` off the toolbar when it has it: `classList.remove` writes the class attribute
 * even when the token is absent, and the toolbar is hidden again after every edit.
 */
function unshow(el: HTMLElement | null): void {
  if (el?.classList.contains("show")) el.classList.remove("show");
}

/** Removes `show` from the toolbar. */
export function hideNodeTools(): void {
  unshow(tools());
}

/**
 * The toolbar's size as the browser last laid it out, kept by a size
 * observer so that placing it never forces a layout in the middle of a
 * repaint. `placedWith` is the size the last placement used: when the
 * observer then reports another size (the fold button came or went, the
 * interface scale changed, the first showing), the toolbar is placed again
 * before that frame is painted.
 */
let barSize: { w: number; h: number } | null = null;
let placedWith: { w: number; h: number } | null = null;
let barObserved: HTMLElement | null = null;

function watchBar(el: HTMLElement): void {
  if (barObserved === el || typeof ResizeObserver !== "function") return;
  barObserved = el;
  new ResizeObserver(() => {
    if (barObserved !== el) return;
    barSize = { w: el.offsetWidth, h: el.offsetHeight };
    const used = placedWith;
    if (used && el.classList.contains("show") && (used.w !== (barSize.w || TOOLS_FALLBACK.w) || used.h !== (barSize.h || TOOLS_FALLBACK.h))) {
      positionNodeTools();
    }
  }).observe(el);
}

function measuredBar(el: HTMLElement): { w: number; h: number } {
  watchBar(el);
  const seen = barObserved === el && barSize ? barSize : typeof ResizeObserver === "function" ? null : { w: el.offsetWidth, h: el.offsetHeight };
  return { w: seen?.w || TOOLS_FALLBACK.w, h: seen?.h || TOOLS_FALLBACK.h };
}

/**
 * The fold button and the separator before it show only for a node with
 * children (a leaf's toolbar ends with the colour button); the button says
 * what it will do: "Fold", or "Unfold" for a folded node.
 */
function syncFoldButton(bar: HTMLElement, folded: boolean, hasChildren: boolean): void {
  const fold = bar.querySelector<HTMLElement>('[data-act="fold"]');
  const sep = bar.querySelector<HTMLElement>(".tool-sep");
  if (sep) sep.hidden = !hasChildren;
  if (!fold) return;
  fold.hidden = !hasChildren;
  const label = folded ? "Unfold" : "Fold";
  fold.setAttribute("aria-label", label);
  fold.dataset.tip = `${label} · Space`;
}

/** Places and shows the toolbar for its target, or hides it. */
export function positionNodeTools(): void {
  const el = tools();
  if (!el) return;
  const id = nodeToolsTarget();
  const scene = state.scene;
  const it = id && scene ? scene.info.get(id) : undefined;
  const map = state.store.maps[state.store.activeMapId];
  if (!id || !it || !scene || !map) {
    state.lastToolsId = null;
    unshow(el);
    return;
  }
  state.lastToolsId = id;
  const cam = getView();
  const cx = it.box.x + it.box.w / 2;
  const cy = it.box.y + it.box.h / 2;
  const sx = cam.x + cx * cam.scale;
  const sy = cam.y + cy * cam.scale;
  el.hidden = false;
  // The tree index tells the children without a look through the map.
  const kids = oncePerRefresh(map, "index", indexMap).kids;
  syncFoldButton(el, map.nodes[id]!.folded === true, (kids.get(id)?.length ?? 0) > 0);
  const bar = measuredBar(el);
  placedWith = bar;
  const canvas = canvasSizeSeen();
  const nodeH = it.box.h * cam.scale;
  // Only the boxes near where the toolbar may go are weighed, not one for every node of the map.
  // Those places lie inside the canvas, so only a node the window shows can cover them, and
  // every such node is painted complete.
  const reach = toolbarReach(sx, sy, nodeH, bar, canvas);
  const obstacles: Rect[] = [];
  const weigh = (item: SceneItem | undefined): void => {
    if (!item) return;
    const box = { x: cam.x + item.box.x * cam.scale, y: cam.y + item.box.y * cam.scale, w: item.box.w * cam.scale, h: item.box.h * cam.scale };
    if (overlapArea(box, reach) > 0) obstacles.push(box);
  };
  const complete = nodesPaintedComplete();
  if (complete) {
    for (const other of complete) if (other !== id) weigh(scene.info.get(other));
  } else {
    for (const [other, item] of scene.info) if (other !== id) weigh(item);
  }
  const at = toolbarPlacement(sx, sy, nodeH, bar, canvas, obstacles);
  el.style.left = `${at.x}px`;
  el.style.top = `${at.y}px`;
  el.dataset.pos = at.pos;
  const dot = document.getElementById("toolColorDot");
  if (dot) dot.style.background = drawnColor(map, id);
  el.setAttribute("aria-label", "Actions for " + map.nodes[id].text);
  el.classList.add("show");
}

function cancelHide(): void {
  if (state.nodeToolsTimer !== null) clearTimeout(state.nodeToolsTimer);
  state.nodeToolsTimer = null;
}

/** The stage's hover tracking: the node under the pointer, or null. */
export function setHoverNode(id: string | null): void {
  if (id === state.hoveredNode) {
    positionNodeTools();
    return;
  }
  state.hoveredNode = id;
  if (id) {
    state.lastHoveredNode = id;
    state.toolsArmed = true;
  }
  cancelHide();
  if (id) {
    positionNodeTools();
    return;
  }
  state.nodeToolsTimer = setTimeout(() => {
    state.nodeToolsTimer = null;
    if (!state.hoveredNode && !state.toolsHoverId) hideNodeTools();
  }, TOOLS_HIDE_MS);
}

/** The pointer enters the toolbar: it keeps serving the node it was shown for. */
export function onToolsEnter(): void {
  cancelHide();
  const id = state.lastToolsId ?? state.hoveredNode ?? state.selected;
  state.toolsHoverId = id;
  if (!(tools()?.classList.contains("show") && state.lastToolsId === id)) positionNodeTools();
}

/** The pointer leaves the toolbar: back to the hovered node, or hidden at once. */
export function onToolsLeave(): void {
  state.toolsHoverId = null;
  if (state.hoveredNode) positionNodeTools();
  else {
    state.lastToolsId = null;
    hideNodeTools();
  }
}

/** A click on one of the toolbar's buttons. */
export function onToolsClick(e: Event): void {
  const button = (e.target as Element | null)?.closest?.("[data-act]") as HTMLElement | null;
  if (!button) return;
  const candidates = [state.toolsHoverId, state.hoveredNode, state.selected];
  const id = candidates.find((c) => mapNode(c));
  if (!id) return;
  switch (button.dataset.act) {
    case "rename":
      panelEditor.startEdit(id);
      break;
    case "child": {
      const child = panelEditor.addChild(id);
      if (child) panelEditor.startEdit(child);
      break;
    }
    case "color":
      e.stopPropagation();
      if (colorMenuOpen()) closeColorMenu();
      else openColorMenu(button, id);
      break;
    case "fold":
      panelEditor.toggleFold(id);
      break;
    default:
      break;
  }
}
