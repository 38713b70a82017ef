/**
 * Animation: after a change, nodes glide from where they were drawn to
 * where they are now. A frame is the scene built with the anchors of the
 * moving items (and of everything below them) forced to their places at
 * that progress; every other item is at its final place, where the scene
 * puts it by itself, so the scene and the painting reuse it and a frame
 * writes only what moves. A drawing switch also fades a ghost of the old
 * drawing out and glides the camera. Reduced motion skips every tween.
 */
import { applyView, canvasSizeNow, fitCameraFor, getView, keepVisible, normView, setCamera, viewKey } from "../camera/camera";
import { easeInOut, type Camera } from "../camera/math";
import { VIEW_NAMES } from "../model/vocabulary";
import { hooks } from "../ui/hooks";
import { byId, currentMap, state, viewState } from "../ui/page-state";
import { sceneCentres, type Point } from "./layout-api";
import { animationCalls, buildMapScene, renderMap, setHotFocus } from "./render";
import { tweenAnchorsAt as itemAnchorsAt, tweenItems } from "./tween-items";
import type { Tween } from "./tween-types";

/** Old box centres of the current map's scene in its current drawing, or null when stale or missing. */
export function currentCentres(): ReadonlyMap<string, Point> | null {
  const map = currentMap();
  const scene = state.scene;
  if (!map || !scene || scene.map !== map || scene.view !== normView(map.view)) return null;
  return sceneCentres(scene);
}

/** Anchors of a tween's forced items at progress t (eased). */
export function tweenAnchorsAt(tw: Tween, t: number): Map<string, Point> {
  return itemAnchorsAt(tw.items, t);
}

/**
 * A copy of the drawing `world` for a switch to fade out: its layers with the groups painted
 * complete. The shells beyond the window draw nothing, and there is one for every item.
 */
function ghostOf(world: Element): Element {
  const ghost = world.cloneNode(false) as Element;
  for (const layer of Array.from(world.children)) {
    const copy = layer.cloneNode(false);
    for (const g of Array.from(layer.children)) if (g.firstChild) copy.appendChild(g.cloneNode(true));
    ghost.appendChild(copy);
  }
  return ghost;
}

function removeGhost(): void {
  // Among the stage's own children: no search of the whole drawing.
  for (const g of Array.from(byId("stage")?.children ?? [])) if (g.classList.contains("ghost")) g.remove();
}

function lerpCam(a: Camera, b: Camera, k: number): Camera {
  return { x: a.x + (b.x - a.x) * k, y: a.y + (b.y - a.y) * k, scale: a.scale + (b.scale - a.scale) * k };
}

function stopFrames(tw: Tween): void {
  if (tw.raf) cancelAnimationFrame(tw.raf);
  tw.raf = 0;
  removeGhost();
  if (state.world) state.world.style.opacity = "";
}

/** Options of `startTween`. */
export interface TweenOptions {
  duration?: number;
  camFrom?: Camera;
  camTo?: Camera;
  ghost?: Element | null;
  fade?: boolean;
  instant?: boolean;
}

/**
 * Starts a tween from old box centres to the current scene. Returns true
 * when a tween started; otherwise jumps the camera to `camTo` when given.
 */
export function startTween(fromCentres: ReadonlyMap<string, Point> | null, opts: TweenOptions = {}): boolean {
  const map = currentMap();
  const scene = state.scene;
  if (!map || !scene || !state.world || scene.map !== map) {
    removeGhost();
    return false;
  }
  const { items, moving } = tweenItems(scene, fromCentres);
  const cam = opts.camFrom && opts.camTo ? { from: { ...opts.camFrom }, to: { ...opts.camTo } } : null;
  const ghost = opts.ghost ?? null;
  if ((!moving && !cam && !ghost) || state.REDUCED_MOTION || opts.instant) {
    removeGhost();
    if (cam && setCamera(cam.to)) applyView();
    return false;
  }
  const tw: Tween = {
    mapId: map.id,
    view: normView(map.view),
    items,
    cam,
    ghost,
    fade: !!opts.fade,
    start: performance.now(),
    dur: opts.duration ?? 520,
    anchors: new Map(),
    raf: 0,
    t: 0,
  };
  viewState.tween = tw;
  hooks.hideNodeTools();
  tweenStep(tw.start);
  return true;
}

