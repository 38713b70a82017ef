/**
 * Puts the editing modules into the running page: builds the one `Editor`
 * over the page's shared state, the layout and the drawing, publishes the
 * save hooks for the chrome script, and plugs the editor's functions into the
 * hooks the drawing, tabs, toolbar and boot call. Runs once, before boot.
 */
import { canvasSizeNow, fitView, getView, mapRenderMetrics, opalWrightBootLog, panToNode, recenterForWidth, runMapScaleAction, setCamera, applyView, zoomAt, zoomBy } from "../camera/camera";
import { ORG } from "../layout/constants";
import { FONT_STACK } from "../layout/fonts";
import { ensurePlaced, settle } from "../layout/placement";
import { buildScene, exitPoint } from "../layout/scene";
import { formatRelative } from "../model/dates";
import { mapFacts } from "../model/map-facts";
import { makeNode } from "../model/records";
import type { MapRecord } from "../model/types";
import { layoutEnv } from "../paint/layout-api";
import { nodeGroup, placementRequests, renderMap, sceneToSettle, setHotFocus, takeEntranceMarksOff } from "../paint/render";
import { currentCentres, finishTween, setMapView } from "../paint/tween";
import { installLibraryHooks, libraryHooks } from "../save/library-hooks";
import { Messages } from "../save/messages";
import { SavePath } from "../save/save-path";
import { storageKeys } from "../store/keys";
import { hooks, provideHooks } from "../ui/hooks";
import { isSelfTest, libraryMustNotSeed } from "../ui/interim";
import { refreshAfterMap, renderAll, renderStatus, renderToolbar, setView, syncChromeClasses } from "../ui/toolbar";
import { renderOutline } from "../outline/outline";
import { viewState } from "../ui/page-state";
import { state } from "../state";
import { addChild, addSibling, applyColor, applyShape, deleteNode, toggleFold, undo } from "./actions";
import { closeColorMenu, closeTopLayer, onConfirmKeydown, panelEditor, providePanelEditor, setFocusMode, showConfirmDialog, showContextMenu } from "../panels";
import type { Editor, EditorHost, EditorState } from "./context";
import { currentMap as editorMap } from "./context";
import type { DragLayout } from "./drag";
import type { SceneLike } from "./geometry";
import { isTypingTarget, type KeyboardHost } from "./keyboard";
import type { Command } from "./keys";
import { PointerController, type Hit, type PointerHost } from "./pointer";
import { RenameEditor, removeEditorElements } from "./rename";
import { revealAncestors, selectNode, setSelection, syncOutlineSelection } from "./selection";
import { UndoHistory, type CapturedMap, type SnapshotLike } from "./undo";
import { wireEvents } from "./wiring";
import { isShown } from "../dom";

/** The page's command dispatcher (`runAppCommand`), once its module plugs it in. */
let commandRunner: ((id: string) => unknown) | null = null;

/** Plugs in the page's command dispatcher; the keyboard's global shortcuts go through it. */
export function provideCommandRunner(run: (id: string) => unknown): void {
  commandRunner = run;
}

const byId = (id: string) => document.getElementById(id);

function canvasEl(): HTMLElement | null {
  return byId("canvas");
}

function focusCanvas(): void {
  canvasEl()?.focus({ preventScroll: true });
}

/** The scene of the current map in its drawing, or null when stale. */
function currentScene(): SceneLike | null {
  const map = editorMap(editor);
  const scene = state.scene;
  if (!map || !scene || scene.map !== map || scene.view !== map.view) return null;
  return scene as unknown as SceneLike;
}

const messages = new Messages(() => ({ toast: byId("toast"), live: byId("live") }));

const savePath = new SavePath({
  globals: window as never,
  store: () => state.store,
  // From the map facts, which follow the node-write journal: a count of the node table's keys costs what the map holds.
  nodeCount: () => {
    const map = editorMap(editor);
    return map ? mapFacts(map).count : null;
  },
  writeStorage: (text) => localStorage.setItem(storageKeys(isSelfTest()).STORAGE_KEY, text),
  libraryMustNotSeed,
  now: () => Date.now(),
  formatRelative: (stamp) => formatRelative(stamp),
  view: {
    showBlocked: () => {
      const title = byId("docTitle");
      const meta = byId("docMeta");
      const right = byId("statusRight");
      if (title) title.textContent = "";
      if (meta) meta.textContent = "Library unavailable";
      if (right) right.textContent = "";
    },
    showMeta: (text) => {
      // Every save step shows its label; the same text written again would be drawn again.
      const meta = byId("docMeta");
      if (meta && meta.textContent !== text) meta.textContent = text;
    },
  },
  showToast: (m) => messages.showToast(m),
  record: state,
});

