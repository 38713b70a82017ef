import { describe, expect, it } from "vitest";
import { createTextGeometry, cleanText, WIDTH_MEMO_LIMIT, WRAP_MEMO_LIMIT } from "../../page/src/layout/text";
import { fontText, fontStackFor } from "../../page/src/layout/fonts";
import { fixedMeasurer } from "./measure-fixture";

// Size 20 with 0.5 per unit: every character is 10 px wide at weight 500.
const geo = () => createTextGeometry(fixedMeasurer());

describe("wrapText", () => {
  const cases: Array<{ name: string; text: unknown; max: number; lines?: number; want: string[] }> = [
    { name: "fits on one line", text: "aa bb", max: 50, want: ["aa bb"] },
    { name: "white space cleaned", text: "  aa \n\t bb  ", max: 50, want: ["aa bb"] },
    { name: "empty text", text: "", max: 100, want: ["Untitled"] },
    { name: "blank text", text: "   ", max: 100, want: ["Untitled"] },
    { name: "null text", text: null, max: 100, want: ["Untitled"] },
    { name: "number text", text: 0, max: 50, want: ["0"] },
    { name: "balanced two lines", text: "aa bb cc dd", max: 60, want: ["aa bb", "cc dd"] },
    // "aaaa" | "bbbb c" costs 60²+0.1·100² + 0.35·40² = 5160; "aaaa bbbb" | "c" costs
    // 10² + 0.35·90² + 0.55·100² = 8435: the widow penalty keeps the lone "c" off line 2.
    { name: "widow avoided", text: "aaaa bbbb c", max: 100, want: ["aaaa", "bbbb c"] },
    { name: "balanced three lines", text: "aa bb cc dd ee ff", max: 50, lines: 3, want: ["aa bb", "cc dd", "ee ff"] },
    { name: "single word too wide", text: "abcdefghij", max: 60, want: ["abcde\u2026"] },
    { name: "second word too wide", text: "aa bbbbbbbbbbbb", max: 60, want: ["aa", "bbbbb\u2026"] },
    { name: "nothing fits but the ellipsis", text: "abc", max: 5, want: ["\u2026"] },
    { name: "one line limit cuts the end", text: "aa bb cc", max: 50, lines: 1, want: ["aa b\u2026"] },
    { name: "three lines of two words: greedy", text: "aaaa bbbb", max: 60, lines: 3, want: ["aaaa", "bbbb"] },
    { name: "line limit above 3 is 3", text: "aa bb cc dd ee ff gg hh", max: 50, lines: 9, want: ["aa bb", "cc dd", "ee f\u2026"] },
    { name: "line limit 0 is 1", text: "aa bb cc", max: 50, lines: 0, want: ["aa b\u2026"] },
  ];
  for (const c of cases) {
    it(c.name, () => {
      expect(geo().wrapText(c.text, c.max, 20, 500, c.lines)).toEqual(c.want);
    });
  }

  it("keeps every line within the width when words fit", () => {
    const g = createTextGeometry(fixedMeasurer(0.55));
    const lines = g.wrapText("Walking shoes and camera", 104, 13, 550, 2);
    expect(lines).toHaveLength(2);
    expect(lines[1]!.split(" ").length).toBeGreaterThan(1);
    for (const l of lines) expect(g.textWidth(l, 13, 550)).toBeLessThanOrEqual(104);
  });

  it("returns the same shared list for the same arguments", () => {
    const g = geo();
    const a = g.wrapText("aa bb cc dd", 60, 20, 500, 2);
    expect(g.wrapText("aa bb cc dd", 60, 20, 500, 2)).toBe(a);
    expect(Object.isFrozen(a)).toBe(true);
    expect(g.wrapText("aa bb cc dd", 60, 20, 600, 2)).not.toBe(a);
  });

  it("keeps the wraps of each font family apart, however the families come and go", () => {
    // Characters of the "Wide" family are twice as wide as those of any other.
    const measure = (font: string, text: string) => text.length * 10 * (font.endsWith(" Wide") ? 2 : 1);
    const wrap = (g: ReturnType<typeof createTextGeometry>, family: string) => g.wrapText("aaa bbb ccc", 75, 10, 500, 2, family);
    const fresh = (family: string) => wrap(createTextGeometry(measure), family);
    expect(fresh("Wide")).not.toEqual(fresh("Narrow"));
    const g = createTextGeometry(measure);
    for (const family of ["Narrow", "Wide", "Other", "Narrow", "Wide"]) expect(wrap(g, family), family).toEqual(fresh(family));
    g.clear();
    for (const family of ["Wide", "Narrow"]) expect(wrap(g, family), family).toEqual(fresh(family));
  });
});

describe("ellipsizeLine and packLines", () => {
  it("leaves a fitting line alone and drops blanks before the ellipsis", () => {
    const g = geo();
    expect(g.ellipsizeLine("abc", 30, 20, 500)).toBe("abc");
    // "ab cd" at 40 px: "ab c…" is 50, "ab…" (from "ab ") is 30.
    expect(g.ellipsizeLine("ab cd", 40, 20, 500)).toBe("ab\u2026");
  });

  it("packs greedily and cuts the last allowed line", () => {
    const g = geo();
    expect(g.packLines(["aa", "bb", "cc", "dd", "ee"], 20, 500, 50, 2)).toEqual(["aa bb", "cc d\u2026"]);
    expect(g.packLines(["aaaaaaaa", "bb"], 20, 500, 50, 3)).toEqual(["aaaa\u2026", "bb"]);
    expect(g.packLines([], 20, 500, 50, 2)).toEqual([]);
  });
});

describe("text width memo", () => {
  it("measures empty text as one blank and keys by font", () => {
    const calls: string[] = [];
    const g = createTextGeometry((font, text) => {
      calls.push(font + "|" + text);
      return text.length;
    });
    expect(g.textWidth("", 10, 500)).toBe(1);
    expect(g.textWidth(null, 10, 500)).toBe(1);
    expect(g.textWidth("ab", 10, 500)).toBe(2);
    expect(g.textWidth("ab", 10, 500)).toBe(2);
    expect(g.textWidth("ab", 10, 700)).toBe(2);
    expect(calls).toEqual([fontText(500, 10) + "| ", fontText(500, 10) + "|ab", fontText(700, 10) + "|ab"]);
  });

  it("stays bounded by clearing whole", () => {
    const g = geo();
    for (let i = 0; i < WIDTH_MEMO_LIMIT + 50; i++) g.textWidth("w" + i, 10, 500);
    expect(g.memoSizes().widths).toBeLessThanOrEqual(WIDTH_MEMO_LIMIT + 1);
    for (let i = 0; i < WRAP_MEMO_LIMIT + 50; i++) g.wrapText("t" + i, 500, 10, 500);
    expect(g.memoSizes().wraps).toBeLessThanOrEqual(WRAP_MEMO_LIMIT + 1);
  });
});

describe("fonts", () => {
  it("names the pinned family first off macOS only", () => {
    // The families are written out: a change to either stack moves every label width.
    const mac = '-apple-system, BlinkMacSystemFont, "SF Pro Text", "Inter", "Segoe UI", Arial, sans-serif';
    const pinned = '"Inter", -apple-system, BlinkMacSystemFont, "SF Pro Text", "Segoe UI", Arial, sans-serif';
    expect(fontStackFor("macos")).toBe(mac);
    expect(fontStackFor("linux")).toBe(pinned);
    expect(fontStackFor(undefined)).toBe(pinned);
    expect(fontText()).toBe(`500 14.5px ${pinned}`);
    expect(cleanText(" a \u00a0 b ")).toBe("a b");
  });
});
