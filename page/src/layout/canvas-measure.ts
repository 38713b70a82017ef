/**
 * The page's text measurer: the 2D context of a canvas that belongs to no
 * document tree. This is the only DOM the text geometry touches.
 */
import type { TextMeasurer } from "./text";

/** The 2D context calls the measurer makes; both kinds of canvas context have them. */
type MeasuringContext = Pick<CanvasRenderingContext2D, "font" | "measureText">;

/** The OffscreenCanvas constructor where the engine has one. */
function engineOffscreenCanvas(): typeof OffscreenCanvas | null {
  return typeof OffscreenCanvas === "function" ? OffscreenCanvas : null;
}

/**
 * An OffscreenCanvas context when `offscreen` gives one, else a detached
 * canvas element's. A document canvas's context resolves its font and text
 * direction against the document's styles, so in WebKit setting its font or
 * measuring while any style is pending recalculates the style of the whole
 * page first (about 20 ms each time during start-up); an OffscreenCanvas
 * context resolves the same font text without the document.
 */
function measuringContext(doc: Document, offscreen: typeof OffscreenCanvas | null): MeasuringContext {
  if (offscreen) {
    try {
      const ctx = new offscreen(1, 1).getContext("2d");
      if (ctx) return ctx;
    } catch {
      // An engine whose OffscreenCanvas has no 2D context: the document canvas below measures the same.
    }
  }
  const ctx = doc.createElement("canvas").getContext("2d");
  if (!ctx) throw new Error("Could not create a canvas context for measuring text.");
  return ctx;
}

/** A measurer over a canvas outside the document; the font is set before each measurement. */
export function canvasMeasurer(doc: Document = document, offscreen: typeof OffscreenCanvas | null = engineOffscreenCanvas()): TextMeasurer {
  const measureCtx = measuringContext(doc, offscreen);
  // The context normalises the font text it is given, so remember what was set instead.
  let lastFont = "";
  return (font, text) => {
    if (font !== lastFont) {
      measureCtx.font = font;
      lastFont = font;
    }
    return measureCtx.measureText(text).width;
  };
}
