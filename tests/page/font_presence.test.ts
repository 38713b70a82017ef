import { describe, expect, it } from "vitest";
import { PRESENCE_PROBE, stackFamilies, withoutMissingLeaders } from "../../page/src/layout/font-presence";
import { createTextGeometry } from "../../page/src/layout/text";
import type { TextMeasurer } from "../../page/src/layout/text";

/**
 * A font engine in miniature: each installed family has its own advance per character; a font
 * text's width is that of its first installed family (generics included), as a browser draws it.
 */
function engine(installed: Record<string, (ch: string) => number>): { measure: TextMeasurer; fonts: string[] } {
  const fonts: string[] = [];
  const measure: TextMeasurer = (font, text) => {
    fonts.push(font);
    const stack = font.replace(/^\d+ [\d.]+px /, "");
    for (const f of stackFamilies(stack)) {
      const advance = installed[f.replace(/^["']|["']$/g, "")];
      if (advance) return [...text].reduce((w, ch) => w + advance(ch), 0);
    }
    throw new Error(`no family of ${stack} is installed`);
  };
  return { measure, fonts };
}

const proportional = (ch: string) => ("il1 ".includes(ch) ? 3 : "mMW@".includes(ch) ? 11 : 7);
const fixed = () => 8;

describe("stackFamilies", () => {
  const cases: Array<[string, string[]]> = [
    ['ui-rounded, "SF Pro Rounded", "Inter", sans-serif', ["ui-rounded", '"SF Pro Rounded"', '"Inter"', "sans-serif"]],
    ['"Odd, Name", \'Single, Quoted\' ,serif', ['"Odd, Name"', "'Single, Quoted'", "serif"]],
    ["  Inter  ", ["Inter"]],
    ["Inter,, serif,", ["Inter", "serif"]],
    ["", []],
  ];
  for (const [stack, want] of cases) it(JSON.stringify(stack), () => expect(stackFamilies(stack)).toEqual(want));
});

describe("withoutMissingLeaders", () => {
  const installed = { Inter: proportional, monospace: fixed, serif: (ch: string) => proportional(ch) + 1, sans: proportional };
  const cases: Array<{ name: string; stack: string; fonts?: Record<string, (ch: string) => number>; want: string }> = [
    { name: "both leading families missing", stack: 'ui-rounded, "SF Pro Rounded", "Inter", serif', want: '"Inter", serif' },
    { name: "the first family exists", stack: '"Inter", ui-rounded, serif', want: '"Inter", ui-rounded, serif' },
    { name: "a missing family behind an existing one stays", stack: 'serif, ui-rounded, "Inter"', want: 'serif, ui-rounded, "Inter"' },
    { name: "one missing, then one that exists", stack: '"Gone", serif, "Inter"', want: 'serif, "Inter"' },
    // A face with exactly the widths of the fonts behind it still draws other glyphs: it stays.
    { name: "a family with the widths of the rest", stack: '"Clone", "Inter"', fonts: { Clone: proportional }, want: '"Clone", "Inter"' },
    { name: "a family with the widths of a fixed-width face", stack: '"Mono Clone", "Inter"', fonts: { "Mono Clone": fixed }, want: '"Mono Clone", "Inter"' },
    { name: "no family exists but the last", stack: '"Gone", "Also gone", monospace', want: "monospace" },
    { name: "a single family", stack: '"Inter"', want: '"Inter"' },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const { measure } = engine({ ...installed, ...c.fonts });
      expect(withoutMissingLeaders(c.stack, measure)).toBe(c.want);
    });
  }

  it("stops at the kept family without measuring it, and keeps it even where it is missing", () => {
    const { measure, fonts } = engine(installed);
    expect(withoutMissingLeaders('"Inter", "Gone", serif', measure, '"Inter"')).toBe('"Inter", "Gone", serif');
    expect(fonts).toEqual([]);
    expect(withoutMissingLeaders('"Gone", "Pinned", serif', measure, '"Pinned"')).toBe('"Pinned", serif');
  });

  it("tells an existing first family without measuring the rest of the stack", () => {
    const { measure, fonts } = engine(installed);
    withoutMissingLeaders('"Inter", "Gone", serif', measure);
    expect(fonts.every((f) => !f.includes("serif"))).toBe(true);
    expect(fonts.length).toBe(2);
  });

  it("measures at the weight and size it is given, and finds the same families at any", () => {
    const { measure, fonts } = engine(installed);
    expect(withoutMissingLeaders('ui-rounded, "SF Pro Rounded", "Inter", serif', measure, undefined, "650 18px ")).toBe('"Inter", serif');
    expect(fonts.length).toBeGreaterThan(0);
    expect(fonts.filter((f) => !f.startsWith("650 18px "))).toEqual([]);
    for (const probe of [undefined, "400 13px ", "700 21px ", "520 13.5px "]) {
      for (const c of cases) expect(withoutMissingLeaders(c.stack, engine({ ...installed, ...c.fonts }).measure, undefined, probe)).toBe(c.want);
    }
  });

  it("probes with characters of different widths", () => {
    expect(new Set([...PRESENCE_PROBE].map(proportional)).size).toBeGreaterThan(2);
  });
});

describe("text geometry in the drawn families", () => {
  it("measures a stack in the families it is drawn in, asking for them with the first font measured in it", () => {
    const fonts: string[] = [];
    const asked: Array<[string, number, number]> = [];
    const geo = createTextGeometry(
      (font, text) => (fonts.push(font), text.length),
      (stack, weight, size) => (asked.push([stack, weight, size]), stack === "ui-rounded, Inter" ? "Inter" : stack),
    );
    geo.textWidth("abc", 18, 650, "ui-rounded, Inter");
    geo.textWidth("abc", 13, 400, "ui-rounded, Inter");
    geo.textWidth("abc", 13, 400, "serif");
    expect(fonts).toEqual(["650 18px Inter", "400 13px Inter", "400 13px serif"]);
    expect(asked).toEqual([
      ["ui-rounded, Inter", 650, 18],
      ["ui-rounded, Inter", 400, 13],
      ["serif", 400, 13],
    ]);
  });
});
