/** The fixed sizes of both drawings: Classic cards (`CLS`) and Organic branches (`ORG`). */

/** One label level: font size, weight, line height and the width at which it wraps. */
export interface LabelLevel {
  size: number;
  weight: number;
  lh?: number;
  maxW?: number;
}

/** A Classic card level: its label and the card's padding and minimum width. */
export interface ClassicLevel extends LabelLevel {
  lh: number;
  maxW: number;
  padX: number;
  padY: number;
  minW: number;
}

/** Half-width of a branch at its start (r0), at its end when the node has children (r1), taper exponent (p). */
export interface WidthSpec {
  r0: number;
  r1: number;
  p: number;
}

/** Classic constants; levels by depth 0 (root), 1 (main branch), 2 (everything deeper). */
export const CLS = Object.freeze({
  levels: Object.freeze([
    { size: 18, weight: 700, lh: 22, maxW: 230, padX: 22, padY: 12, minW: 120 },
    { size: 15, weight: 600, lh: 19, maxW: 200, padX: 17, padY: 8.5, minW: 64 },
    { size: 13.5, weight: 500, lh: 17, maxW: 180, padX: 14, padY: 7, minW: 52 },
  ] as readonly ClassicLevel[]),
  /** Tidy distance from a parent's exit point to a child's anchor, by the child's depth (1, 2+). */
  gapX: Object.freeze([0, 60, 44]),
  /** Tidy vertical gap between sibling subtrees, by the children's depth. */
  gapY: Object.freeze([0, 24, 10]),
  /** Clearance that placement keeps between boxes. */
  gap: 8,
});

/** Organic constants. */
export const ORG = Object.freeze({
  /** Label fonts by depth 0, 1, 2, 3+. */
  levels: Object.freeze([
    { size: 21, weight: 700, lh: 25, maxW: 220 },
    { size: 18, weight: 650 },
    { size: 14.5, weight: 560 },
    { size: 13.5, weight: 520 },
  ] as readonly LabelLevel[]),
  /** Branch widths by depth 1, 2, 3+. */
  widths: Object.freeze([
    { r0: 10, r1: 3.4, p: 1.45 },
    { r0: 2.8, r1: 1.55, p: 1.15 },
    { r0: 1.6, r1: 1.05, p: 1.1 },
  ] as readonly WidthSpec[]),
  /** End half-width of a branch whose node has no visible children. */
  tip: 0.7,
  padL: 5,
  endMargin: 9,
  gap: 6,
  tilt: 0.28,
  centre: Object.freeze({ clear: 3, hide: 2, wobble: 0.035 }),
  forkRun: Object.freeze([0, 38, 28]),
  steep: 0.32,
  gapY: Object.freeze([0, 30, 12]),
  /** Boxed Organic nodes wrap at this width, in 2 lines. */
  boxMaxW: 190,
  /** Organic words are one line cut at this width. */
  wordMaxW: 260,
});

/** The widths of a non-root Organic node at `depth`. */
export function widthSpec(depth: number): WidthSpec {
  return ORG.widths[Math.max(0, Math.min(depth, 3) - 1)]!;
}
