/**
 * `wireEvents`: binds every listener of the page's own markup, once, at boot.
 * It only routes: each listener calls the module that owns the behaviour.
 * The editing listeners (stage pointer, keyboard, outline, node buttons,
 * focus lines, window-button focus, files dropped, sizes) are installed
 * here; other modules add theirs with `addPageListener` before boot, so every
 * listener of the page is still bound in one place, at one time.
 */
import { addChild, addSibling, toggleFold } from "./actions";
import { currentMap, nodeIn, type Editor } from "./context";
import { isTypingTarget, onKeydown, type KeyboardHost } from "./keyboard";
import type { PointerController } from "./pointer";
import type { RenameEditor } from "./rename";
import { focusKeepingSet, selectNode } from "./selection";

/** One listener another module wants bound: on the element with `id`, or on "document" / "window". */
export interface PageListener {
  target: string;
  event: string;
  handler: (event: Event) => void;
  options?: AddEventListenerOptions;
}

const registered: PageListener[] = [];

/** Registers a listener to bind when `wireEvents` runs. */
export function addPageListener(listener: PageListener): void {
  registered.push(listener);
}

/** What the editing listeners reach besides the editor. */
export interface WiringDeps {
  document: Document;
  window: Window;
  ed: Editor;
  pointer: PointerController;
  rename: RenameEditor;
  keyboard: KeyboardHost;
  /** Shows the context menu at a screen point for a node, or for the canvas (null). */
  showContextMenu?(x: number, y: number, id: string | null): void;
  /** Imports a dropped file's bytes under its name. */
  importBytes?(bytes: Uint8Array, name: string): void;
  fitView(): void;
  zoomBy(factor: number): void;
  focusCanvas(): void;
  /** Re-applies the panel classes (at once on every resize). */
  syncChromeClasses?(): void;
  /** After resizing stops: the toolbar again. */
  renderToolbar?(): void;
  /** Keeps the map centred for the canvas's size. */
  recenterForWidth?(): void;
  /** Republishes the native menu state (overlays opened or closed). */
  publishAppMenu?(): void;
  /** The side panels shown as overlays (narrow windows), and closing them. */
  panels?: {
    libOverlayOpen(): boolean;
    closeLibOverlay(): void;
    inspOverlayOpen(): boolean;
    closeInspOverlay(): void;
  };
  /** Closes the find sheet. */
  closeFind?(): void;
  /** Switches the canvas between the map drawing and the outline. */
  setViewMode?(mode: "map" | "outline"): void;
}

/** Below this window width the library is an overlay. */
export const LIB_OVERLAY_BELOW = 900;
/** At this window width or less the inspector is an overlay. */
export const INSP_OVERLAY_UPTO = 1280;

/**
 * A press outside open menus and overlays closes them, each tested on its
 * own, in order: the settings menu, the colour menu, the context menu, the
 * view pop-over, the library overlay, the inspector overlay, the find sheet.
 */
export function closeOnPressOutside(deps: WiringDeps, target: Node | null): void {
  const doc = deps.document;
  const el = (id: string) => doc.getElementById(id);
  const open = (id: string) => {
    const e = el(id);
    return !!e && !e.hidden;
  };
  const inside = (...ids: string[]) => ids.some((id) => !!target && !!el(id)?.contains(target));
  if (open("settingsMenu") && !inside("settingsMenu", "bSettings")) el("settingsMenu")!.hidden = true;
  if (open("colorMenu") && !inside("colorMenu", "bColor", "nodeTools")) el("colorMenu")!.hidden = true;
  if (open("ctxMenu") && !inside("ctxMenu")) el("ctxMenu")!.hidden = true;
  if (open("viewMenu") && !inside("viewMenu", "bViewMenu")) {
    for (const id of ["viewMenu", "settingsMenu", "colorMenu", "ctxMenu"]) {
      const m = el(id);
      if (m) m.hidden = true;
    }
    el("bViewMenu")?.setAttribute("aria-expanded", "false");
  }
  const width = deps.window.innerWidth;
  const panels = deps.panels;
  if (panels && width < LIB_OVERLAY_BELOW && panels.libOverlayOpen() && !inside("lib", "bLibToggle")) panels.closeLibOverlay();
  if (panels && width <= INSP_OVERLAY_UPTO && panels.inspOverlayOpen() && !inside("insp", "bInspector")) panels.closeInspOverlay();
  const sheet = doc.querySelector("#findOverlay .sheet");
  if (open("findOverlay") && !(target && sheet?.contains(target))) deps.closeFind?.();
}

