/**
 * The open library panel's soft shadow, drawn from a picture.
 *
 * WebKit blurs a box-shadow again at every repaint of the area it falls in,
 * and an edit that changes the library, the inspector and the toolbar in one
 * frame makes it repaint the box around them all: the whole window. Blurring
 * the tall panel's shadow then costs about 5 ms of each such frame. The same
 * blur drawn once on a canvas, cut into a nine-part picture whose edges only
 * stretch where the shadow is the same along the edge, gives the same pixels
 * and costs a copy.
 *
 * The picture is drawn by an element of its own just before the panel in the
 * window (same stacking level), so it goes down before the panel's hairline
 * and background, as the panel's own shadow does. It stands in only while the
 * panel holds still at whole device pixels with four equal corners and room
 * for the picture's corners; while the panel opens, closes or moves, and in
 * any other state, the panel draws its own shadow again.
 */
import { onPixelRatioChange } from "../../page/src/ui/pixel-ratio";

/** The custom property that holds the panel's soft shadow (x, y, blur and a colour). */
export const SOFT_SHADOW_PROPERTY = "--lib-soft-shadow";
/** The panel's class while the picture stands in for its soft shadow. */
export const PICTURED_CLASS = "soft-shadow-pictured";
/** The id of the element that draws the picture. */
export const SHADOW_ID = "libSoftShadow";

/** An outer shadow's offset and blur, px, and its colour. */
export interface SoftShadow {
  x: number;
  y: number;
  blur: number;
  color: string;
}

