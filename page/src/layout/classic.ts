/** Classic cards: label levels and card metrics. */
import type { NodeRecord } from "../model/types";
import { ROOT_DEFAULT } from "../model/vocabulary";
import { CLS, type LabelLevel } from "./constants";
import { FONT_STACK } from "./fonts";
import type { LayoutEnv, NodeMetrics, TreeIndex } from "./scene-types";

/**
 * The label level adjusted for Crisp contrast: from depth 1 on the label grows by 1 px
 * (depth 1) or 2 px (deeper), weighs at least 600 and its line height grows as much.
 * The root and Soft contrast keep the level as it is.
 */
export function crispLabel<L extends LabelLevel>(level: L, depth: number, crisp: boolean): L {
  if (!crisp || depth < 1) return level;
  const extra = depth === 1 ? 1 : 2;
  const out = { ...level, size: level.size + extra, weight: Math.max(level.weight ?? 600, 600) };
  if (level.lh !== undefined) out.lh = level.lh + extra;
  return out;
}

/** `NodeMetrics` of a node in Classic. */
export function classicMetrics(node: NodeRecord, idx: TreeIndex, env: LayoutEnv): NodeMetrics {
  const depth = idx.depth.get(node.id) ?? 0;
  const shape = node.shape || "frame";
  const level = crispLabel(CLS.levels[Math.min(depth, 2)]!, depth, env.crisp);
  const lines = env.text.wrapText(node.text, level.maxW, level.size, level.weight, 2, FONT_STACK);
  let tw = 0;
  for (const l of lines) tw = Math.max(tw, env.text.textWidth(l, level.size, level.weight, FONT_STACK));
  const th = lines.length * level.lh;
  let w: number;
  let h: number;
  let r: number;
  if (shape === "none") {
    w = tw + 14;
    h = th + 10;
    r = 7;
  } else if (shape === "underline") {
    w = tw + 14;
    h = th + 14;
    r = 7;
  } else if (shape === "oval") {
    w = tw + 2 * level.padX + 20;
    h = th + 2 * level.padY + 10;
    r = h / 2;
  } else {
    w = tw + 2 * level.padX;
    h = th + 2 * level.padY;
    r = shape === "rect" ? 5 : Math.min(h / 2, 19);
  }
  if (shape !== "none" && shape !== "underline") w = Math.max(w, level.minW);
  return {
    depth,
    shape,
    boxed: true,
    lines,
    size: level.size,
    weight: level.weight,
    lh: level.lh,
    family: FONT_STACK,
    tw,
    th,
    w,
    h,
    r,
    // Links meet an underline card at its line.
    portDy: shape === "underline" ? th / 2 + 4 : 0,
    color: idx.color.get(node.id) ?? ROOT_DEFAULT,
  };
}
