/**
 * The self-test's pure measuring tools: hint keys, colour tests, box tests
 * and the Organic branch-over-text scan. None of them touches the page.
 */
import { hintOf } from "../model/hints";
import type { MapRecord, ViewHint, ViewId } from "../model/types";
import { forkOffsets, organicFrame, organicSamples } from "../layout/organic-path";
import type { Box, Scene, SceneItem } from "../layout/scene-types";
import type { Pt } from "../layout/vec";

function num(value: unknown): string {
  return typeof value === "number" && Number.isFinite(value) ? String(Math.round(value * 1000) / 1000) : "-";
}

/** A hint as comparable text: "none", or x, y, side, pinned and bend joined by ",". */
export function hintKey(hint: Partial<ViewHint> | null | undefined): string {
  if (!hint) return "none";
  const side = hint.side === -1 ? -1 : 1;
  return [num(hint.x), num(hint.y), String(side), hint.pinned ? "1" : "0", num(hint.bend ?? 0)].join(",");
}

/** Node id to its hint key in one drawing. */
export function positions(map: MapRecord, view: ViewId): Map<string, string> {
  const out = new Map<string, string>();
  for (const id of Object.keys(map.nodes)) out.set(id, hintKey(hintOf(map.nodes[id], view)));
  return out;
}

/** Every node's "id:hintKey" in one drawing, sorted by id and joined by "|", leaving out `skip`. */
export function hintsKey(map: MapRecord, view: ViewId, skip?: string | null): string {
  return Array.from(positions(map, view))
    .filter(([id]) => id !== skip)
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
    .map(([id, key]) => `${id}:${key}`)
    .join("|");
}

/** A key made by `hintsKey` with the part of `skip` taken out. */
export function hintsKeyFrom(key: string, skip?: string | null): string {
  if (!key) return key;
  return key
    .split("|")
    .filter((part) => part.slice(0, part.indexOf(":")) !== skip)
    .join("|");
}

/** A colour with channels 0 to 255 and alpha 0 to 1. */
export interface Rgba {
  r: number;
  g: number;
  b: number;
  a: number;
}

/** Parses a six-digit hex, "rgb()" or "rgba()" colour; null for anything else. */
export function parseColor(colour: unknown): Rgba | null {
  if (typeof colour !== "string") return null;
  const text = colour.trim().toLowerCase();
  const hex = /^#([0-9a-f]{6})$/.exec(text);
  if (hex) {
    const v = parseInt(hex[1]!, 16);
    return { r: (v >> 16) & 255, g: (v >> 8) & 255, b: v & 255, a: 1 };
  }
  const fn = /^rgba?\(\s*([^)]*)\)$/.exec(text);
  if (!fn) return null;
  const parts = fn[1]!.split(/\s*[,/]\s*|\s+/).filter((p) => p !== "");
  if (parts.length !== 3 && parts.length !== 4) return null;
  // A percentage is of 255 for a channel and of 1 for the alpha (the fourth part).
  const values = parts.map((p, i) => (p.endsWith("%") ? (parseFloat(p) / 100) * (i === 3 ? 1 : 255) : parseFloat(p)));
  if (values.some((v) => !Number.isFinite(v))) return null;
  return { r: values[0]!, g: values[1]!, b: values[2]!, a: values.length === 4 ? values[3]! : 1 };
}

/** True for a colour at least half opaque whose channels are all below 24 (#000000 to #171717). */
export function isBlack(colour: unknown): boolean {
  const c = parseColor(colour);
  return !!c && c.a >= 0.5 && c.r < 24 && c.g < 24 && c.b < 24;
}

/** Both colours parse and have the same red, green and blue (alpha is ignored). */
export function sameColor(a: unknown, b: unknown): boolean {
  const x = parseColor(a);
  const y = parseColor(b);
  return !!x && !!y && Math.round(x.r) === Math.round(y.r) && Math.round(x.g) === Math.round(y.g) && Math.round(x.b) === Math.round(y.b);
}

/** The box-like shape both scene boxes and DOM rectangles have. */
export interface BoxLike {
  x: number;
  y: number;
  w?: number;
  h?: number;
  width?: number;
  height?: number;
}

function dims(b: BoxLike): Box {
  return { x: b.x, y: b.y, w: b.w ?? b.width ?? 0, h: b.h ?? b.height ?? 0 };
}

/** Whether `inner` lies within `outer` inset by `pad` horizontally and half of it vertically. */
export function inside(inner: BoxLike, outer: BoxLike, pad = 0): boolean {
  const a = dims(inner);
  const b = dims(outer);
  const eps = 1e-6;
  return (
    a.x >= b.x + pad - eps &&
    a.x + a.w <= b.x + b.w - pad + eps &&
    a.y >= b.y + pad / 2 - eps &&
    a.y + a.h <= b.y + b.h - pad / 2 + eps
  );
}

