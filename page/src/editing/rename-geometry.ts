/** Where the in-place rename field lies over a node's label, in canvas pixels. */
import type { Camera } from "./pointer";
import type { SceneItemLike } from "./geometry";

/** The field's placement and type metrics. */
export interface EditorPlacement {
  left: number;
  top: number;
  width: number;
  height: number;
  fontSize: number;
  /** Only for the root's two-row field. */
  lineHeight?: number;
  /** Padding above and below (the root only; 0 otherwise). */
  padY: number;
  /** The hint's centre x and top. */
  hintX: number;
  hintTop: number;
}

const MIN_WIDTH = 96;
const MIN_HEIGHT = 28;

/**
 * The label's centre and box in map units: a boxed node's card, or an
 * Organic word's label lifted by half of (ascent − descent) along its up
 * normal, width = text width + 30, height = font size × 1.5 + 10.
 */
export function labelBox(it: SceneItemLike): { cx: number; cy: number; w: number; h: number } {
  const m = it.m;
  const size = m.size ?? 14;
  const label = it.label;
  if (m.boxed !== false || !label) return { cx: it.C.x, cy: it.C.y, w: m.w, h: m.h };
  const lift = ((m.ascent ?? 0) - (m.descent ?? 0)) / 2;
  return { cx: label.x + label.up.x * lift, cy: label.y + label.up.y * lift, w: (m.tw ?? 0) + 30, h: size * 1.5 + 10 };
}

/** The field over `it` under `camera`; the root's field has two rows with its own line height and padding. */
export function editorPlacement(it: SceneItemLike, camera: Camera, isRoot: boolean): EditorPlacement {
  const box = labelBox(it);
  const sx = camera.x + box.cx * camera.scale;
  const sy = camera.y + box.cy * camera.scale;
  const width = Math.max(MIN_WIDTH, Math.round(box.w * camera.scale));
  const height = Math.max(MIN_HEIGHT, Math.round(box.h * camera.scale));
  const left = Math.round(sx - width / 2);
  const top = Math.round(sy - height / 2);
  const size = it.m.size ?? 14;
  const out: EditorPlacement = {
    left,
    top,
    width,
    height,
    fontSize: Math.max(11, Math.round(size * camera.scale * 10) / 10),
    padY: 0,
    hintX: Math.round(left + width / 2),
    hintTop: Math.round(top + height + 7),
  };
  if (isRoot) {
    out.lineHeight = Math.max(18, Math.round((it.m.lh ?? size * 1.25) * camera.scale));
    out.padY = Math.round(8 * camera.scale);
  }
  return out;
}
