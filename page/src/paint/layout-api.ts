/**
 * The layout the drawing paints: the scene records and the page's layout
 * environment (one text geometry over a canvas measurer, in the font
 * stacks the drawing draws, and the effective contrast read fresh on every
 * call).
 */
import { canvasMeasurer } from "../layout/canvas-measure";
import type { LayoutEnv } from "../layout/scene-types";
import { createTextGeometry, type TextGeometry } from "../layout/text";
import { contrastEffective } from "../theme/settings";
import { drawnFamilies } from "./drawn-families";

export type { Box, LayoutEnv, NodeMetrics, Scene, SceneItem, SceneTrail, TreeIndex } from "../layout/scene-types";
export type { Pt as Point } from "../layout/vec";
export type { ThemeColours as Theme } from "../theme/colour";
export { boxCentre, sceneCentres } from "../layout/scene";

let text: TextGeometry | null = null;
/** Node metrics kept between scene builds while a node's text, shape, depth and colour stay. */
const metricsMemo: NonNullable<LayoutEnv["metricsMemo"]> = new WeakMap();

/** The page's text geometry, created on first use. */
export function pageText(): TextGeometry {
  if (!text) {
    const measure = canvasMeasurer();
    text = createTextGeometry(measure, drawnFamilies(measure));
  }
  return text;
}

/** The layout environment of the page now. */
export function layoutEnv(): LayoutEnv {
  return { text: pageText(), crisp: contrastEffective() === "crisp", metricsMemo };
}