/** Whether the library cannot take the store at all now (a refused save then loses nothing the page could keep). */
export function nothingToSave(): boolean {
  return savePath.nothingToSave();
}

const layoutHost: DragLayout = {
  buildScene: (map, view) => buildScene(map, view, { env: layoutEnv() }) as unknown as SceneLike,
  exitPoint: (it, side, view) => exitPoint(it as never, side, view),
  organicPadL: ORG.padL,
  organicGap: ORG.gap,
};

let rename: RenameEditor;

const host: EditorHost = {
  finishAnimation: (movingId) => {
    const tw = viewState.tween;
    if (!tw) return;
    // A node that only appears (no old place) or stays put does not hold up the caller.
    if (movingId !== undefined) {
      const item = tw.items.find((i) => i.id === movingId);
      if (!item || !item.from || (item.from.x === item.to.x && item.from.y === item.to.y)) return;
    }
    finishTween();
  },
  currentCentres: () => currentCentres(),
  scene: currentScene,
  ensurePlaced: (map, view) => ensurePlaced(map, view, { env: layoutEnv(), requests: placementRequests, onLegacyAdopted: () => savePath.saveSoon() }),
  settle: (map, view, seeds, opts) => settle(map, view, seeds, opts ?? {}, layoutEnv()),
  settleDrop: (map, view, seeds, ms) => {
    const from = currentCentres();
    const scene = sceneToSettle(map, view);
    const moved = settle(map, view, seeds, scene ? { fixed: seeds, scene } : { fixed: seeds }, layoutEnv());
    renderMap({ ...(moved.size ? { glide: { from, ms } } : {}), ...(scene ? { scene } : {}) });
    return moved;
  },
  placeNear: (id, near) => void placementRequests.set(id, { near }),
  revealOnce: (id) => void state.revealOnce.add(id),
  renderAll: (glide) => renderAll(glide),
  renderMap: (opts) => renderMap(opts ?? {}),
  renderSelection: (opts) =>
    refreshAfterMap(
      () => renderMap(),
      () => {
        renderToolbar();
        hooks.renderInspector();
        if (opts?.outline) renderOutline();
        else syncOutlineSelection(byId("outline"), state.selected);
        renderStatus();
        hooks.renderLibrary();
      },
    ),
  showEditing: (id, selectionChanged) => {
    const group = nodeGroup(id);
    if (group) group.classList.add("is-editing");
    else renderMap();
    // Neither shows the rename itself: after an add, say, they show the new node already.
    if (selectionChanged) {
      renderToolbar();
      hooks.renderInspector();
    }
    // The node toolbar steps aside while a rename is open.
    hooks.positionNodeTools();
  },
  hideEditing: (id) => {
    // What a repaint of the unchanged map would change: the field's mark, and the entrance
    // marks of groups that appeared in the last paint (a repaint plays no entrance). Only the
    // whole drawing's staggered entrance, whose delays a repaint drops too, is repainted.
    if (!takeEntranceMarksOff()) {
      renderMap();
      return;
    }
    nodeGroup(id)?.classList.remove("is-editing");
    hooks.positionNodeTools();
  },
  panToNode: (id) => panToNode(id),
  showConfirmDialog: (req) => showConfirmDialog(req.title, req.message, req.confirmLabel, req.onConfirm),
  closeColorMenu: () => closeColorMenu(),
  setActiveDescendant: (id) => canvasEl()?.setAttribute("aria-activedescendant", id),
  outlineRows: () =>
    state.viewMode === "outline"
      ? Array.from(byId("outline")?.querySelectorAll(".ol-row[data-id]") ?? []).map((r) => r.getAttribute("data-id") as string)
      : [],
  scrollRowIntoView: (id) => {
    const row = byId("outline")?.querySelector(`.ol-row[data-id="${CSS.escape(id)}"]`);
    (row as HTMLElement | null)?.scrollIntoView({ block: "nearest" });
  },
  commitEdit: () => rename.commitEdit(),
};

