/** Organic metrics and the derivation of each Organic scene item's branch and label. */
import type { NodeRecord } from "../model/types";
import { ROOT_DEFAULT } from "../model/vocabulary";
import { ORG, widthSpec, type LabelLevel } from "./constants";
import { crispLabel } from "./classic";
import { ORGANIC_FONT } from "./fonts";
import { centreStart, fitOrganicCentre, hashString } from "./organic-centre";
import type { BranchStart, CentreShape, LayoutEnv, NodeMetrics, SceneItem, TreeIndex } from "./scene-types";
import { cleanText } from "./text";
import { add, len, scale, sub, unitOr, type Pt } from "./vec";

/** The unit normal of direction d that points up the screen (or right on a vertical run). */
export function upNormal(d: Pt): Pt {
  let n = { x: d.y, y: -d.x };
  if (n.y > 0 || (n.y === 0 && n.x < 0)) n = { x: -n.x, y: -n.y };
  // Keep -0 out of coordinates.
  return { x: n.x + 0, y: n.y + 0 };
}

function level(depth: number, crisp: boolean): LabelLevel {
  return crispLabel(ORG.levels[Math.min(depth, 3)]!, depth, crisp);
}

function widest(lines: readonly string[], env: LayoutEnv, lv: LabelLevel): number {
  let tw = 0;
  for (const l of lines) tw = Math.max(tw, env.text.textWidth(l, lv.size, lv.weight, ORGANIC_FONT));
  return tw;
}

/** `NodeMetrics` of a node in Organic (the root's after fitting its centre shape). */
export function organicMetrics(node: NodeRecord, idx: TreeIndex, env: LayoutEnv): NodeMetrics {
  const depth = idx.depth.get(node.id) ?? 0;
  const color = idx.color.get(node.id) ?? ROOT_DEFAULT;
  const lv = level(depth, env.crisp);
  if (depth === 0) {
    const shape: CentreShape = node.shape || "blob";
    const lh = lv.lh ?? Math.round(lv.size * 1.25);
    const lines = env.text.wrapText(node.text, lv.maxW ?? 220, lv.size, lv.weight, 2, ORGANIC_FONT);
    const tw = widest(lines, env, lv);
    const th = lines.length * lh;
    const underlay = shape === "none" || shape === "underline";
    const m: NodeMetrics = {
      depth,
      shape,
      boxed: true,
      lines,
      size: lv.size,
      weight: lv.weight,
      lh,
      family: ORGANIC_FONT,
      tw,
      th,
      w: 0,
      h: 0,
      r: 0,
      portDy: 0,
      color,
      seed: hashString(node.id),
      textA: tw / 2 + 2,
      textB: th / 2 + 2,
      clearR: ORG.widths[0]!.r0 + ORG.centre.clear,
      underlay,
      n: underlay ? 4 : 2.3,
      wobble: shape === "blob" ? ORG.centre.wobble : 0,
    };
    return fitOrganicCentre(m);
  }
  const widths = widthSpec(depth);
  const shape = node.shape;
  if (shape === "frame" || shape === "oval" || shape === "rect") {
    const lh = Math.round(lv.size * 1.25);
    const lines = env.text.wrapText(node.text, ORG.boxMaxW, lv.size, lv.weight, 2, ORGANIC_FONT);
    const tw = widest(lines, env, lv);
    const th = lines.length * lh;
    const padX = depth === 1 ? 16 : 13;
    const padY = depth === 1 ? 8.5 : 7;
    let w = tw + 2 * padX;
    let h = th + 2 * padY;
    if (shape === "oval") {
      w += 20;
      h += 10;
    }
    const r = shape === "rect" ? 5 : shape === "oval" ? h / 2 : Math.min(h / 2, 18);
    return { depth, shape, boxed: true, lines, size: lv.size, weight: lv.weight, lh, family: ORGANIC_FONT, tw, th, w, h, r, portDy: 0, color, widths };
  }
  // A word riding on its branch (any other shape, "underline" included).
  const text = cleanText(node.text) || "Untitled";
  const line = env.text.ellipsizeLine(text, ORG.wordMaxW, lv.size, lv.weight, ORGANIC_FONT);
  const tw = env.text.textWidth(line, lv.size, lv.weight, ORGANIC_FONT);
  const lh = Math.round(lv.size * 1.25);
  const ascent = 0.76 * lv.size;
  const descent = 0.24 * lv.size;
  const runLen = tw + 2 * ORG.padL + ORG.endMargin;
  return {
    depth,
    shape: shape ?? "none",
    boxed: false,
    lines: [line],
    size: lv.size,
    weight: lv.weight,
    lh,
    family: ORGANIC_FONT,
    tw,
    th: lh,
    w: runLen,
    h: ascent + descent,
    r: 0,
    portDy: 0,
    color,
    widths,
    ascent,
    descent,
    runLen,
  };
}

