/**
 * The page's text measurer: a 2D context of a canvas that is never attached to the
 * document. This is the only DOM the text geometry touches.
 */
import type { TextMeasurer } from "./text";

/** A measurer over a detached canvas; the font is set before each measurement. */
export function canvasMeasurer(doc: Document = document): TextMeasurer {
  const measureCtx = doc.createElement("canvas").getContext("2d");
  if (!measureCtx) throw new Error("Could not create a canvas context for measuring text.");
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
