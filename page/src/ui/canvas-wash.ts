/**
 * The canvas's wash, drawn from a picture.
 *
 * The dot grid fades out towards the canvas's edges under a radial wash of
 * the canvas colour (the `#canvasWash` element's background in the style
 * sheet). WebKit works that gradient out again, pixel by pixel, at every
 * repaint of the area it covers, and an edit repaints the whole window (its
 * changes in the library, the inspector, the toolbar and the drawing lie far
 * apart): 3–10 ms of each such frame. The same gradient drawn once into the
 * element's own bitmap, at the canvas's size in device pixels, costs a copy.
 *
 * The picture stands in only while the canvas has held one size for a short
 * while, at whole device pixels. While it resizes (a panel opening, the
 * window being resized) the style sheet's gradient draws the wash, so no
 * frame shows a picture of the wrong size, and the picture is drawn again
 * once the size holds still. A change of theme or scale draws it again.
 */
import { DARK_QUERY, MORE_CONTRAST_QUERY, theme } from "../theme/settings";
import { onPixelRatioChange } from "./pixel-ratio";

/** The id of the canvas element that draws the wash. */
export const WASH_ID = "canvasWash";
/** Its class while its bitmap holds the picture instead of the style sheet's gradient. */
export const PICTURED_CLASS = "pictured";
/** How long the canvas's size holds still before the picture is drawn, ms. */
export const SETTLE_MS = 150;

/**
 * An SVG picture of `width` × `height` px whose one element has the
 * background `image` (a computed `background-image`, its colours resolved):
 * the engine paints it as it paints the element's own background, so the
 * picture holds the same pixels.
 */
export function washPicture(width: number, height: number, image: string): string {
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}"><foreignObject width="100%" height="100%">` +
    `<div xmlns="http://www.w3.org/1999/xhtml" style="width:${width}px;height:${height}px;background-image:${image}"></div></foreignObject></svg>`;
  return "data:image/svg+xml;charset=utf-8," + encodeURIComponent(svg);
}

/** Whether every value is a whole number of device pixels at `scale`. */
const onDevicePixels = (scale: number, ...values: number[]): boolean => values.every((v) => Math.abs(v * scale - Math.round(v * scale)) < 1e-3);

/**
 * Keeps the picture of `#canvasWash` in step with the canvas's size, the
 * theme and the scale. A page without the element, or an engine without
 * ResizeObserver, keeps the style sheet's gradient.
 */
export function installCanvasWash(doc: Document, win: Window): void {
  const el = doc.getElementById(WASH_ID);
  if (!(el instanceof HTMLCanvasElement) || typeof ResizeObserver !== "function") return;
  const wash = el;
  /** The size and colour of the picture drawn or on its way ("" for none). */
  let wanted = "";
  let settle: ReturnType<typeof setTimeout> | null = null;

  // The bitmap is emptied with the class, so the old picture never lies over the gradient.
  const showGradient = (): void => {
    if (wash.classList.contains(PICTURED_CLASS)) wash.classList.remove(PICTURED_CLASS);
    if (wash.width !== 0) wash.width = 0;
    if (wash.height !== 0) wash.height = 0;
    wanted = "";
  };

  /**
   * Draws the picture for the size and colour the canvas has now, or leaves
   * the gradient where it cannot stand in. The picture is an image the engine
   * paints in its own time; the gradient draws the wash until it is in, and a
   * picture that comes in after another change is dropped.
   */
  const draw = (): void => {
    settle = null;
    const scale = win.devicePixelRatio || 1;
    const box = wash.getBoundingClientRect();
    if (!(box.width > 0 && box.height > 0) || !onDevicePixels(scale, box.left, box.top, box.width, box.height)) return showGradient();
    const width = Math.round(box.width * scale);
    const height = Math.round(box.height * scale);
    const key = `${width}|${height}|${theme(win).bg}`;
    if (key === wanted) return;
    showGradient();
    wanted = key;
    const image = win.getComputedStyle(wash).backgroundImage;
    // A gradient of plain colours only: the text goes into an attribute of the picture.
    if (!/^radial-gradient\([^"&<>]*\)$/.test(image)) return;
    const picture = new Image();
    picture.onload = () => {
      if (wanted !== key) return;
      wash.width = width;
      wash.height = height;
      const ctx = wash.getContext("2d");
      if (!ctx) return showGradient();
      ctx.drawImage(picture, 0, 0, width, height);
      wash.classList.add(PICTURED_CLASS);
    };
    // The style sheet's gradient stays; nothing else depends on the picture.
    picture.onerror = () => {
      if (wanted === key) wanted = "";
    };
    picture.src = washPicture(box.width, box.height, image);
  };

  /** A change of size: the gradient draws the wash until the size holds still. */
  const resized = (): void => {
    showGradient();
    if (settle !== null) clearTimeout(settle);
    settle = setTimeout(draw, SETTLE_MS);
  };

  /** A change of theme or sheets: the picture is drawn again at once when it stands in. */
  const restyled = (): void => {
    if (settle === null) draw();
  };

  new ResizeObserver(resized).observe(wash);
  new MutationObserver(restyled).observe(doc.documentElement, { attributes: true, attributeFilter: ["class", "style", "data-theme"] });
  // After the theme's own watcher of the head has seen the change of sheets, which it may only do after this one.
  if (doc.head) new MutationObserver(() => void setTimeout(restyled, 0)).observe(doc.head, { childList: true, subtree: true, characterData: true });
  for (const query of [DARK_QUERY, MORE_CONTRAST_QUERY]) win.matchMedia(query).addEventListener("change", restyled);
  onPixelRatioChange(win, resized);
}
