/**
 * The cameras of the page: one per map and drawing, applied as the world
 * group's transform; fitting, the eased approach used by zoom gestures,
 * keys and menu items, panning to a node, keeping the drawing centred
 * while side panels slide, the published map-scale state and the start-up
 * log lines about fitting. A camera is never set to a non-finite value.
 */
import { invoke } from "../host/bridge";
import type { MapRecord, ViewId } from "../model/types";
import { isView } from "../model/vocabulary";
import { boxCentre, type Scene } from "../paint/layout-api";
import { inLibraryMode } from "../store/load";
import { hooks } from "../ui/hooks";
import { isSelfTest } from "../ui/interim";
import { byId, currentMap, state, viewState } from "../ui/page-state";
import {
  FALLBACK_SIZE,
  PANEL_TRACK_MS,
  ZOOM_STEP,
  cameraIsFinite,
  cameraStageTransform,
  cameraTransform,
  easeToward,
  fitBox,
  keepPointVisible,
  newCamera,
  panTarget,
  scalePercent,
  unionBoxes,
  zoomAbout,
  type Camera,
  type Size,
} from "./math";

/** The map-scale state published for the native menu. */
export interface MapScaleState {
  percent: number;
  enabled: boolean;
}

/** Facts written into start-up log lines. */
export interface RenderMetrics {
  activeMapId: string;
  nodeCount: number;
  canvasW: number;
  canvasH: number;
  windowW: number;
  windowH: number;
}

/** The result of a fit. */
export type FitResult = "ok" | "no-world" | "zero-size" | "bbox-error" | "nan-scale";

/** The map's drawing, normalised: "classic" or "organic". */
export function normView(view: unknown): ViewId {
  return isView(view) ? view : "organic";
}

/** The camera key of a map's current drawing, or "__empty__/map" without a map. */
export function viewKey(map: MapRecord | null | undefined = currentMap()): string {
  return map ? `${map.id}/${normView(map.view)}` : "__empty__/map";
}

/** The camera of the map's current drawing (default: the current map), created on first use. */
export function getView(map: MapRecord | null | undefined = currentMap()): Camera {
  const key = viewKey(map);
  let cam = state.viewports.get(key);
  if (!cam) state.viewports.set(key, (cam = newCamera()));
  return cam;
}

/** Stores `cam` as the current camera when every field is finite; true when stored. */
export function setCamera(cam: Camera, key = viewKey()): boolean {
  if (!cameraIsFinite(cam)) return false;
  state.viewports.set(key, { x: cam.x, y: cam.y, scale: cam.scale });
  return true;
}

/** Drops both drawings' cameras of a map. */
export function forgetCameras(mapId: string): void {
  state.viewports.delete(`${mapId}/classic`);
  state.viewports.delete(`${mapId}/organic`);
}

function canvasEl(): HTMLElement | null {
  return byId("canvas");
}

/** The canvas's client size (0 × 0 without a canvas): a layout read. */
export function canvasSizeNow(): Size {
  const c = canvasEl();
  return { w: c ? c.clientWidth : 0, h: c ? c.clientHeight : 0 };
}

/** The canvas size as the browser last laid it out, kept by a size observer; null until it first reports. */
let laidOut: { el: HTMLElement; size: Size } | null = null;
let observed: HTMLElement | null = null;
let observer: ResizeObserver | null = null;

/** What the camera asks of the drawing it shows. */
export interface CameraFollower {
  /** The box of the complete drawing in world coordinates. */
  drawingBox(): DOMRect;
  /** Told after every camera change and canvas resize, before the next frame is drawn. */
  cameraMoved(): void;
}

let follower: CameraFollower | null = null;

/** Sets the drawing that follows the camera. */
export function followCameraWith(f: CameraFollower): void {
  follower = f;
}

/** Whether the canvas size is kept by a size observer (else every read is a layout). */
export function canvasWatched(): boolean {
  return typeof ResizeObserver === "function" && !!canvasEl();
}

function watchCanvas(c: HTMLElement): void {
  if (observed === c || typeof ResizeObserver !== "function") return;
  observed = c;
  // One observer, moved to the canvas in use (a replaced canvas is no longer watched).
  observer ??= new ResizeObserver(() => {
    // Inside the observer's callback layout is fresh, so this read costs nothing extra.
    const el = observed;
    if (el) laidOut = { el, size: { w: el.clientWidth, h: el.clientHeight } };
    // The window shows a different part of the world: the drawing completes it before it is drawn.
    follower?.cameraMoved();
  });
  observer.disconnect();
  observer.observe(c);
}

/**
 * The canvas size for work done in the middle of a change (panning to a new
 * node, placing the node toolbar): the size of the last layout, so that no
 * layout is forced between the change's writes. Until the observer has
 * reported, and without one, it reads the canvas now.
 */
export function canvasSizeSeen(): Size {
  const c = canvasEl();
  if (!c) return { w: 0, h: 0 };
  watchCanvas(c);
  if (laidOut && laidOut.el === c) return { ...laidOut.size };
  return canvasSizeNow();
}