/** Every pair of scene boxes that overlap by more than .5 in both axes. */
export function overlapping(scene: Pick<Scene, "order" | "info"> | null | undefined): Array<[string, string]> {
  const out: Array<[string, string]> = [];
  if (!scene) return out;
  const items = scene.order.map((id) => scene.info.get(id)).filter((it): it is SceneItem => !!it);
  for (let i = 0; i < items.length; i++) {
    for (let j = i + 1; j < items.length; j++) {
      const a = items[i]!.box;
      const b = items[j]!.box;
      const ox = Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x);
      const oy = Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y);
      if (ox > 0.5 && oy > 0.5) out.push([items[i]!.id, items[j]!.id]);
    }
  }
  return out;
}

/** Two maps of centres with the same ids, each within .01. */
export function sameCentres(a: ReadonlyMap<string, Pt> | null | undefined, b: ReadonlyMap<string, Pt> | null | undefined, tolerance = 0.01): boolean {
  if (!a || !b || a.size !== b.size) return false;
  for (const [id, p] of a) {
    const q = b.get(id);
    if (!q || Math.abs(p.x - q.x) > tolerance || Math.abs(p.y - q.y) > tolerance) return false;
  }
  return true;
}

/** A text box in its own frame: centre, unit direction along the text, half length and the extent across it. */
interface TextBox {
  id: string;
  c: Pt;
  u: Pt;
  half: number;
  /** Extent across the text, measured along the text's up normal from the centre. */
  below: number;
  above: number;
}

function distanceToTextBox(p: Pt, box: TextBox, below: number): number {
  const dx = p.x - box.c.x;
  const dy = p.y - box.c.y;
  // `up` is the text's upward normal: screen y grows downwards.
  const along = dx * box.u.x + dy * box.u.y;
  const across = -(dx * -box.u.y + dy * box.u.x);
  const ox = Math.max(0, Math.abs(along) - box.half);
  const oy = across > box.above ? across - box.above : across < -below ? -below - across : 0;
  return Math.hypot(ox, oy);
}

/** The centre title and every unboxed word of an Organic scene as text boxes. */
function textBoxes(scene: Scene): Array<TextBox & { baseline: number }> {
  const out: Array<TextBox & { baseline: number }> = [];
  for (const id of scene.order) {
    const it = scene.info.get(id);
    if (!it) continue;
    if (!it.parent) {
      out.push({ id, c: it.C, u: { x: 1, y: 0 }, half: it.m.tw / 2, below: it.m.th / 2, above: it.m.th / 2, baseline: it.m.th / 2 });
      continue;
    }
    if (it.m.boxed || !it.label) continue;
    const size = it.m.size;
    const ascent = it.m.ascent ?? 0.76 * size;
    const descent = it.m.descent ?? 0.24 * size;
    // The label is drawn with a central baseline: the em box is centred on the label point,
    // so the baseline lies (ascent - descent) / 2 below it.
    const half = (ascent + descent) / 2;
    out.push({ id, c: { x: it.label.x, y: it.label.y }, u: it.label.dir, half: it.m.tw / 2, below: half, above: half, baseline: (ascent - descent) / 2 });
  }
  return out;
}

/**
 * Every (branch, text) pair of an Organic scene where a round sample of the
 * branch (the lead-in back into a parent left out) comes nearer to a text box
 * than its radius less .25. A branch may touch the area below its own word's
 * baseline, where it is drawn.
 */
export function branchesOnText(scene: Scene | null | undefined): Array<[string, string]> {
  const out: Array<[string, string]> = [];
  if (!scene || scene.view !== "organic") return out;
  const boxes = textBoxes(scene);
  const offsets = forkOffsets(scene);
  for (const id of scene.order) {
    const it = scene.info.get(id);
    if (!it || !it.parent) continue;
    const frame = organicFrame(it, offsets.get(id) ?? 0);
    const samples = organicSamples(it, frame);
    const leadCount = frame.lead > 0 ? Math.max(2, Math.ceil(frame.lead / 3)) : 0;
    const round = samples.slice(leadCount);
    for (const box of boxes) {
      // The own word's box ends at its baseline: the branch runs under the word.
      const below = box.id === id ? Math.min(box.baseline, box.below) : box.below;
      const hit = round.some((s) => distanceToTextBox(s.p, box, below) < s.r - 0.25);
      if (hit) out.push([id, box.id]);
    }
  }
  return out;
}
