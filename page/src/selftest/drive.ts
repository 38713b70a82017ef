/** Small helpers the self-test groups share to reach the running page and drive it with real events. */
import { boxCentre } from "../layout/scene";
import type { Box } from "../layout/scene-types";
import type { Pt } from "../layout/vec";
import { addChild, toggleFold, undo } from "../editing/actions";
import { editor } from "../editing/install";
import { childrenOf } from "../model/tree";
import type { MapRecord, NodeRecord, ViewId } from "../model/types";
import { finishTween, setMapView } from "../paint/tween";
import { state } from "../state";
import { storageKeys } from "../store/keys";
import { hooks } from "../ui/hooks";

/** The page-storage key of the self-test's own store. */
export const SELFTEST_STORE_KEY = storageKeys(true).STORAGE_KEY;

/** Removes the self-test's store from page storage (never the user's). */
export function removeSelfTestStore(): void {
  try {
    localStorage.removeItem(SELFTEST_STORE_KEY);
  } catch {
    // Storage that cannot be written holds nothing of the run either.
  }
}

/** The active map; throws when there is none, since every group needs one. */
export function activeMap(): MapRecord {
  const map = state.store.maps[state.store.activeMapId];
  if (!map) throw new Error("no active map");
  return map;
}

/** The node with exactly this text; throws when the demo does not have it. */
export function nodeByText(map: MapRecord, text: string): NodeRecord {
  const node = Object.values(map.nodes).find((n) => n.text === text);
  if (!node) throw new Error(`no node "${text}"`);
  return node;
}

/** The root's children in sibling order. */
export function mainBranches(map: MapRecord): NodeRecord[] {
  return childrenOf(map.rootId, map);
}

/** The n-th main branch (0 first); throws when missing. */
export function mainBranch(map: MapRecord, n: number): NodeRecord {
  const b = mainBranches(map)[n];
  if (!b) throw new Error(`the map has no main branch ${n + 1}`);
  return b;
}

/** Shows a drawing and finishes its animation. */
export function showView(view: ViewId, instant = false): void {
  setMapView(view, { instant });
  finishTween();
}

/** A node's box in the last drawn scene. */
export function boxOf(id: string): Box {
  const it = state.scene?.info.get(id);
  if (!it) throw new Error(`node ${id} is not in the drawing`);
  return it.box;
}

/** A node's box centre in the last drawn scene. */
export function centreOf(id: string): Pt {
  return boxCentre(boxOf(id));
}

/** Every drawn node's box centre. */
export function sceneBoxCentres(): Map<string, Pt> {
  const out = new Map<string, Pt>();
  for (const [id, it] of state.scene?.info ?? []) out.set(id, boxCentre(it.box));
  return out;
}

/** Whether two points are within `tol` in both axes. */
export function near(a: Pt | null | undefined, b: Pt | null | undefined, tol = 0.01): boolean {
  return !!a && !!b && Math.abs(a.x - b.x) <= tol && Math.abs(a.y - b.y) <= tol;
}

/** Whether two numbers are within `tol`. */
export function close(a: number | null | undefined, b: number | null | undefined, tol = 0.01): boolean {
  return typeof a === "number" && typeof b === "number" && Math.abs(a - b) <= tol;
}

export interface KeyMods {
  meta?: boolean;
  ctrl?: boolean;
  shift?: boolean;
  alt?: boolean;
}

/** Dispatches a real keydown (and keyup) at `target`, bubbling; returns whether it was not prevented. */
export function pressKey(target: EventTarget | null, key: string, mods: KeyMods = {}, code?: string): boolean {
  const el = target ?? document.body;
  const init: KeyboardEventInit = {
    key,
    code: code ?? (key.length === 1 ? `Key${key.toUpperCase()}` : key),
    bubbles: true,
    cancelable: true,
    composed: true,
    metaKey: !!mods.meta,
    ctrlKey: !!mods.ctrl,
    shiftKey: !!mods.shift,
    altKey: !!mods.alt,
  };
  const passed = el.dispatchEvent(new KeyboardEvent("keydown", init));
  el.dispatchEvent(new KeyboardEvent("keyup", init));
  return passed;
}

