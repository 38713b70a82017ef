/**
 * A uniform grid over numbered boxes, for finding the boxes one box may collide with
 * without looking at every box: a box filed under the cells it covers is met by any box
 * that covers one of them.
 */
import type { Box } from "./scene-types";

/** A box covering more cells than this is not filed in cells but asked about every time. */
const MAX_CELLS_PER_BOX = 64;
/** Cell coordinates stay within this bound, so that a cell's key is an exact integer. */
const CELL_LIMIT = 1 << 20;
const ROW = 2 * CELL_LIMIT + 1;

/**
 * Boxes numbered 0..n-1, each grown by `grow` to the right and downward (the clearance of
 * `boxesCollide`). `near` gives a superset of the numbers of the boxes that collide with a
 * box: every box whose grown box meets the asked box's grown box, edges included, is among
 * them, so the caller's exact test sees every box that collides and the grid changes no
 * answer. A box that is not finite, or too large for the cells, is among every answer.
 */
export class BoxGrid {
  private readonly cells = new Map<number, number[]>();
  /** Per number, the cell range it is filed under (x0, x1, y0, y1), or none (`wild` or absent). */
  private readonly spans: Int32Array;
  private readonly filed: Uint8Array;
  /** Numbers filed in no cell, asked about every time: not finite or too large. */
  private readonly wild = new Set<number>();
  /** Marks of the numbers already taken by the current `near`. */
  private readonly seen: Uint32Array;
  private mark = 0;
  private readonly cellW: number;
  private readonly cellH: number;

  constructor(
    boxes: readonly (Box | null | undefined)[],
    private readonly grow: number,
  ) {
    const n = boxes.length;
    this.spans = new Int32Array(4 * n);
    this.filed = new Uint8Array(n);
    this.seen = new Uint32Array(n);
    // Cells about the mean size of a grown box, so that a box covers about four cells.
    let sumW = 0;
    let sumH = 0;
    let count = 0;
    for (const b of boxes) {
      if (!b || !finiteBox(b)) continue;
      sumW += Math.abs(b.w + grow);
      sumH += Math.abs(b.h + grow);
      count++;
    }
    this.cellW = count && sumW > 0 ? sumW / count : 1;
    this.cellH = count && sumH > 0 ? sumH / count : 1;
    for (let i = 0; i < n; i++) {
      const b = boxes[i];
      if (b) this.file(i, b);
    }
  }

  /** Files number `i` under its new box (or under none), in place of the box it had. */
  set(i: number, box: Box | null | undefined): void {
    this.unfile(i);
    if (box) this.file(i, box);
  }

  /**
   * The numbers from `from` up, ascending, whose boxes may collide with `box` grown alike;
   * every number from `from` up when `box` is not finite or too large for the cells.
   */
  near(box: Box, from: number): number[] {
    const out: number[] = [];
    this.visit(box, from, (i) => (out.push(i), false));
    return out.sort((a, b) => a - b);
  }

  /**
   * Whether `test` holds for one of the numbers `near(box, 0)` gives, each asked at most
   * once, in no set order; it stops at the first that passes, and makes no list.
   */
  some(box: Box, test: (i: number) => boolean): boolean {
    return this.visit(box, 0, test);
  }

  /**
   * Calls `fn` once for each number from `from` up that `near` gives, in no set order, until
   * it returns true; whether it did.
   */
  private visit(box: Box, from: number, fn: (i: number) => boolean): boolean {
    const span = this.spanOf(box);
    if (!span) {
      for (let i = from; i < this.filed.length; i++) if (fn(i)) return true;
      return false;
    }
    if (++this.mark === 0xffffffff) {
      this.seen.fill(0);
      this.mark = 1;
    }
    const mark = this.mark;
    const [x0, x1, y0, y1] = span;
    for (let cx = x0; cx <= x1; cx++) {
      for (let cy = y0; cy <= y1; cy++) {
        const list = this.cells.get(cx * ROW + cy);
        if (!list) continue;
        for (const i of list) {
          if (i < from || this.seen[i] === mark) continue;
          this.seen[i] = mark;
          if (fn(i)) return true;
        }
      }
    }
    for (const i of this.wild) if (i >= from && this.seen[i] !== mark && fn(i)) return true;
    return false;
  }

  /**
   * The cells the grown box covers, edges included (a range of either order of the box's
   * edges, so a box of negative size is found too), or null when it is not finite or covers
   * too many cells.
   */
  private spanOf(b: Box): [number, number, number, number] | null {
    if (!finiteBox(b)) return null;
    const right = b.x + b.w + this.grow;
    const bottom = b.y + b.h + this.grow;
    const x0 = Math.floor(Math.min(b.x, right) / this.cellW);
    const x1 = Math.floor(Math.max(b.x, right) / this.cellW);
    const y0 = Math.floor(Math.min(b.y, bottom) / this.cellH);
    const y1 = Math.floor(Math.max(b.y, bottom) / this.cellH);
    if (x0 < -CELL_LIMIT || y0 < -CELL_LIMIT || x1 > CELL_LIMIT || y1 > CELL_LIMIT) return null;
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > MAX_CELLS_PER_BOX) return null;
    return [x0, x1, y0, y1];
  }

  private file(i: number, box: Box): void {
    const span = this.spanOf(box);
    this.filed[i] = 1;
    if (!span) {
      this.wild.add(i);
      return;
    }
    this.spans.set(span, 4 * i);
    const [x0, x1, y0, y1] = span;
    for (let cx = x0; cx <= x1; cx++) {
      for (let cy = y0; cy <= y1; cy++) {
        const key = cx * ROW + cy;
        const list = this.cells.get(key);
        if (list) list.push(i);
        else this.cells.set(key, [i]);
      }
    }
  }

  private unfile(i: number): void {
    if (!this.filed[i]) return;
    this.filed[i] = 0;
    if (this.wild.delete(i)) return;
    const s = this.spans;
    for (let cx = s[4 * i]!; cx <= s[4 * i + 1]!; cx++) {
      for (let cy = s[4 * i + 2]!; cy <= s[4 * i + 3]!; cy++) {
        const list = this.cells.get(cx * ROW + cy)!;
        const at = list.indexOf(i);
        list[at] = list[list.length - 1]!;
        list.pop();
      }
    }
  }
}

function finiteBox(b: Box): boolean {
  return Number.isFinite(b.x) && Number.isFinite(b.y) && Number.isFinite(b.w) && Number.isFinite(b.h);
}
