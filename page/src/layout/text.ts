/**
 * Text geometry: measuring labels, breaking a title into a few balanced lines and
 * cutting text that cannot fit with an ellipsis. Pure over one measuring function;
 * two bounded memos make repeated scene builds (animation, placement trials) cheap.
 */
import { FONT_STACK, fontText } from "./fonts";
import { IdTable } from "../model/id-table";

/** Measures the advance width in CSS pixels of `text` drawn in the CSS font `font`. */
export type TextMeasurer = (font: string, text: string) => number;

const SEP = "\u0001";
const ELLIPSIS = "\u2026";
/** The width memo is cleared whole when it holds more than this many entries at an insertion. */
export const WIDTH_MEMO_LIMIT = 8000;
/** The wrap memo is cleared whole when it holds more than this many entries at a miss. */
export const WRAP_MEMO_LIMIT = 2000;

/** Text as a label: a string, trimmed, runs of white space made one blank ("" for null). */
export function cleanText(text: unknown): string {
  if (text === null || text === undefined) return "";
  const t = String(text);
  // Most labels are already clean: single blanks between non-blank characters.
  if (!/^\s|\s$|\s\s|[^\S ]/.test(t)) return t;
  return t.trim().replace(/\s+/g, " ");
}

function trimBlanksEnd(s: string): string {
  // Not `replace(/\s+$/, "")`: that pattern is quadratic in JavaScriptCore on a run of blanks.
  return s.trimEnd();
}

/** Label measurement and wrapping over one measurer, with its own memos. */
export interface TextGeometry {
  /** Advance width of the text in that font (memoised); empty or missing text measures as one blank. */
  textWidth(text: string | null | undefined, size?: number, weight?: number, family?: string): number;
  /**
   * 1 to 3 lines of the cleaned text ("Untitled" when empty), each at most `maxWidth` wide unless
   * a single word had to be cut. The returned list is shared between callers: never change it.
   */
  wrapText(
    text: unknown,
    maxWidth: number,
    size?: number,
    weight?: number,
    maxLines?: number,
    family?: string,
  ): readonly string[];
  /** The line when it fits, else its longest fitting prefix (trailing blanks removed) plus "…", or "…" alone. */
  ellipsizeLine(line: string, maxWidth: number, size?: number, weight?: number, family?: string): string;
  /** Greedy line filling of `words` into at most `maxCount` lines; the last allowed line takes the rest, cut. */
  packLines(words: readonly string[], size: number, weight: number, maxWidth: number, maxCount: number, family?: string): string[];
  /** Number of entries held by the width and wrap memos (for diagnostics and tests). */
  memoSizes(): { widths: number; wraps: number };
  /** Forget every memoised width and wrap result (after fonts finished loading, for instance). */
  clear(): void;
}

/**
 * Builds the text geometry over `measure`. `drawnFamilies` gives the font stack text is measured
 * in for a requested stack (the stack itself unless given): one that draws the same here. It is
 * asked once per stack, with the weight and size of the font about to be measured in it.
 */
