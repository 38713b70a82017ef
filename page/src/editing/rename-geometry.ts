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
  /** Only for the root's field of up to two rows. */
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

/** How many rows the root's field holds at most. */
export const ROOT_FIELD_ROWS = 2;

/**
 * The field over `it` under `camera`. The root's field has its own line
 * height and padding and is as tall as its label's lines (one or two), centred
 * on the label: its text then stands where the label stood and its line lies
 * under the text, however tall the root's shape is.
 */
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
    const lineHeight = Math.max(18, Math.round((it.m.lh ?? size * 1.25) * camera.scale));
    const padY = Math.round(8 * camera.scale);
    const rows = Math.min(ROOT_FIELD_ROWS, Math.max(1, it.m.lines?.length ?? 1));
    return { ...out, ...rootRows(out, rows, lineHeight, padY, sy), lineHeight, padY };
  }
  return out;
}

/** The root field's box for `rows` rows of `lineHeight` with `padY` above and below, centred at `cy` (1 px for its line). */
function rootRows(out: EditorPlacement, rows: number, lineHeight: number, padY: number, cy: number): Pick<EditorPlacement, "top" | "height" | "hintTop"> {
  const height = Math.max(MIN_HEIGHT, rows * lineHeight + 2 * padY + 1);
  const top = Math.round(cy - height / 2);
  return { top, height, hintTop: Math.round(top + height + 7) };
}

/** The root's field grown to `rows` rows, still centred where it was. */
export function rootFieldWithRows(place: EditorPlacement, rows: number): EditorPlacement {
  if (place.lineHeight === undefined) return place;
  return { ...place, ...rootRows(place, rows, place.lineHeight, place.padY, place.top + place.height / 2) };
}