/** A real mouse click sequence (down, up, click) at the centre of an element. */
export function clickElement(el: Element): void {
  const r = el.getBoundingClientRect();
  const x = r.left + r.width / 2;
  const y = r.top + r.height / 2;
  const init = { bubbles: true, cancelable: true, composed: true, clientX: x, clientY: y, button: 0 };
  el.dispatchEvent(new PointerEvent("pointerdown", { ...init, pointerId: 9, isPrimary: true, pointerType: "mouse", buttons: 1 }));
  el.dispatchEvent(new MouseEvent("mousedown", { ...init, buttons: 1 }));
  el.dispatchEvent(new PointerEvent("pointerup", { ...init, pointerId: 9, isPrimary: true, pointerType: "mouse", buttons: 0 }));
  el.dispatchEvent(new MouseEvent("mouseup", init));
  el.dispatchEvent(new MouseEvent("click", init));
}

/** A real double click at the centre of an element. */
export function doubleClickElement(el: Element): void {
  const r = el.getBoundingClientRect();
  el.dispatchEvent(
    new MouseEvent("dblclick", { bubbles: true, cancelable: true, composed: true, clientX: r.left + r.width / 2, clientY: r.top + r.height / 2, detail: 2 }),
  );
}

/** Types text into a field as input events would leave it. */
export function typeInto(field: HTMLInputElement | HTMLTextAreaElement | HTMLElement, text: string): void {
  if ("value" in field) (field as HTMLInputElement).value = text;
  else field.textContent = text;
  field.dispatchEvent(new Event("input", { bubbles: true }));
}

/** Adds a child with `text` under `parentId` through the editor, animation finished; the new id. */
export function addChildNode(parentId: string, text: string): string {
  const id = addChild(editor, parentId, text);
  finishTween();
  if (!id) throw new Error(`could not add "${text}"`);
  return id;
}

/** One undo step of the active map, animation finished. */
export function undoStep(): void {
  undo(editor);
  finishTween();
}

/** Folds or unfolds a node through the editor, animation finished. */
export function foldNode(id: string): void {
  toggleFold(editor, id);
  finishTween();
}

/** Renames a node through the in-place editor: open it, type the text, press Enter. */
export function renameNode(id: string, text: string): void {
  hooks.startRename(id);
  const field = document.querySelector(".node-editor") as HTMLInputElement | HTMLTextAreaElement | null;
  if (!field) throw new Error("the rename editor did not open");
  typeInto(field, text);
  pressKey(field, "Enter", {}, "Enter");
  finishTween();
}

/** The anchor of a node in the last drawn scene. */
export function anchorOf(id: string): Pt {
  const it = state.scene?.info.get(id);
  if (!it) throw new Error(`node ${id} is not in the drawing`);
  return { x: it.A.x, y: it.A.y };
}

/** Whether an element shows itself as the chosen one of its group (class `on`, or checked or pressed). */
export function markedOn(el: Element | null | undefined): boolean {
  return !!el && (el.classList.contains("on") || el.getAttribute("aria-checked") === "true" || el.getAttribute("aria-pressed") === "true");
}

/** The inspector body after a fresh render. */
export function inspectorBody(): HTMLElement | null {
  hooks.renderInspector();
  return document.getElementById("inspBody");
}

/** Whether an overlay or pop-up is shown. */
export function shown(id: string): boolean {
  const el = document.getElementById(id);
  return !!el && !el.hidden;
}

/** The canvas element (the keyboard's home). */
export function canvas(): HTMLElement {
  const el = document.getElementById("canvas");
  if (!el) throw new Error("the page has no canvas");
  return el;
}

/**
 * Ends every running CSS transition and animation of the page at its end
 * state, so geometry read next is the settled layout (the run never waits
 * for frames). Endless animations cannot be finished and are left running.
 */
export function finishCssAnimations(): void {
  // Reading a computed style flushes pending style changes, so their transitions exist now.
  void getComputedStyle(document.documentElement).opacity;
  for (const a of document.getAnimations()) {
    try {
      a.finish();
    } catch {
      // An endless animation has no end to jump to.
    }
  }
}

/** A box as plain numbers (a DOMRect copy). */
export function rectOf(el: Element | null | undefined): DOMRect | null {
  return el ? el.getBoundingClientRect() : null;
}