function libraryMode(): boolean {
  return inLibraryMode(isSelfTest(), window);
}

/**
 * Writes the current camera to the drawing and everything that shows it.
 * With `moving` (a step of an eased approach, a pan or a pinch, whose end
 * comes without it) the camera attributes are left as they are.
 */
export function applyView(moving = false): void {
  const cam = getView();
  const stage = byId("stage");
  // The stage's style carries the camera on screen (see the style sheet); the
  // attributes name it for what reads the camera from the drawing. WebKit lays
  // out the whole drawing again when they change, so the steps of a camera
  // move leave them to its end.
  if (!moving) {
    const transform = cameraTransform(cam);
    if (state.world && state.world.getAttribute("transform") !== transform) state.world.setAttribute("transform", transform);
    // The stage holds the world and at most a ghost: its children, not the whole drawing, are looked at.
    const ghost = Array.from(stage?.children ?? []).find((el) => el.classList.contains("ghost"));
    ghost?.setAttribute("transform", transform);
  }
  if (stage) {
    const onScreen = cameraStageTransform(cam);
    if (stage.style.transform !== onScreen) stage.style.transform = onScreen;
  }
  const label = byId("zoomLabel");
  const percent = `${scalePercent(cam)}%`;
  if (label && label.textContent !== percent) label.textContent = percent;
  follower?.cameraMoved();
  publishMapScale();
  applyFocusTitle();
  hooks.positionNodeTools();
}

/** The focus-mode title shows the active map's name (empty without a map). */
export function applyFocusTitle(): void {
  const el = byId("focusTitle");
  const name = currentMap()?.name ?? "";
  if (el && el.textContent !== name) el.textContent = name;
}

/** Dispatches "opalwright:map-scale-state" with the current percent and whether the map is shown. */
export function publishMapScale(): void {
  const detail: MapScaleState = { percent: scalePercent(getView()), enabled: state.viewMode === "map" };
  window.dispatchEvent(new CustomEvent("opalwright:map-scale-state", { detail }));
}

/**
 * The camera that fits a scene from its item boxes; a copy of the current
 * camera when it cannot. `size` is the canvas size, when the caller read it
 * before changing the drawing (reading it after forces a layout).
 */
export function fitCameraFor(scene: Scene | null, size: Size = canvasSizeNow()): Camera {
  const current = { ...getView() };
  if (!scene || !size.w || !size.h) return current;
  const box = unionBoxes(Array.from(scene.info.values(), (it) => it.box));
  if (!box) return current;
  const cam = fitBox(box, size);
  return cameraIsFinite(cam) ? cam : current;
}

/** The facts of the current drawing for log lines; `size`: the canvas size just read, when the caller has it. */
export function mapRenderMetrics(size: Size = canvasSizeNow()): RenderMetrics {
  // Every item of the painted scene has its node group.
  const nodeCount = state.nodesG ? state.scene?.info.size ?? 0 : 0;
  return {
    activeMapId: currentMap()?.id ?? "",
    nodeCount,
    canvasW: size.w,
    canvasH: size.h,
    windowW: window.innerWidth,
    windowH: window.innerHeight,
  };
}

/** Sends a boot log line to the host, only in library mode outside self-test; failures are ignored. */
export function opalWrightBootLog(line: string): void {
  if (!libraryMode()) return;
  try {
    // A lost log line must never disturb the page; the host may be gone or refuse.
    invoke("opalwright_append_log", { kind: "boot", line }).catch(() => undefined);
  } catch {
    // invoke itself threw (no bridge): the line is dropped, as documented.
  }
}

/**
 * Fits the current drawing into the canvas now and returns the result.
 * A box that cannot be measured, or a scale that is not a finite number,
 * leaves the camera as it was; the result and the facts are logged.
 */
export function fitView(): FitResult {
  if (!state.world) return "no-world";
  state.viewTarget = null;
  let size = canvasSizeNow();
  let usedFallback = false;
  if (!size.w || !size.h) {
    if (!libraryMode()) return "zero-size";
    size = { w: window.innerWidth || FALLBACK_SIZE.w, h: window.innerHeight || FALLBACK_SIZE.h };
    usedFallback = true;
  }
  let box: DOMRect;
  try {
    box = follower ? follower.drawingBox() : (state.world as SVGGraphicsElement).getBBox();
  } catch {
    opalWrightBootLog("fitView " + JSON.stringify({ result: "bbox-error", metrics: mapRenderMetrics() }));
    return "bbox-error";
  }
  const cam = fitBox({ x: box.x, y: box.y, w: box.width, h: box.height }, size);
  const result: FitResult = Number.isFinite(cam.scale) ? "ok" : "nan-scale";
  // The camera is now centred for this canvas size: a later size change recentres from it.
  if (result === "ok") viewState.canvasSize = { ...size };
  // A NaN scale (or a NaN box) keeps the old camera: the drawing stays where it was.
  setCamera(cam);
  applyView();
  opalWrightBootLog(
    "fitView " +
      // The canvas keeps the size read above: the camera moves the drawing inside it, and
      // reading it again would lay the page out once more.
      JSON.stringify({ result, usedFallback, scale: cam.scale, boxW: box.width, boxH: box.height, metrics: mapRenderMetrics(usedFallback ? undefined : size) }),
  );
  return result;
}