/** Where the item's branch leaves its parent, and in which direction. */
export function organicStart(parent: SceneItem, item: SceneItem): BranchStart {
  if (parent.side === 0 && !parent.parent) {
    // A main branch: from under the centre rim toward its anchor. A zero distance would
    // give no direction at all, so the branch then heads straight out on its side.
    const u = unitOr(sub(item.A, parent.C), { x: item.side || 1, y: 0 });
    const d = centreStart(parent.m, u);
    return { x: parent.C.x + u.x * d, y: parent.C.y + u.y * d, dir: u, tip: false };
  }
  if (parent.m.boxed) {
    return { x: parent.C.x + item.side * (parent.m.w / 2), y: parent.C.y, dir: { x: item.side, y: 0 }, tip: false };
  }
  const T = parent.T ?? parent.A;
  return { x: T.x, y: T.y, dir: parent.e ?? { x: item.side, y: 0 }, tip: true };
}

/**
 * Start and end half-widths and taper of the item's branch: never wider than the branch
 * it leaves; an only child carries its parent's full tip width on; no fork child starts
 * thinner than 55 % of the tip.
 */
export function organicWidths(item: SceneItem, parent: SceneItem): { r0: number; rEnd: number; taper: number } {
  const widths = item.m.widths ?? widthSpec(Math.max(1, item.m.depth));
  const fromRoot = !parent.parent;
  const parentEnd = fromRoot ? widths.r0 : (parent.rEnd ?? widths.r0);
  let r0 = Math.min(widths.r0, parentEnd);
  if (!fromRoot && !parent.m.boxed) r0 = parent.kids === 1 ? parentEnd : Math.max(r0, 0.55 * parentEnd);
  const rEnd = Math.min(r0, item.kids > 0 ? widths.r1 : ORG.tip);
  return { r0, rEnd, taper: widths.p };
}

/** Fills the Organic fields of a non-root item from its parent (already derived). */
export function deriveOrganic(item: SceneItem, parent: SceneItem): void {
  const S0 = organicStart(parent, item);
  const w = organicWidths(item, parent);
  item.S0 = S0;
  item.r0 = w.r0;
  item.rEnd = w.rEnd;
  item.taper = w.taper;
  const side = item.side === -1 ? -1 : 1;
  const m = item.m;
  if (m.boxed) {
    item.C = { x: item.A.x + side * (m.w / 2), y: item.A.y };
    item.e = { x: side, y: 0 };
    item.T = item.A;
    item.rEnd = (m.widths ?? widthSpec(m.depth)).r1;
    item.rLabel = item.rEnd;
    return;
  }
  const runLen = m.runLen ?? 0;
  // Arrival direction; an anchor exactly at the branch start has none, so the start
  // direction stands in (it points outward from the parent).
  const c = unitOr(sub(item.A, S0), S0.dir);
  const e = unitOr({ x: side + ORG.tilt * c.x, y: ORG.tilt * c.y }, { x: side, y: 0 });
  item.e = e;
  item.T = add(item.A, scale(e, runLen));
  const rise = 1.08 * len(sub(item.A, S0));
  const u = rise / (rise + runLen || 1);
  item.rLabel = w.rEnd + (w.r0 - w.rEnd) * (1 - u) ** w.taper;
  const up = upNormal(e);
  const dir = e.x >= 0 ? e : { x: -e.x, y: -e.y };
  const at = add(add(item.A, scale(e, ORG.padL + m.tw / 2)), scale(up, item.rLabel + ORG.gap));
  item.label = { x: at.x, y: at.y, angle: (Math.atan2(dir.y, dir.x) * 180) / Math.PI, dir, up };
}
