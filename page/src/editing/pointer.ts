/**
 * Mouse, trackpad and touch on the map stage: selecting and multi-selecting,
 * dragging nodes (pins in the shown drawing only), bending Organic branches,
 * panning, pinch and wheel zoom, the fold and add controls, and the page's
 * own double-tap rule (alike for mouse, touch and synthetic events).
 */
import { descendantsOf, visibleIds } from "../model/tree";
import { hintOf, writeHint } from "../model/hints";
import type { ViewId } from "../model/types";
import { addChild, resetBend, toggleFold } from "./actions";
import { currentMap, nodeIn, type Editor } from "./context";
import { bendAfter, bendNormal, dragItem, dragRoots, moveDragItem, type DragItem, type DragLayout } from "./drag";
import { itemOf, type Point } from "./geometry";
import { clamp } from "./math";
import { setSelection } from "./selection";
import type { SnapshotLike } from "./undo";

/** Movement beyond this many screen pixels turns a press into a drag or a pan. */
export const DEAD_ZONE_PX = 2;
/** A second tap within this time (ms) ... */
export const DOUBLE_TAP_MS = 400;
/** ... and this distance (px) of the first is a double-tap. */
export const DOUBLE_TAP_PX = 8;
export const MIN_SCALE = 0.25;
export const MAX_SCALE = 2;
/** Wheel zoom: the factor per unit of vertical wheel travel. */
export const WHEEL_RATE = 0.0022;
/** Animation length when neighbours step aside after a drag, ms. */
export const DRAG_SETTLE_TWEEN_MS = 240;

export interface Camera {
  x: number;
  y: number;
  scale: number;
}

/** What a press landed on (found from the pressed element upwards by the painted attributes). */
export interface Hit {
  fold?: string;
  add?: string;
  bend?: string;
  node?: string;
}

/** The pointer event fields the handlers read. */
export interface PointerLike {
  pointerId: number;
  pointerType: string;
  button: number;
  clientX: number;
  clientY: number;
  shiftKey?: boolean;
  metaKey?: boolean;
  ctrlKey?: boolean;
  preventDefault(): void;
  stopPropagation(): void;
}

/** The wheel event fields the handler reads. */
export interface WheelLike {
  deltaY: number;
  clientX: number;
  clientY: number;
  preventDefault(): void;
}

/** The stage and camera side of pointer handling. */
export interface PointerHost {
  hitTest(event: unknown): Hit;
  camera(): Camera;
  /**
   * Stores and applies a camera, dropping any eased camera target. With
   * `moving` (a step of a pan or pinch) the camera attributes wait for
   * `cameraRests`.
   */
  setCamera(camera: Camera, moving?: boolean): void;
  /** Writes the camera attributes once a pan or pinch has ended. */
  cameraRests(): void;
  /** Eased zoom by `factor` about a screen point, the scale held within 0.25 to 2. */
  zoomAt(factor: number, clientX: number, clientY: number): void;
  /** The canvas's position on screen. */
  canvasOrigin(): Point;
  setCanvasClass(name: "dragging" | "bending" | "grabbing", on: boolean): void;
  /** Marks (or, with null, unmarks) the pressed node's painted group as being dragged. */
  setDraggingNode(id: string | null): void;
  fadeMapHint(): void;
  armTools(): void;
  hideTools(): void;
  hover(id: string | null): void;
  focusCanvas(): void;
  capture(pointerId: number): void;
  release(pointerId: number): void;
  startEdit(id: string): void;
  /** Re-renders the toolbar, status line and inspector after a drag. */
  renderAfterDrag(): void;
  /** High-resolution clock, ms. */
  clock(): number;
  layout: DragLayout;
}

interface DragBase {
  id: string;
  startX: number;
  startY: number;
  moved: boolean;
  before: SnapshotLike;
}
export interface NodeDrag extends DragBase {
  kind: "node";
  items: DragItem[];
  view: ViewId;
}
export interface BendDrag extends DragBase {
  kind: "bend";
  nrm: Point;
  startBend: number;
}
export type Drag = NodeDrag | BendDrag;