/** The page's one editor. */
export const editor: Editor = {
  state: state as unknown as EditorState,
  host,
  history: new UndoHistory(state.undoStacks as Map<string, CapturedMap[]>, state.redoStacks as Map<string, CapturedMap[]>),
  save: { saveSoon: () => savePath.saveSoon(), saveNow: () => savePath.saveNow() },
  messages,
  makeNode,
  now: () => Date.now(),
};

rename = new RenameEditor(editor, {
  document,
  fieldLayer: () => byId("fieldLayer"),
  outlineRow: (id) => byId("outline")?.querySelector(`.ol-row[data-id="${CSS.escape(id)}"]`) as HTMLElement | null,
  camera: () => getView(),
  focusCanvas,
  fontFamily: () => FONT_STACK,
});

function hitTest(e: unknown): Hit {
  const el = (e as { target?: Element | null }).target;
  if (!el || typeof el.closest !== "function") return {};
  const hit: Hit = {};
  const fold = el.closest("[data-fold]");
  if (fold) hit.fold = fold.getAttribute("data-fold") ?? undefined;
  const add = el.closest("[data-add]");
  if (add) hit.add = add.getAttribute("data-add") ?? undefined;
  const bend = el.closest("[data-bend]");
  if (bend) hit.bend = bend.getAttribute("data-bend") ?? undefined;
  const node = el.closest(".node[data-id]");
  if (node) hit.node = node.getAttribute("data-id") ?? undefined;
  return hit;
}

/** The node group that carries the drag class, or null. */
let draggingGroup: Element | null = null;

const pointerHost: PointerHost = {
  hitTest,
  camera: () => getView(),
  setCamera: (cam, moving) => {
    state.viewTarget = null;
    if (setCamera(cam)) applyView(moving);
  },
  cameraRests: () => applyView(),
  zoomAt: (factor, x, y) => zoomAt(x, y, factor),
  canvasOrigin: () => {
    const r = canvasEl()?.getBoundingClientRect();
    return { x: r ? r.left : 0, y: r ? r.top : 0 };
  },
  setCanvasClass: (name, on) => canvasEl()?.classList.toggle(name, on),
  setDraggingNode: (id) => {
    // Only the group marked last can carry the class: no search of the whole drawing per step.
    const group = id ? nodeGroup(id) : null;
    if (draggingGroup && draggingGroup !== group) draggingGroup.classList.remove("is-dragging");
    group?.classList.add("is-dragging");
    draggingGroup = group;
  },
  fadeMapHint: () => byId("mapHint")?.classList.add("fade"),
  armTools: () => void (state.toolsArmed = true),
  hideTools: () => hooks.hideNodeTools(),
  hover: (id) => {
    hooks.setHoverNode(id);
    if (id) setHotFocus(id);
  },
  focusCanvas,
  capture: (pointerId) => {
    try {
      byId("stage")?.setPointerCapture(pointerId);
    } catch {
      // Synthetic events without an active pointer cannot be captured; the gesture works without it.
    }
  },
  release: (pointerId) => {
    try {
      const stage = byId("stage");
      if (stage?.hasPointerCapture(pointerId)) stage.releasePointerCapture(pointerId);
    } catch {
      // Nothing was captured for this pointer.
    }
  },
  startEdit: (id) => rename.startEdit(id),
  renderAfterDrag: () => {
    renderToolbar();
    hooks.renderInspector();
  },
  clock: () => performance.now(),
  layout: layoutHost,
};

export const pointer = new PointerController(editor, pointerHost);

function runCommand(name: Command): void {
  commandRunner?.(name);
}

const keyboardHost: KeyboardHost = {
  context: (target) => {
    const el = target as Element | null;
    return {
      confirmOpen: isShown("confirmOverlay"),
      typing: isTypingTarget(document.activeElement) || isTypingTarget(target),
      inLibrary: !!el?.closest?.("#libScroll, #libMenu"),
      // Quick entry counts too: a press on its sheet outside the text field must not edit the map behind it.
      sheetOpen: ["paletteOverlay", "aboutOverlay", "findOverlay", "quickEntryOverlay"].some(isShown),
      onButton: !!(document.activeElement as Element | null)?.closest?.("button"),
    };
  },
  confirmKeydown: (e) => void onConfirmKeydown(e as KeyboardEvent),
  command: runCommand,
  setMapView: (view) => {
    setMapView(view);
  },
  arrange: (id) => hooks.arrange(id ?? null),
  toggleFocusMode: () => setFocusMode(!state.focusMode),
  mapZoom: (action) => runMapScaleAction(action),
  closeTopLayer: () => closeTopLayer(),
  blurField: () => (document.activeElement as HTMLElement | null)?.blur(),
  focusCanvas,
  fitView: () => void fitView(),
  startEdit: (id) => rename.startEdit(id),
};