/** The 120 ms of quiet after the last resize event before the toolbar and centring are redone. */
export const RESIZE_QUIET_MS = 120;
/** Zoom step of the toolbar buttons. */
export const ZOOM_STEP = 1.12;
/** Overlays whose opening and closing changes what the native menu enables. */
export const MENU_OVERLAYS = ["paletteOverlay", "aboutOverlay", "confirmOverlay", "quickEntryOverlay", "findOverlay"];

let wired = false;

/** Whether `wireEvents` has run. */
export function eventsWired(): boolean {
  return wired;
}

function nodeIdFrom(target: EventTarget | null): string | null {
  const el = target as Element | null;
  const group = el && typeof el.closest === "function" ? el.closest(".node[data-id]") : null;
  return group ? group.getAttribute("data-id") : null;
}

/** Binds every listener; a second call does nothing. */
export function wireEvents(deps: WiringDeps): void {
  if (wired) return;
  wired = true;
  const { document: doc, window: win, ed, pointer, rename } = deps;
  const byId = (id: string) => doc.getElementById(id);

  const stage = byId("stage");
  if (stage) {
    stage.addEventListener("pointerdown", (e) => pointer.onPointerDown(e as PointerEvent));
    stage.addEventListener("pointermove", (e) => pointer.onPointerMove(e as PointerEvent));
    stage.addEventListener("pointerup", (e) => pointer.onPointerUp(e as PointerEvent));
    stage.addEventListener("pointercancel", (e) => pointer.onPointerUp(e as PointerEvent));
    stage.addEventListener("dblclick", (e) => pointer.onDoubleClick(e));
    stage.addEventListener("wheel", (e) => pointer.onWheel(e as WheelEvent), { passive: false });
    stage.addEventListener("contextmenu", (e) => {
      e.preventDefault();
      const id = nodeIdFrom(e.target);
      const map = currentMap(ed);
      if (id && nodeIn(map, id)) {
        focusKeepingSet(ed.state, id);
        ed.host.renderSelection();
      }
      const me = e as MouseEvent;
      deps.showContextMenu?.(me.clientX, me.clientY, id && nodeIn(map, id) ? id : null);
    });
  }

  doc.addEventListener("keydown", (e) => onKeydown(ed, deps.keyboard, e));

  // Focus lines show only after a key press: any press of a pointer or mouse hides them. The
  // class is written only when it flips: the engine rewrites the attribute on every add or
  // remove, even of a class that is there already or absent, and counts that as a change.
  const root = doc.documentElement;
  const mouseInput = (on: boolean) => {
    if (root.classList.contains("mouse-input") !== on) root.classList.toggle("mouse-input", on);
  };
  doc.addEventListener("pointerdown", () => mouseInput(true), true);
  doc.addEventListener("mousedown", () => mouseInput(true), true);
  doc.addEventListener("keydown", () => mouseInput(false), true);

  // Window buttons never take the focus from a mouse press, so the arrow keys keep walking the map.
  doc.addEventListener("mousedown", (e) => {
    const button = (e.target as Element | null)?.closest?.("button") as HTMLButtonElement | null;
    const inWin = button && byId("win")?.contains(button);
    const active = doc.activeElement;
    if (!button || !inWin || button.disabled || isTypingTarget(active)) return;
    e.preventDefault();
    if (active && (active as Element).closest?.("button")) deps.focusCanvas();
  });

  doc.addEventListener("pointerdown", (e) => closeOnPressOutside(deps, e.target as Node | null));

  const outline = byId("outline");
  if (outline) {
    outline.addEventListener("click", (e) => {
      const el = e.target as Element;
      const fold = el.closest?.("[data-fold]");
      if (fold) {
        e.stopPropagation();
        toggleFold(ed, fold.getAttribute("data-fold"));
        return;
      }
      const row = el.closest?.(".ol-row[data-id]");
      if (row) selectNode(ed, row.getAttribute("data-id"));
    });
    outline.addEventListener("dblclick", (e) => {
      const row = (e.target as Element).closest?.(".ol-row[data-id]");
      const id = row?.getAttribute("data-id");
      if (id) rename.startEdit(id, "outline");
    });
  }

  const primaryOrRoot = (): string | null => {
    const map = currentMap(ed);
    return nodeIn(map, ed.state.selected) ? ed.state.selected : (map?.rootId ?? null);
  };
  byId("bAddChild")?.addEventListener("click", () => {
    const id = addChild(ed, primaryOrRoot());
    if (id) rename.startEdit(id);
  });
  byId("bAddSibling")?.addEventListener("click", () => {
    const id = addSibling(ed, ed.state.selected, false);
    if (id) rename.startEdit(id);
  });
  byId("bFit")?.addEventListener("click", () => {
    deps.fitView();
    deps.focusCanvas();
  });
  byId("bZoomIn")?.addEventListener("click", () => {
    deps.zoomBy(ZOOM_STEP);
    deps.focusCanvas();
  });
  byId("bZoomOut")?.addEventListener("click", () => {
    deps.zoomBy(1 / ZOOM_STEP);
    deps.focusCanvas();
  });

  byId("viewSeg")?.addEventListener("click", (e) => {
    const mode = (e.target as Element).closest?.("[data-view]")?.getAttribute("data-view");
    if (mode === "map" || mode === "outline") deps.setViewMode?.(mode);
  });

  // Files dropped from the operating system: only the first is imported.
  // Without an importer the platform keeps its own drop behaviour.
  const winEl = byId("win");
  const importBytes = deps.importBytes;
  if (winEl && importBytes) {
    const carriesFiles = (e: DragEvent) => Array.from(e.dataTransfer?.types ?? []).includes("Files");
    winEl.addEventListener("dragover", (e) => {
      if (carriesFiles(e as DragEvent)) e.preventDefault();
    });
    winEl.addEventListener("drop", (e) => {
      const de = e as DragEvent;
      if (!carriesFiles(de)) return;
      de.preventDefault();
      const file = de.dataTransfer?.files?.[0];
      if (!file) return;
      file.arrayBuffer().then(
        (buffer) => importBytes(new Uint8Array(buffer), file.name),
        () => ed.messages.showToast("Could not read file"),
      );
    });
  }

  let resizeTimer: ReturnType<typeof setTimeout> | null = null;
  win.addEventListener("resize", () => {
    deps.syncChromeClasses?.();
    if (resizeTimer !== null) clearTimeout(resizeTimer);
    resizeTimer = setTimeout(() => {
      resizeTimer = null;
      deps.syncChromeClasses?.();
      deps.renderToolbar?.();
      deps.recenterForWidth?.();
    }, RESIZE_QUIET_MS);
  });

  const canvas = byId("canvas");
  const RO = (win as unknown as { ResizeObserver?: typeof ResizeObserver }).ResizeObserver;
  if (canvas && RO) {
    new RO(() => {
      if (!pointer.busy) deps.recenterForWidth?.();
    }).observe(canvas);
  }

  const MO = (win as unknown as { MutationObserver?: typeof MutationObserver }).MutationObserver;
  if (MO && deps.publishAppMenu) {
    const observer = new MO(() => deps.publishAppMenu?.());
    for (const id of MENU_OVERLAYS) {
      const el = byId(id);
      if (el) observer.observe(el, { attributes: true, attributeFilter: ["hidden"] });
    }
  }

  for (const l of registered) {
    const target = l.target === "document" ? doc : l.target === "window" ? win : byId(l.target);
    target?.addEventListener(l.event, l.handler, l.options);
  }
}