export interface Pan {
  startX: number;
  startY: number;
  viewX: number;
  viewY: number;
  moved: boolean;
}

interface Tap {
  id: string;
  time: number;
  x: number;
  y: number;
}

/** The pointer state machine of the stage (one per page). */
export class PointerController {
  drag: Drag | null = null;
  panning: Pan | null = null;
  readonly activePointers = new Map<number, Point>();
  pinch: { startDist: number; startScale: number } | null = null;
  lastTap: Tap | null = null;
  lastBendTap: Tap | null = null;

  constructor(
    private readonly ed: Editor,
    private readonly host: PointerHost,
  ) {}

  /** Whether a drag, pan or pinch is under way (map commands wait, the canvas does not re-centre). */
  get busy(): boolean {
    return this.drag !== null || this.panning !== null || this.pinch !== null;
  }

  private pinchDistance(): { dist: number; mid: Point } {
    const [a, b] = [...this.activePointers.values()];
    return { dist: Math.hypot(b.x - a.x, b.y - a.y), mid: { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 } };
  }

  /**
   * A second touch ends a drag or a pan at once. What a moved drag had
   * already placed stays without an undo step of its own, and a save is
   * scheduled so the moved pins survive a reload.
   */
  private dropGestures(): void {
    if (this.drag) {
      const moved = this.drag.moved;
      this.host.setCanvasClass(this.drag.kind === "bend" ? "bending" : "dragging", false);
      this.host.setDraggingNode(null);
      this.drag = null;
      if (moved) {
        this.ed.save.saveSoon();
        // The drag's steps left the groups it moved out of sight where they stood.
        this.ed.host.renderMap();
      }
    }
    if (this.panning) {
      this.host.setCanvasClass("grabbing", false);
      if (this.panning.moved) this.host.cameraRests();
      this.panning = null;
    }
  }

  onPointerDown(e: PointerLike): void {
    const { ed, host } = this;
    const touch = e.pointerType === "touch";
    if (e.button !== 0 && !touch) return;
    host.armTools();
    if (touch) {
      this.activePointers.set(e.pointerId, { x: e.clientX, y: e.clientY });
      if (this.activePointers.size === 2) {
        const { dist } = this.pinchDistance();
        this.pinch = { startDist: dist || 1, startScale: host.camera().scale };
        this.dropGestures();
        host.capture(e.pointerId);
        return;
      }
    }
    host.fadeMapHint();
    const hit = host.hitTest(e);
    if (hit.fold) {
      e.preventDefault();
      e.stopPropagation();
      toggleFold(ed, hit.fold);
      return;
    }
    if (hit.add) {
      e.preventDefault();
      e.stopPropagation();
      const id = addChild(ed, hit.add, "New idea");
      if (id) host.startEdit(id);
      return;
    }
    const map = currentMap(ed);
    if (hit.bend && !hit.node && map && map.view === "organic") {
      ed.host.finishAnimation();
      if (ed.state.editing) ed.host.commitEdit();
      host.focusCanvas();
      const it = itemOf(ed.host.scene(), hit.bend);
      if (it && it.S0 && nodeIn(map, hit.bend)) {
        const startBend = hintOf(map.nodes[hit.bend], "organic")?.bend ?? 0;
        setSelection(ed.state, [hit.bend], hit.bend);
        ed.host.renderSelection();
        this.drag = {
          kind: "bend",
          id: hit.bend,
          startX: e.clientX,
          startY: e.clientY,
          moved: false,
          before: ed.history.capture(map),
          nrm: bendNormal(it.S0, it.A),
          startBend,
        };
        host.capture(e.pointerId);
        e.preventDefault();
        return;
      }
    }
    if (ed.state.editing) ed.host.commitEdit();
    host.focusCanvas();
    if (hit.node && map) {
      ed.host.finishAnimation();
      const id = hit.node;
      if (!nodeIn(map, id)) return;
      const state = ed.state;
      if (e.shiftKey || e.metaKey || e.ctrlKey) {
        const set = new Set(state.selectedIds);
        if (set.has(id)) {
          set.delete(id);
          // Taking the node out leaves it primary (unless the set is now empty), and starts no drag.
          state.selectedIds = set;
          state.selected = set.size ? id : null;
          ed.host.renderSelection();
          return;
        }
        set.add(id);
        state.selectedIds = set;
        state.selected = id;
      } else if (!state.selectedIds.has(id)) {
        setSelection(state, [id], id);
      } else {
        state.selected = id;
      }
      const group = state.selectedIds.has(id) ? [...state.selectedIds] : [id];
      const roots = dragRoots(map, group);
      ed.host.renderSelection();
      host.hover(id);
      const scene = ed.host.scene();
      const items: DragItem[] = [];
      if (scene) for (const r of roots) {
        const item = dragItem(scene, r, host.layout);
        if (item) items.push(item);
      }
      this.drag = { kind: "node", id, startX: e.clientX, startY: e.clientY, moved: false, before: ed.history.capture(map), items, view: map.view };
      host.capture(e.pointerId);
      e.preventDefault();
      return;
    }
    const cam = host.camera();
    this.panning = { startX: e.clientX, startY: e.clientY, viewX: cam.x, viewY: cam.y, moved: false };
    host.capture(e.pointerId);
  }