function isCaptured(value: unknown): boolean {
  const entries = !!value && typeof value === "object" ? (value as { entries?: { chunks?: unknown } }).entries : undefined;
  return !!entries && typeof entries === "object" && Array.isArray(entries.chunks);
}

/** Plugs the editor into the page; called once before boot. */
export function installEditing(): void {
  // The menus, toolbar, context menu and library act through the page's one editor.
  providePanelEditor({
    startEdit: (id) => rename.startEdit(id),
    commitEdit: () => rename.commitEdit(),
    cancelEdit: () => rename.cancelEdit(),
    addChild: (id) => addChild(editor, id),
    addSibling: (id) => addSibling(editor, id, false),
    toggleFold: (id) => toggleFold(editor, id),
    applyColor: (id, color) => applyColor(editor, id, color),
    applyShape: (shape) => applyShape(editor, shape),
    deleteNode: (id) => deleteNode(editor, id, false),
    selectNode: (id, options) => selectNode(editor, id, options),
    revealAncestors: (id) => revealAncestors(editor, id),
    clearHistory: () => editor.history.clear(),
  });
  installLibraryHooks(
    window as unknown as Record<string, unknown>,
    libraryHooks({
      selftest: isSelfTest(),
      globals: window as never,
      savePath,
      setStore: (s) => void (state.store = s),
      currentMap: () => editorMap(editor),
      selected: () => state.selected,
      selectOnly: (id) => setSelection(editor.state, id ? [id] : null, id),
      ensurePlaced: (map: MapRecord) => void host.ensurePlaced(map, map.view),
      renderAll: () => renderAll(),
      outlineShown: () => state.viewMode === "outline",
      bootLog: opalWrightBootLog,
      renderMetrics: mapRenderMetrics,
      canvasHasSize: () => {
        const s = canvasSizeNow();
        return !!s.w && !!s.h;
      },
      fitView: () => void fitView(),
      requestFrame: (fn) => void requestAnimationFrame(() => fn()),
    }),
  );
  provideHooks({
    saveSoon: () => savePath.saveSoon(),
    saveNow: () => savePath.saveNow(),
    showToast: (m, ms) => messages.showToast(m, ms),
    announce: (m) => messages.announce(m),
    commitRename: () => rename.commitEdit(),
    removeEditors: () => removeEditorElements(),
    gestureRunning: () => pointer.drag !== null || pointer.panning !== null,
    startRename: (id) => rename.startEdit(id),
    undoSnapshot: (map) => editor.history.capture(map),
    recordUndo: (map, before) => editor.history.push(map, typeof before === "string" || isCaptured(before) ? (before as SnapshotLike) : undefined),
    wireEvents: () =>
      wireEvents({
        document,
        window,
        ed: editor,
        pointer,
        rename,
        keyboard: keyboardHost,
        fitView: () => void fitView(),
        zoomBy,
        focusCanvas,
        syncChromeClasses,
        renderToolbar,
        recenterForWidth: () => void recenterForWidth(),
        publishAppMenu: () => hooks.publishAppMenu(),
        showContextMenu: (x, y, id) => showContextMenu(x, y, id),
        closeFind: () => panelEditor.closeFind(),
        setViewMode: (mode) => {
          if (state.editing) rename.commitEdit();
          setView(mode);
        },
        panels: {
          libOverlayOpen: () => state.libOverlayOpen,
          closeLibOverlay: () => {
            state.libOverlayOpen = false;
            syncChromeClasses();
          },
          inspOverlayOpen: () => state.inspOverlayOpen,
          closeInspOverlay: () => {
            state.inspOverlayOpen = false;
            syncChromeClasses();
            renderToolbar();
          },
        },
      }),
  });
}

/** The editor functions `window.__mm` hands out. */
export const editorAutomation = {
  addChild: (id?: string) => addChild(editor, id ?? state.selected ?? editorMap(editor)?.rootId),
  undo: () => undo(editor),
};
