/**
 * The editor functions that the drawing, tabs, toolbar and boot call but
 * that other modules own (saving, toasts, renaming, selection, the node
 * toolbar, the inspector, the library sidebar, menus, self-test). Those
 * modules plug their functions in with `provideHooks`; until one is
 * provided, the call does what the page can do without that module:
 * nothing for the side panels and menus, and the plain documented effect
 * for the toast and the live region.
 */
import type { MapRecord } from "../model/types";
import { TOAST_MS } from "../save/messages";

export interface EditorHooks {
  /** Schedule a save after the quiet period. */
  saveSoon(): void;
  /** Save at once; true when the store was handed to a store. */
  saveNow(): boolean;
  /** Show a transient message, for `ms` when given. */
  showToast(message: string, ms?: number): void;
  /** Tell assistive technology (live region). */
  announce(message: string): void;
  /** Commit an open in-place node rename. */
  commitRename(): void;
  /** Remove every in-place editor element. */
  removeEditors(): void;
  /** Open the in-place rename editor on a node. */
  startRename(id: string): void;
  /** A fresh undo snapshot of a map. */
  undoSnapshot(map: MapRecord): unknown;
  /** Record one undo step on a map with the snapshot taken before the change. */
  recordUndo(map: MapRecord, before: unknown): void;
  /** Give a node the hover state (node toolbar). */
  setHoverNode(id: string | null): void;
  /** Hide the floating node toolbar. */
  hideNodeTools(): void;
  /** Re-place the floating node toolbar after a camera change. */
  positionNodeTools(): void;
  /** Whether a node drag or a pan of the stage is under way. */
  gestureRunning(): boolean;
  /** Re-render the library sidebar. */
  renderLibrary(): void;
  /** Re-render the inspector. */
  renderInspector(): void;
  /** Record the inspector's pending undo step, if it holds one. */
  commitInspectorSnapshot(): void;
  /** Publish the native menu's state. */
  publishAppMenu(): void;
  /** Close every open pop-up menu. */
  closeMenus(): void;
  /** Restore a map from Trash and open it. */
  restoreTrashedMap(id: string): void;
  /** Choose the contrast ("crisp" or "soft"). */
  setContrastChoice(choice: "crisp" | "soft"): void;
  /** Arrange the branch of a node, or the whole map when id is null. */
  arrange(id: string | null): void;
  /** Bind every page listener, once. */
  wireEvents(): void;
  /** Refresh the map view once the canvas has a size. */
  scheduleMapViewRetry(): void;
}

function liveRegion(message: string): void {
  const live = document.getElementById("live");
  if (live) live.textContent = message;
}

let toastTimer: ReturnType<typeof setTimeout> | null = null;

const defaults: EditorHooks = {
  saveSoon() {},
  saveNow: () => false,
  showToast(message, ms = TOAST_MS) {
    const toast = document.getElementById("toast");
    if (toast) {
      toast.textContent = message;
      toast.classList.add("show");
      if (toastTimer) clearTimeout(toastTimer);
      toastTimer = setTimeout(() => toast.classList.remove("show"), ms);
    }
    liveRegion(message);
  },
  announce: liveRegion,
  commitRename() {},
  removeEditors() {
    for (const el of Array.from(document.querySelectorAll(".node-editor, .node-editor-hint, .editor-hint, .ol-editor"))) el.remove();
  },
  startRename() {},
  undoSnapshot: (map) => JSON.parse(JSON.stringify(map)),
  recordUndo() {},
  setHoverNode() {},
  hideNodeTools() {},
  positionNodeTools() {},
  gestureRunning: () => false,
  renderLibrary() {},
  renderInspector() {},
  commitInspectorSnapshot() {},
  publishAppMenu() {},
  closeMenus() {
    for (const id of ["settingsMenu", "colorMenu", "viewMenu", "ctxMenu", "libMenu"]) {
      const el = document.getElementById(id);
      if (el) el.hidden = true;
    }
    document.getElementById("bViewMenu")?.setAttribute("aria-expanded", "false");
  },
  restoreTrashedMap() {},
  setContrastChoice() {},
  arrange() {},
  wireEvents() {},
  scheduleMapViewRetry() {},
};

/** The hooks in use; read a member at call time (`hooks.saveSoon()`). */
export const hooks: EditorHooks = { ...defaults };

/** Plug in the functions of another module. */
export function provideHooks(partial: Partial<EditorHooks>): void {
  Object.assign(hooks, partial);
}