  onPointerMove(e: PointerLike): void {
    const { ed, host } = this;
    if (this.activePointers.has(e.pointerId)) this.activePointers.set(e.pointerId, { x: e.clientX, y: e.clientY });
    if (this.pinch && this.activePointers.size >= 2) {
      const { dist, mid } = this.pinchDistance();
      const factor = (dist || 1) / this.pinch.startDist;
      const cam = host.camera();
      const scale = clamp(this.pinch.startScale * factor, MIN_SCALE, MAX_SCALE);
      const origin = host.canvasOrigin();
      const p = { x: mid.x - origin.x, y: mid.y - origin.y };
      const w = { x: (p.x - cam.x) / cam.scale, y: (p.y - cam.y) / cam.scale };
      host.setCamera({ x: p.x - w.x * scale, y: p.y - w.y * scale, scale }, true);
      return;
    }
    const drag = this.drag;
    if (drag) {
      const travelX = e.clientX - drag.startX;
      const travelY = e.clientY - drag.startY;
      if (!drag.moved && Math.hypot(travelX, travelY) > DEAD_ZONE_PX) {
        drag.moved = true;
        host.setCanvasClass(drag.kind === "bend" ? "bending" : "dragging", true);
        host.hideTools();
      }
      if (!drag.moved) return;
      const map = currentMap(ed);
      if (!map) return;
      const scale = host.camera().scale || 1;
      const dx = travelX / scale;
      const dy = travelY / scale;
      if (drag.kind === "bend") {
        const node = nodeIn(map, drag.id);
        if (node) writeHint(node, "organic", { bend: bendAfter(drag.startBend, drag.nrm, dx, dy) });
      } else {
        // One scene of the hints as they stand serves every item of this step: dragged roots never
        // lie inside each other's subtrees, so no item moves another's parent. The scene painted
        // after the last step is exactly that, so it is reused when it is fresh.
        const painted = ed.host.scene();
        const scene = painted && painted.view === drag.view ? painted : host.layout.buildScene(map, drag.view);
        for (const item of drag.items) moveDragItem(map, drag.view, item, dx, dy, scene, host.layout);
      }
      // Only the dragged subtrees moved (a bend moves the bent branch alone).
      ed.host.renderMap({ placed: true, moved: drag.kind === "node" ? drag.items.map((i) => i.id) : [drag.id] });
      if (drag.kind === "node") host.setDraggingNode(drag.id);
      return;
    }
    const pan = this.panning;
    if (pan) {
      const travelX = e.clientX - pan.startX;
      const travelY = e.clientY - pan.startY;
      if (!pan.moved && Math.hypot(travelX, travelY) > DEAD_ZONE_PX) {
        pan.moved = true;
        host.setCanvasClass("grabbing", true);
      }
      if (pan.moved) host.setCamera({ x: pan.viewX + travelX, y: pan.viewY + travelY, scale: host.camera().scale }, true);
    }
  }