export function createTextGeometry(
  measure: TextMeasurer,
  drawnFamilies: (stack: string, weight: number, size: number) => string = (stack) => stack,
): TextGeometry {
  // The width memo is keyed by font text and then by text (two levels, so the long font
  // text is not joined to every label); `widthCount` counts the entries of all levels.
  const widthMemo = new Map<string, IdTable<number>>();
  let widthCount = 0;
  const wrapMemo = new IdTable<readonly string[]>();
  // The wrap memo's keys name a font family by a number: a family is a long font stack, and
  // the memo holds a key for every label of a map. The families are the drawings' few stacks,
  // so their numbers are kept for good (and stay valid across clears of the memo).
  const familyIds = new Map<string, number>();
  const fonts = new Map<string, Map<number, Map<number, string>>>();

  function fontFor(weight: number, size: number, family: string): string {
    let byWeight = fonts.get(family);
    if (!byWeight) fonts.set(family, (byWeight = new Map()));
    let bySize = byWeight.get(weight);
    if (!bySize) byWeight.set(weight, (bySize = new Map()));
    let font = bySize.get(size);
    if (font === undefined) bySize.set(size, (font = fontText(weight, size, drawnFamilies(family, weight, size))));
    return font;
  }

  function textWidth(text: string | null | undefined, size = 14.5, weight = 500, family = FONT_STACK): number {
    const t = text === null || text === undefined || text === "" ? " " : String(text);
    const font = fontFor(weight, size, family);
    let perFont = widthMemo.get(font);
    const hit = perFont?.get(t);
    if (hit !== undefined) return hit;
    const w = measure(font, t);
    if (widthCount > WIDTH_MEMO_LIMIT) {
      widthMemo.clear();
      widthCount = 0;
      perFont = undefined;
    }
    if (!perFont) widthMemo.set(font, (perFont = new IdTable()));
    perFont.set(t, w);
    widthCount++;
    return w;
  }

  function ellipsizeLine(line: string, maxWidth: number, size = 14.5, weight = 500, family = FONT_STACK): string {
    if (textWidth(line, size, weight, family) <= maxWidth) return line;
    let low = 0;
    let high = line.length;
    while (low < high) {
      const mid = Math.ceil((low + high) / 2);
      const candidate = trimBlanksEnd(line.slice(0, mid)) + ELLIPSIS;
      if (textWidth(candidate, size, weight, family) <= maxWidth) low = mid;
      else high = mid - 1;
    }
    return low > 0 ? trimBlanksEnd(line.slice(0, low)) + ELLIPSIS : ELLIPSIS;
  }

  function packLines(
    words: readonly string[],
    size: number,
    weight: number,
    maxWidth: number,
    maxCount: number,
    family = FONT_STACK,
  ): string[] {
    const lines: string[] = [];
    let k = 0;
    while (k < words.length && lines.length < maxCount) {
      if (lines.length === maxCount - 1) {
        lines.push(ellipsizeLine(words.slice(k).join(" "), maxWidth, size, weight, family));
        break;
      }
      let line = words[k++]!;
      while (k < words.length && textWidth(line + " " + words[k], size, weight, family) <= maxWidth) {
        line += " " + words[k++];
      }
      if (textWidth(line, size, weight, family) > maxWidth) line = ellipsizeLine(line, maxWidth, size, weight, family);
      lines.push(line);
    }
    return lines;
  }

  /** Cheapest split of `words` into exactly `limit` lines, or null when none is allowed. */
  function bestSplit(
    words: readonly string[],
    maxWidth: number,
    limit: number,
    size: number,
    weight: number,
    family: string,
  ): string[] | null {
    const n = words.length;
    // width(i, j): words i..j joined by blanks. Measured when the search first needs it:
    // measuring is pure, so the result equals measuring every run up front, but the search
    // stops at the first line that is too wide and never asks for most long runs.
    const runs: number[][] = Array.from({ length: n }, () => []);
    const run = (i: number, j: number): number => {
      let w = runs[i]![j];
      if (w === undefined) {
        w = textWidth(words.slice(i, j + 1).join(" "), size, weight, family);
        runs[i]![j] = w;
      }
      return w;
    };
    const max2 = maxWidth * maxWidth;
    let bestCost = Infinity;
    let best: string[] | null = null;
    const breaks: number[] = [];

    const finish = (start: number, lineIndex: number, cost: number): void => {
      const single = n - start === 1;
      const width = run(start, n - 1);
      let total = cost;
      let cut = false;
      if (width <= maxWidth) {
        const slack = maxWidth - width;
        total += 0.35 * slack * slack + (single && lineIndex > 0 ? 0.55 * max2 : 0);
      } else if (single) {
        total += (0.45 * maxWidth) ** 2 + 5000;
        cut = true;
      } else {
        return;
      }
      // Strictly lower only: of equal splits the first found (short first lines) wins.
      if (total < bestCost) {
        bestCost = total;
        const lines: string[] = [];
        let s = 0;
        for (const b of breaks) {
          lines.push(words.slice(s, b).join(" "));
          s = b;
        }
        const last = words.slice(s).join(" ");
        lines.push(cut ? ellipsizeLine(last, maxWidth, size, weight, family) : last);
        best = lines;
      }
    };

    const search = (start: number, lineIndex: number, cost: number): void => {
      if (cost >= bestCost) return;
      if (lineIndex === limit - 1) {
        finish(start, lineIndex, cost);
        return;
      }
      const linesAfter = limit - lineIndex - 1;
      for (let i = start + 1; n - i >= linesAfter; i++) {
        const width = run(start, i - 1);
        if (width > maxWidth) break;
        const slack = maxWidth - width;
        const lineCost = slack * slack + (i - start === 1 ? 0.1 * max2 : 0);
        breaks.push(i);
        search(i, lineIndex + 1, cost + lineCost);
        breaks.pop();
      }
    };

    search(0, 0, 0);
    return best;
  }

  function wrapText(
    text: unknown,
    maxWidth: number,
    size = 14.5,
    weight = 500,
    maxLines?: number,
    family?: string,
  ): readonly string[] {
    const clean = cleanText(text) || "Untitled";
    const fam = family ?? FONT_STACK;
    const wanted = maxLines === undefined || !Number.isFinite(maxLines) ? 2 : Math.floor(maxLines);
    const limit = Math.max(1, Math.min(3, wanted));
    let familyId = "";
    if (family !== undefined) {
      let n = familyIds.get(family);
      if (n === undefined) familyIds.set(family, (n = familyIds.size));
      familyId = String(n);
    }
    const key = clean + SEP + maxWidth + SEP + size + SEP + weight + SEP + limit + SEP + familyId;
    const hit = wrapMemo.get(key);
    if (hit) return hit;
    if (wrapMemo.size > WRAP_MEMO_LIMIT) wrapMemo.clear();
    const lines = computeWrap(clean, maxWidth, size, weight, limit, fam);
    Object.freeze(lines);
    wrapMemo.set(key, lines);
    return lines;
  }

  function computeWrap(clean: string, maxWidth: number, size: number, weight: number, limit: number, family: string): string[] {
    if (textWidth(clean, size, weight, family) <= maxWidth) return [clean];
    const words = clean.split(" ");
    if (words.length === 1) return [ellipsizeLine(clean, maxWidth, size, weight, family)];
    return bestSplit(words, maxWidth, limit, size, weight, family) ?? packLines(words, size, weight, maxWidth, limit, family);
  }

  return {
    textWidth,
    wrapText,
    ellipsizeLine,
    packLines,
    memoSizes: () => ({ widths: widthCount, wraps: wrapMemo.size }),
    clear: () => {
      widthMemo.clear();
      widthCount = 0;
      wrapMemo.clear();
    },
  };
}