function stepTarget(): void {
  state.viewRaf = 0;
  const target = state.viewTarget;
  if (!target) return;
  if (target.key !== viewKey()) {
    state.viewTarget = null;
    return;
  }
  if (state.REDUCED_MOTION) {
    setCamera(target);
    state.viewTarget = null;
    applyView();
    return;
  }
  const next = easeToward(getView(), target);
  setCamera(next.cam);
  if (next.done) state.viewTarget = null;
  applyView(!next.done);
  if (state.viewTarget) state.viewRaf = requestAnimationFrame(stepTarget);
}

/** Replaces the eased target (a target with a non-finite field is refused) and runs the approach. */
export function setViewTarget(target: Camera & { key?: string }): void {
  if (!cameraIsFinite(target)) return;
  state.viewTarget = { key: target.key ?? viewKey(), x: target.x, y: target.y, scale: target.scale };
  if (!state.viewRaf) state.viewRaf = requestAnimationFrame(stepTarget);
}

/** The base of a zoom step: the pending target of the current key, else the camera. */
function zoomBase(): Camera {
  const t = state.viewTarget;
  return t && t.key === viewKey() ? { x: t.x, y: t.y, scale: t.scale } : { ...getView() };
}

/** Zooms by `factor` about a client point, keeping the world point under it in place. */
export function zoomAt(clientX: number, clientY: number, factor: number): void {
  const c = canvasEl();
  if (!c || !Number.isFinite(factor) || factor <= 0) return;
  const rect = c.getBoundingClientRect();
  setViewTarget(zoomAbout(zoomBase(), clientX - rect.left, clientY - rect.top, factor));
}

/** Zooms by `factor` about the centre of the canvas. */
export function zoomBy(factor: number): void {
  const c = canvasEl();
  if (!c) return;
  const rect = c.getBoundingClientRect();
  zoomAt(rect.left + rect.width / 2, rect.top + rect.height / 2, factor);
}

/** Runs a map-scale action ("fit", "larger", "smaller", "reset") while the map is shown. */
export function runMapScaleAction(action: unknown): void {
  if (state.viewMode !== "map") return;
  if (action === "fit") fitView();
  else if (action === "larger") zoomBy(ZOOM_STEP);
  else if (action === "smaller") zoomBy(1 / ZOOM_STEP);
  else if (action === "reset") zoomBy(1 / zoomBase().scale);
}

/** The box centre of a node in the current scene, or null. */
function nodeCentre(id: string | null): { x: number; y: number } | null {
  const it = id ? state.scene?.info.get(id) : undefined;
  return it ? boxCentre(it.box) : null;
}

/** Centres the node at once when its centre lies within 80 px of a canvas edge. */
export function panToNode(id: string): void {
  const p = nodeCentre(id);
  if (!p) return;
  const next = panTarget(getView(), p.x, p.y, canvasSizeSeen());
  if (!next) return;
  state.viewTarget = null;
  if (setCamera(next)) applyView();
}

/** `cam`, or `cam` moved so the node is centred when it would lie within 70 px of an edge (`size`: as for `fitCameraFor`). */
export function keepVisible(cam: Camera, id: string | null, size?: Size): Camera {
  const p = nodeCentre(id);
  if (!p) return { ...cam };
  return keepPointVisible(cam, p.x, p.y, size ?? canvasSizeSeen());
}

/** Shifts the camera by half the change of the canvas size; returns the new width. */
export function recenterForWidth(): number {
  const size = canvasSizeNow();
  const c = canvasEl();
  if (c) laidOut = { el: c, size: { ...size } };
  const old = viewState.canvasSize;
  viewState.canvasSize = { w: size.w, h: size.h };
  if (!state.world) return size.w;
  const dx = (size.w - old.w) / 2;
  const dy = (size.h - old.h) / 2;
  if (!dx && !dy) return size.w;
  const t = state.viewTarget;
  if (t && t.key === viewKey()) {
    t.x += dx;
    t.y += dy;
  }
  const cam = getView();
  setCamera({ x: cam.x + dx, y: cam.y + dy, scale: cam.scale });
  applyView();
  return size.w;
}

let trackRaf = 0;

/** Recentres now and on every frame for 420 ms, following a side panel while it slides. */
export function trackCanvasCenter(): void {
  if (trackRaf) cancelAnimationFrame(trackRaf);
  const start = performance.now();
  recenterForWidth();
  const frame = (now: number) => {
    recenterForWidth();
    trackRaf = now - start < PANEL_TRACK_MS ? requestAnimationFrame(frame) : 0;
  };
  trackRaf = requestAnimationFrame(frame);
}

/** Answers the chrome script's map-scale requests and actions. */
export function wireMapScaleEvents(): void {
  window.addEventListener("opalwright:map-scale-request-state", () => publishMapScale());
  window.addEventListener("opalwright:map-scale-action", (e) => runMapScaleAction((e as CustomEvent).detail));
}
