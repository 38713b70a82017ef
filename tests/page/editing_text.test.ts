import { describe, expect, it } from "vitest";
import { cutText } from "../../page/src/editing/text";

describe("cutText", () => {
  const emoji = "\u{1F600}";
  it.each([
    ["trims both ends", "  word  ", "word"],
    ["white space only becomes empty", " \t\n ", ""],
    ["a 70-character paste keeps the first 60", "a".repeat(70), "a".repeat(60)],
    ["exactly 60 stays", "b".repeat(60), "b".repeat(60)],
    ["counts code points, so 60 emoji survive whole", emoji.repeat(61), emoji.repeat(60)],
    ["never splits a surrogate pair at the cut", "a".repeat(59) + emoji + "zz", "a".repeat(59) + emoji],
    ["trims white space the cut leaves at the end", "a".repeat(59) + " tail", "a".repeat(59)],
  ])("%s", (_name, input, expected) => {
    const out = cutText(input);
    expect(out).toBe(expected);
    // No lone surrogate may remain.
    expect(out).not.toMatch(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/);
  });
});