/** Draws the frame of the running tween at `time`. */
export function tweenStep(time: number): void {
  const tw = viewState.tween;
  if (!tw) return;
  tw.raf = 0;
  const t = Math.min(1, Math.max(0, (time - tw.start) / tw.dur));
  tw.t = t;
  if (t >= 1) {
    finishTween();
    return;
  }
  const k = easeInOut(t);
  tw.anchors = tweenAnchorsAt(tw, t);
  if (tw.cam) setCamera(lerpCam(tw.cam.from, tw.cam.to, k), `${tw.mapId}/${tw.view}`);
  if (tw.ghost) (tw.ghost as SVGElement).style.opacity = String(Math.max(0, 1 - t / 0.45));
  if (tw.fade && state.world) state.world.style.opacity = String(Math.min(1, 0.2 + t / 0.4));
  renderMap({ anchors: tw.anchors });
  if (viewState.tween === tw) tw.raf = requestAnimationFrame(tweenStep);
}

/** Stops a running tween where it is, without its final camera; returns it or null. */
export function cancelTween(): Tween | null {
  const tw = viewState.tween;
  if (!tw) return null;
  viewState.tween = null;
  stopFrames(tw);
  return tw;
}

/** Ends a running tween at once in its final state; true when one was running. */
export function finishTween(): boolean {
  const tw = cancelTween();
  if (!tw) return false;
  const map = currentMap();
  if (tw.cam && map && map.id === tw.mapId && normView(map.view) === tw.view) setCamera(tw.cam.to);
  renderMap();
  return true;
}

/** Hooks the drawing switch needs from the toolbar and menus (given by their modules). */
export const viewSwitchHooks = {
  /** Show the map when the outline is shown. */
  showMap: (): void => {},
  /** Refresh the drawing controls. */
  renderViewControls: (): void => {},
  /** Refresh the status line. */
  renderStatus: (): void => {},
};

/**
 * Switches the current map to "classic" or "organic" (other values mean
 * "organic"); `opts.instant` skips the animation. True when the drawing changed.
 */
export function setMapView(view: unknown, opts: { instant?: boolean } = {}): boolean {
  const target = normView(view);
  hooks.closeMenus();
  if (state.viewMode === "outline") viewSwitchHooks.showMap();
  const map = currentMap();
  if (!map || normView(map.view) === target) {
    viewSwitchHooks.renderViewControls();
    return false;
  }
  hooks.commitRename();
  finishTween();
  state.viewTarget = null;
  setHotFocus(null);
  const fromCentres = currentCentres();
  const camFrom = { ...getView() };
  // Read before the drawing changes, so no layout is forced for it.
  const size = canvasSizeNow();
  let ghost: Element | null = null;
  if (!state.REDUCED_MOTION && !opts.instant && state.world && fromCentres) {
    ghost = ghostOf(state.world);
    ghost.removeAttribute("id");
    for (const el of Array.from(ghost.querySelectorAll("[id]"))) el.removeAttribute("id");
    ghost.setAttribute("class", "ghost");
    ghost.setAttribute("aria-hidden", "true");
    state.world.parentNode?.insertBefore(ghost, state.world);
  }
  map.view = target;
  const hadCamera = state.viewports.has(viewKey(map));
  // The scene of the new drawing; the tween's first frame (or the repaint
  // below when none starts) paints it, so it is not painted twice.
  buildMapScene();
  const base = hadCamera ? { ...getView() } : fitCameraFor(state.scene, size);
  const camTo = keepVisible(base, state.selected, size);
  setCamera(camFrom);
  applyView();
  viewSwitchHooks.renderViewControls();
  viewSwitchHooks.renderStatus();
  hooks.renderInspector();
  const started = startTween(fromCentres, { duration: 560, camFrom, camTo, ghost, fade: !!ghost, instant: opts.instant });
  if (!started) {
    setCamera(camTo);
    renderMap();
  }
  hooks.saveSoon();
  hooks.announce(`${VIEW_NAMES[target]} view`);
  return true;
}

animationCalls.startGlide = (from, ms) => startTween(from, { duration: ms });
animationCalls.cancel = () => {
  cancelTween();
};
