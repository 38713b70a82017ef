/**
 * The self-test's tool kit: the pure measuring tools, plus the tools that
 * drive the running page (synthetic pointer events, screen coordinates,
 * node drags, the page's style rules and the demo reseed).
 */
import { fitView, getView } from "../camera/camera";
import { mapSelector as scaleMapSelector } from "../../../app-chrome/src/interface-scale";
import type { MapRecord, ViewHint, ViewId } from "../model/types";
import type { Scene } from "../layout/scene-types";
import type { Pt } from "../layout/vec";
import { placementRequests, setHotFocus } from "../paint/render";
import { cancelTween, finishTween } from "../paint/tween";
import { panelEditor } from "../panels/editor-calls";
import { installDemoStore } from "../panels/layers";
import { state } from "../state";
import { hooks } from "../ui/hooks";
import { viewState } from "../ui/page-state";
import { renderAll, syncChromeClasses } from "../ui/toolbar";
import { branchesOnText, hintKey, hintsKey, hintsKeyFrom, inside, isBlack, overlapping, positions, sameCentres, sameColor, type BoxLike } from "./pure";

export interface SelfTestTools {
  hintKey(hint: Partial<ViewHint> | null | undefined): string;
  hintsKey(map: MapRecord, view: ViewId, skip?: string | null): string;
  hintsKeyFrom(key: string, skip?: string | null): string;
  positions(map: MapRecord, view: ViewId): Map<string, string>;
  isBlack(colour: unknown): boolean;
  sameColor(a: unknown, b: unknown): boolean;
  inside(inner: BoxLike, outer: BoxLike, pad?: number): boolean;
  overlapping(scene: Pick<Scene, "order" | "info"> | null | undefined): Array<[string, string]>;
  branchesOnText(scene: Scene | null | undefined): Array<[string, string]>;
  sameCentres(a: ReadonlyMap<string, Pt> | null | undefined, b: ReadonlyMap<string, Pt> | null | undefined): boolean;
  pointer(type: string, x: number, y: number): PointerEvent;
  worldToScreen(point: Pt): Pt;
  dragNode(id: string, dx: number, dy: number): void;
  rules(): CSSStyleRule[];
  readonly mapSelector: RegExp;
  reseed(): void;
}

/** A synthetic primary mouse pointer event (id 9, button 0) at client x, y; a release carries no buttons. */
export function pointer(type: string, x: number, y: number): PointerEvent {
  const release = type === "pointerup" || type === "pointercancel";
  return new PointerEvent(type, {
    bubbles: true,
    cancelable: true,
    composed: true,
    pointerId: 9,
    pointerType: "mouse",
    isPrimary: true,
    button: 0,
    buttons: release ? 0 : 1,
    clientX: x,
    clientY: y,
  });
}

/** Map coordinates to client coordinates through the current camera and the stage's place on screen. */
export function worldToScreen(point: Pt): Pt {
  const cam = getView();
  const r = document.getElementById("stage")?.getBoundingClientRect();
  return { x: (r?.left ?? 0) + cam.x + point.x * cam.scale, y: (r?.top ?? 0) + cam.y + point.y * cam.scale };
}

/** The painted group of a node in the current drawing (never in the fading ghost of the previous one). */
export function nodeGroup(id: string): SVGGElement | null {
  return (state.world ?? document.getElementById("stage"))?.querySelector<SVGGElement>(`.node[data-id="${CSS.escape(id)}"]`) ?? null;
}

/**
 * Drags a node as a mouse would: press on its hit area at its box centre,
 * move half way, move to the end, release (all in screen pixels), with any
 * animation finished before and after.
 */
export function dragNode(id: string, dx: number, dy: number): void {
  finishTween();
  const item = state.scene?.info.get(id);
  if (!item || !nodeGroup(id)) throw new Error(`dragNode: node ${id} is not drawn`);
  // Every move repaints the node, so each event goes to the hit area drawn at that moment
  // (a real pointer is captured by the stage; a synthetic one is not).
  const send = (type: string, x: number, y: number): void => {
    const target = nodeGroup(id)?.querySelector(".node-hit") ?? nodeGroup(id) ?? document.getElementById("stage");
    target?.dispatchEvent(pointer(type, x, y));
  };
  const start = worldToScreen({ x: item.box.x + item.box.w / 2, y: item.box.y + item.box.h / 2 });
  send("pointerdown", start.x, start.y);
  send("pointermove", start.x + dx / 2, start.y + dy / 2);
  send("pointermove", start.x + dx, start.y + dy);
  send("pointerup", start.x + dx, start.y + dy);
  finishTween();
}

function collectRules(list: CSSRuleList, out: CSSStyleRule[]): void {
  for (const rule of Array.from(list)) {
    if (rule instanceof CSSStyleRule) {
      out.push(rule);
      // Nested rules sit inside a style rule's own list.
      if (rule.cssRules && rule.cssRules.length) collectRules(rule.cssRules, out);
    } else if ("cssRules" in rule && (rule as CSSGroupingRule).cssRules) {
      collectRules((rule as CSSGroupingRule).cssRules, out);
    }
  }
}

/** Every style rule with a selector in one style sheet, grouping and nested rules opened; none when it cannot be read. */
export function sheetStyleRules(sheet: CSSStyleSheet): CSSStyleRule[] {
  const out: CSSStyleRule[] = [];
  let list: CSSRuleList;
  try {
    list = sheet.cssRules;
  } catch {
    // A sheet from another origin cannot be read; it is not the page's own.
    return out;
  }
  collectRules(list, out);
  return out;
}

/** Every style rule with a selector in every readable style sheet of the page, grouping rules opened. */
export function rules(): CSSStyleRule[] {
  return Array.from(document.styleSheets).flatMap((sheet) => sheetStyleRules(sheet));
}

/** The map-selector pattern of the interface scale, without the canvas pseudo-element. */
export const mapSelector = new RegExp(scaleMapSelector.source.replace("|\\.canvas::?before", ""));

/**
 * Puts the page back to a fresh demo: stops animation and editing, removes
 * editors and hints, reseeds the demo store (not saved), selects the root,
 * shows the map without the outline, clears cameras, undo, redo and the
 * find highlight, leaves focus mode, re-syncs the chrome, renders and fits.
 */
export function reseed(): void {
  cancelTween();
  if (state.editing) panelEditor.cancelEdit();
  state.editing = null;
  viewState.tabEditing = null;
  hooks.removeEditors();
  for (const el of Array.from(document.querySelectorAll(".tab-editor"))) el.remove();
  hooks.hideNodeTools();
  hooks.closeMenus();
  if (panelEditor.paletteOpen()) panelEditor.closePalette();
  if (panelEditor.findOpen()) panelEditor.closeFind();
  installDemoStore();
  state.viewTarget = null;
  placementRequests.clear();
  viewState.findHighlightId = null;
  state.hoveredNode = null;
  setHotFocus(null);
  state.focusMode = false;
  state.revealNext = false;
  state.revealOnce.clear();
  syncChromeClasses();
  renderAll();
  fitView();
}

/** The tool kit handed to every check group. */
export function selfTestTools(): SelfTestTools {
  return {
    hintKey,
    hintsKey,
    hintsKeyFrom,
    positions,
    isBlack,
    sameColor,
    inside,
    overlapping,
    branchesOnText,
    sameCentres,
    pointer,
    worldToScreen,
    dragNode,
    rules,
    mapSelector,
    reseed,
  };
}