  onPointerUp(e: PointerLike): void {
    const { ed, host } = this;
    if (this.activePointers.delete(e.pointerId) && this.activePointers.size < 2 && this.pinch) {
      this.pinch = null;
      host.cameraRests();
    }
    const drag = this.drag;
    if (drag) {
      this.drag = null;
      host.setCanvasClass("dragging", false);
      host.setCanvasClass("bending", false);
      host.setDraggingNode(null);
      const map = currentMap(ed);
      if (drag.moved && map) {
        ed.history.push(map, drag.before);
        map.modified = ed.now();
        if (drag.kind === "node") this.settleAfterDrag(drag);
        else ed.host.renderMap();
        ed.save.saveSoon();
        host.renderAfterDrag();
      } else if (!drag.moved) {
        if (drag.kind === "bend") this.handleBendTap(drag.id, e);
        else this.handleNodeTap(drag.id, e);
      }
    }
    const pan = this.panning;
    if (pan) {
      this.panning = null;
      if (pan.moved) host.cameraRests();
      if (!pan.moved) {
        setSelection(ed.state, null);
        host.hover(null);
        ed.host.renderSelection();
      }
      host.setCanvasClass("grabbing", false);
    }
    host.release(e.pointerId);
  }

  /** After a moved node drag, unpinned neighbours step aside from the dragged subtrees. */
  private settleAfterDrag(drag: NodeDrag): void {
    const { ed } = this;
    const map = currentMap(ed);
    if (!map) return;
    const shown = visibleIds(map);
    const seeds = new Set<string>();
    for (const item of drag.items) {
      if (item.id === map.rootId || !nodeIn(map, item.id)) continue;
      seeds.add(item.id);
      for (const d of descendantsOf(item.id, map)) if (shown.has(d)) seeds.add(d);
    }
    if (seeds.size) ed.host.settleDrop(map, drag.view, [...seeds], DRAG_SETTLE_TWEEN_MS);
    else ed.host.renderMap();
  }

  private isSecondTap(last: Tap | null, id: string, e: PointerLike, now: number): boolean {
    return !!last && last.id === id && now - last.time < DOUBLE_TAP_MS && Math.hypot(e.clientX - last.x, e.clientY - last.y) < DOUBLE_TAP_PX;
  }

  /** A tap on a node; the second of two quick close taps opens the rename editor. */
  handleNodeTap(id: string, e: PointerLike): void {
    const now = this.host.clock();
    if (this.isSecondTap(this.lastTap, id, e, now)) {
      this.lastTap = null;
      if (this.ed.state.editing?.id !== id) this.host.startEdit(id);
      return;
    }
    this.lastTap = { id, time: now, x: e.clientX, y: e.clientY };
  }

  /** A tap on a bend handle; a double-tap straightens the branch. */
  handleBendTap(id: string, e: PointerLike): void {
    const now = this.host.clock();
    if (this.isSecondTap(this.lastBendTap, id, e, now)) {
      this.lastBendTap = null;
      resetBend(this.ed, id);
      return;
    }
    this.lastBendTap = { id, time: now, x: e.clientX, y: e.clientY };
  }

  /** The platform's double-click: straighten, rename, or a new main branch on the empty canvas. */
  onDoubleClick(e: unknown): void {
    const hit = this.host.hitTest(e);
    if (hit.bend && !hit.node) {
      resetBend(this.ed, hit.bend);
      return;
    }
    if (hit.node) {
      if (this.ed.state.editing?.id !== hit.node) this.host.startEdit(hit.node);
      return;
    }
    if (hit.fold || hit.add) return;
    const map = currentMap(this.ed);
    if (!map) return;
    const id = addChild(this.ed, map.rootId, "New idea");
    if (id) this.host.startEdit(id);
  }

  /** The wheel zooms about the pointer and never pans; horizontal travel is ignored. */
  onWheel(e: WheelLike): void {
    e.preventDefault();
    if (!e.deltaY) return;
    this.host.zoomAt(Math.exp(-e.deltaY * WHEEL_RATE), e.clientX, e.clientY);
  }
}
