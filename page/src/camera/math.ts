/**
 * Pure camera arithmetic: fitting boxes into the canvas, zooming about a
 * point, the eased approach and the keep-visible rules. A `Camera` draws a
 * world point p on the canvas at p × scale + (x, y).
 */
import { f2, fixed } from "../paint/f2";

export interface Camera {
  x: number;
  y: number;
  scale: number;
}

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface Size {
  w: number;
  h: number;
}

/** Horizontal fit margin on each side (px). */
export const FIT_MARGIN_X = 54;
/** Vertical fit margin on each side (px). */
export const FIT_MARGIN_Y = 48;
export const FIT_MIN_SCALE = 0.42;
export const FIT_MAX_SCALE = 1.06;
export const ZOOM_MIN = 0.25;
export const ZOOM_MAX = 2.0;
/** Factor of one zoom step (keys, menu, buttons). */
export const ZOOM_STEP = 1.12;
/** Share of the remaining distance the eased approach covers per frame. */
export const EASE_SHARE = 0.28;
export const EASE_DONE_PX = 0.4;
export const EASE_DONE_SCALE = 0.0006;
export const KEEP_VISIBLE_MARGIN = 70;
export const PAN_MARGIN = 80;
/** How long the recentring follows a sliding side panel (ms). */
export const PANEL_TRACK_MS = 420;
/** Canvas size assumed when neither the canvas nor the window has a size. */
export const FALLBACK_SIZE: Readonly<Size> = Object.freeze({ w: 1280, h: 800 });

/** A new camera: no offset, 100 %. */
export function newCamera(): Camera {
  return { x: 0, y: 0, scale: 1 };
}

/** Whether every field of `cam` is a finite number. */
export function cameraIsFinite(cam: Camera): boolean {
  return Number.isFinite(cam.x) && Number.isFinite(cam.y) && Number.isFinite(cam.scale);
}

/** The fitted scale of a bw × bh box in a W × H canvas; NaN when the box is NaN. */
export function fitScale(bw: number, bh: number, size: Size): number {
  return Math.max(FIT_MIN_SCALE, Math.min((size.w - 2 * FIT_MARGIN_X) / bw, (size.h - 2 * FIT_MARGIN_Y) / bh, FIT_MAX_SCALE));
}

/**
 * The camera that centres `box` in a canvas of `size`, scaled to fit
 * within the margins but never below 42 % nor above 106 %. The box's
 * width and height count as at least 1. The result may hold NaN when the
 * box does; callers check with `cameraIsFinite`.
 */
export function fitBox(box: Box, size: Size): Camera {
  const bw = Math.max(1, box.w);
  const bh = Math.max(1, box.h);
  // Math.max(1, NaN) is NaN, so a NaN box stays visible to the caller.
  const scale = fitScale(bw, bh, size);
  return {
    x: size.w / 2 - (box.x + bw / 2) * scale,
    y: size.h / 2 - (box.y + bh / 2) * scale,
    scale,
  };
}

/** The smallest box holding every box of `boxes`, or null when there is none. */
export function unionBoxes(boxes: Iterable<Box>): Box | null {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  let any = false;
  for (const b of boxes) {
    any = true;
    minX = Math.min(minX, b.x);
    minY = Math.min(minY, b.y);
    maxX = Math.max(maxX, b.x + b.w);
    maxY = Math.max(maxY, b.y + b.h);
  }
  return any ? { x: minX, y: minY, w: maxX - minX, h: maxY - minY } : null;
}

export function clampScale(scale: number): number {
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, scale));
}

/**
 * The camera after zooming `base` by `factor` about the canvas point p:
 * the world point under p stays under p, the scale stays within 25–200 %.
 */
export function zoomAbout(base: Camera, px: number, py: number, factor: number): Camera {
  const wx = (px - base.x) / base.scale;
  const wy = (py - base.y) / base.scale;
  const scale = clampScale(base.scale * factor);
  return { x: px - wx * scale, y: py - wy * scale, scale };
}

/**
 * One frame of the eased approach from `cam` toward `target`. Returns the
 * next camera and whether it has arrived (then it equals the target).
 */
export function easeToward(cam: Camera, target: Camera): { cam: Camera; done: boolean } {
  const dx = target.x - cam.x;
  const dy = target.y - cam.y;
  const ds = target.scale - cam.scale;
  if (Math.abs(dx) < EASE_DONE_PX && Math.abs(dy) < EASE_DONE_PX && Math.abs(ds) < EASE_DONE_SCALE) {
    return { cam: { x: target.x, y: target.y, scale: target.scale }, done: true };
  }
  return {
    cam: { x: cam.x + dx * EASE_SHARE, y: cam.y + dy * EASE_SHARE, scale: cam.scale + ds * EASE_SHARE },
    done: false,
  };
}

/** Where world point (wx, wy) lands on the canvas under `cam`. */
export function toCanvas(cam: Camera, wx: number, wy: number): { x: number; y: number } {
  return { x: wx * cam.scale + cam.x, y: wy * cam.scale + cam.y };
}

/** `cam` moved (same scale) so world point (wx, wy) sits in the middle of the canvas. */
export function centreOn(cam: Camera, wx: number, wy: number, size: Size): Camera {
  return { x: size.w / 2 - wx * cam.scale, y: size.h / 2 - wy * cam.scale, scale: cam.scale };
}

/** Whether canvas point p lies at least `margin` inside every edge. */
export function insideMargin(p: { x: number; y: number }, size: Size, margin: number): boolean {
  return p.x >= margin && p.y >= margin && p.x <= size.w - margin && p.y <= size.h - margin;
}

/**
 * `cam` unchanged when world point (wx, wy) lies at least 70 px inside
 * every canvas edge, else `cam` moved so that point is centred.
 */
export function keepPointVisible(cam: Camera, wx: number, wy: number, size: Size): Camera {
  if (insideMargin(toCanvas(cam, wx, wy), size, KEEP_VISIBLE_MARGIN)) return { ...cam };
  return centreOn(cam, wx, wy, size);
}

/**
 * The camera to pan to so world point (wx, wy) is centred, or null when the
 * point already lies at least 80 px inside every canvas edge.
 */
export function panTarget(cam: Camera, wx: number, wy: number, size: Size): Camera | null {
  const p = toCanvas(cam, wx, wy);
  const near = p.x < PAN_MARGIN || p.y < PAN_MARGIN || p.x > size.w - PAN_MARGIN || p.y > size.h - PAN_MARGIN;
  return near ? centreOn(cam, wx, wy, size) : null;
}

/** The camera's transform text: translate(x y) scale(s), x and y to 2 decimals, s to 4. */
export function cameraTransform(cam: Camera): string {
  return `translate(${f2(cam.x)} ${f2(cam.y)}) scale(${fixed(cam.scale, 4)})`;
}

/** The same camera as a CSS transform of the stage (pixels, same rounding). */
export function cameraStageTransform(cam: Camera): string {
  return `translate(${f2(cam.x)}px, ${f2(cam.y)}px) scale(${fixed(cam.scale, 4)})`;
}

/** The rounded zoom percent of a camera. */
export function scalePercent(cam: Camera): number {
  return Math.round(cam.scale * 100);
}

/** Cubic ease-in-out: 4t³ below one half, else 1 − (2 − 2t)³ / 2. */
export function easeInOut(t: number): number {
  return t < 0.5 ? 4 * t * t * t : 1 - Math.pow(2 - 2 * t, 3) / 2;
}