const LENGTH = /^-?(\d+\.?\d*|\.\d+)(px)?$/;
const COLOR = /^(#[0-9a-f]{3,8}|[a-z]+(\([^()]*\))?)$/i;

/**
 * The shadow a `--lib-soft-shadow` value names ("0 3px 12px rgba(0,0,0,.10)":
 * x, y and blur in px, then or before them a colour), or null for any other
 * form (a spread, an inset, a list, other units).
 */
export function parseSoftShadow(value: string): SoftShadow | null {
  // Split at the blanks outside parentheses.
  const parts = value.trim().split(/\s+(?![^(]*\))/).filter(Boolean);
  const lengths = parts.filter((p) => LENGTH.test(p)).map((p) => Number.parseFloat(p));
  const rest = parts.filter((p) => !LENGTH.test(p));
  if (lengths.length !== 3 || rest.length !== 1 || !COLOR.test(rest[0]) || rest[0] === "inset") return null;
  const [x, y, blur] = lengths;
  if (!(blur > 0)) return null;
  return { x, y, blur, color: rest[0] };
}

/** Where the picture's parts lie, in CSS px: how far it reaches past the box, and its corner parts' size. */
export interface PictureGeometry {
  /** How far past the panel's box the shadow can reach. */
  outset: number;
  /** The width of the picture's edge parts, measured from its outer edge. */
  corner: number;
  /** The box the picture's shadow is the shadow of. */
  box: number;
}

/**
 * The picture's geometry for a shadow and a corner radius. The engine's blur
 * reaches 1.5 × the blur length (three standard deviations) past the shape,
 * moved by the offset; a corner changes the shadow along the edge no further
 * than its radius plus that reach, so past `corner` from the picture's edge
 * the shadow is the same all along each edge, and two pixels of the box's
 * middle hold it.
 */
export function pictureGeometry(shadow: SoftShadow, radius: number): PictureGeometry {
  const outset = Math.ceil(1.5 * shadow.blur + Math.max(Math.abs(shadow.x), Math.abs(shadow.y))) + 1;
  const corner = 2 * outset + Math.ceil(radius);
  return { outset, corner, box: 2 * (corner - outset) + 2 };
}

/**
 * Draws the picture at `scale` device pixels per px: the shadow of a box of
 * `geometry.box` px with corners of `radius`, cut out where the box is (as
 * the engine cuts an outer shadow out of its box), on a canvas of `doc`.
 * Returns its address, or null when the canvas gives none.
 */
export function drawPicture(doc: Document, shadow: SoftShadow, radius: number, geometry: PictureGeometry, scale: number): string | null {
  const { outset, box } = geometry;
  const size = box + 2 * outset;
  const canvas = doc.createElement("canvas");
  canvas.width = size * scale;
  canvas.height = size * scale;
  const ctx = canvas.getContext("2d");
  if (!ctx) return null;
  ctx.scale(scale, scale);
  // The shape is drawn far outside and only its shadow moved in: the canvas's shadow offset and
  // blur are device pixels, not scaled with the drawing.
  const away = size + 100;
  ctx.shadowColor = shadow.color;
  ctx.shadowBlur = shadow.blur * scale;
  ctx.shadowOffsetX = (shadow.x + away) * scale;
  ctx.shadowOffsetY = shadow.y * scale;
  const cut = new Path2D();
  cut.rect(0, 0, size, size);
  cut.roundRect(outset, outset, box, box, radius);
  ctx.clip(cut, "evenodd");
  ctx.fillStyle = "#000";
  ctx.beginPath();
  ctx.roundRect(outset - away, outset, box, box, radius);
  ctx.fill();
  return canvas.toDataURL("image/png");
}

/** What a panel's look says about the picture: its shadow and corner radius, or null when the panel draws its own. */
export function pictureShadow(style: CSSStyleDeclaration): { shadow: SoftShadow; radius: number } | null {
  const shadow = parseSoftShadow(style.getPropertyValue(SOFT_SHADOW_PROPERTY));
  if (!shadow) return null;
  const radii = [style.borderTopLeftRadius, style.borderTopRightRadius, style.borderBottomRightRadius, style.borderBottomLeftRadius];
  // One length per corner ("18px"), the same at all four.
  if (!radii.every((r) => r === radii[0] && /^[\d.]+px$/.test(r))) return null;
  return { shadow, radius: Number.parseFloat(radii[0]) };
}

/** Whether every value is a whole number of device pixels at `scale`. */
const onDevicePixels = (scale: number, ...values: number[]): boolean => values.every((v) => Math.abs(v * scale - Math.round(v * scale)) < 1e-3);

/**
 * Puts the picture in for the library panel `#lib` of `doc` and keeps it in
 * step: on every change of the panel's or the window's classes and styles, of
 * the document's theme and scale, of the panel's size, at the start and end
 * of its transitions and when the pixel ratio changes. A document without
 * the panel, or an engine without ResizeObserver, keeps the panel's own
 * shadow.
 */
export function installLibraryShadow(doc: Document, win: Window): void {
  const lib = doc.getElementById("lib");
  const frame = doc.getElementById("win");
  if (!lib || !frame || lib.parentElement !== frame || typeof ResizeObserver !== "function") return;
  const el = doc.createElement("div");
  el.id = SHADOW_ID;
  el.setAttribute("aria-hidden", "true");
  frame.insertBefore(el, lib);
  const pictures = new Map<string, string | null>();
  let shown = "";

  const hide = (): void => {
    if (lib.classList.contains(PICTURED_CLASS)) lib.classList.remove(PICTURED_CLASS);
    if (el.classList.contains("shown")) el.classList.remove("shown");
    shown = "";
  };

  const sync = (): void => {
    const scale = win.devicePixelRatio || 1;
    const style = win.getComputedStyle(lib);
    const drawn = Number.isInteger(scale) && lib.getClientRects().length > 0 ? pictureShadow(style) : null;
    // A transition moves the panel (or its corners) from frame to frame: it draws its own shadow then.
    if (!drawn || lib.getAnimations().length > 0) return hide();
    const geometry = pictureGeometry(drawn.shadow, drawn.radius);
    const box = lib.getBoundingClientRect();
    const origin = frame.getBoundingClientRect();
    const left = box.left - origin.left - frame.clientLeft;
    const top = box.top - origin.top - frame.clientTop;
    if (box.width < 2 * geometry.corner || box.height < 2 * geometry.corner || !onDevicePixels(scale, left, top, box.width, box.height)) return hide();
    const key = `${style.getPropertyValue(SOFT_SHADOW_PROPERTY)}|${drawn.radius}|${scale}`;
    if (!pictures.has(key)) pictures.set(key, drawPicture(doc, drawn.shadow, drawn.radius, geometry, scale));
    const url = pictures.get(key);
    if (!url) return hide();
    const placed = `${key}|${left}|${top}|${box.width}|${box.height}|${style.zIndex}`;
    if (placed !== shown) {
      const s = el.style;
      s.left = `${left}px`;
      s.top = `${top}px`;
      s.width = `${box.width}px`;
      s.height = `${box.height}px`;
      s.zIndex = style.zIndex;
      s.borderImage = `url("${url}") ${geometry.corner * scale} / ${geometry.corner}px / ${geometry.outset}px stretch`;
      shown = placed;
    }
    if (!el.classList.contains("shown")) el.classList.add("shown");
    if (!lib.classList.contains(PICTURED_CLASS)) lib.classList.add(PICTURED_CLASS);
  };

  const observer = new MutationObserver(sync);
  observer.observe(lib, { attributes: true, attributeFilter: ["class", "style"] });
  observer.observe(frame, { attributes: true, attributeFilter: ["class", "style"] });
  observer.observe(doc.documentElement, { attributes: true, attributeFilter: ["class", "style", "data-theme"] });
  new ResizeObserver(sync).observe(lib);
  for (const type of ["transitionrun", "transitionend", "transitioncancel"]) lib.addEventListener(type, sync);
  onPixelRatioChange(win, sync);
  sync();
}
