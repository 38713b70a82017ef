import { describe, expect, it } from "vitest";
import {
  colorName,
  cutTitle,
  defaultShapeGlyph,
  mapNameFor,
  shapeCaption,
  swatchCaption,
  titleCounter,
} from "../../page/src/inspector/texts";

describe("inspector texts", () => {
  it.each([
    ["#4C5BD4", "Indigo"],
    ["#4c5bd4", "Indigo"],
    ["#e2685a", "Coral"],
    ["#123456", "Custom"],
    ["teal", "Custom"],
    ["", "Custom"],
  ])("colorName(%j) is %j", (hex, name) => {
    expect(colorName(hex)).toBe(name);
  });

  it.each([
    ["root without a colour", null, true, 5, "Cover accent"],
    ["node without a colour", null, false, 5, "Inherited from parent"],
    ["three descendants", "#128C86", false, 3, "Teal · tints 3 ideas"],
    ["one descendant", "#128c86", false, 1, "Teal · tints 1 idea"],
    ["a leaf", "#128C86", false, 0, "Teal"],
    ["a custom colour", "#010203", true, 2, "Custom · tints 2 ideas"],
  ])("swatch caption of %s", (_name, color, isRoot, descendants, caption) => {
    expect(swatchCaption(color, isRoot, descendants)).toBe(caption);
  });

  it.each([
    [52, "8 left", true],
    [50, "10 left", true],
    [49, "", false],
    [0, "", false],
    [60, "0 left", true],
  ])("the title counter at %i characters", (length, text, warn) => {
    expect(titleCounter(length)).toEqual({ text, warn });
  });

  it("cuts a title to 60 code points without trimming it or splitting a pair", () => {
    expect(cutTitle("  spaced  ")).toBe("  spaced  ");
    expect(cutTitle("")).toBe("");
    expect(cutTitle("a".repeat(61))).toBe("a".repeat(60));
    const emoji = "😀".repeat(40);
    expect(emoji.length).toBe(80);
    expect(cutTitle(emoji)).toBe(emoji);
    expect(cutTitle("😀".repeat(61))).toBe("😀".repeat(60));
  });

  it("names a map after its root text, Untitled map when empty", () => {
    expect([mapNameFor(""), mapNameFor(" "), mapNameFor("Trip")]).toEqual(["Untitled map", " ", "Trip"]);
  });

  it("describes the shape and pictures the drawing's default", () => {
    expect(shapeCaption("underline", false)).toBe("Underline in both views");
    expect(shapeCaption(null, true)).toBe("Default: pill in Classic, soft shape in Organic");
    expect(shapeCaption("blob", false)).toBe("Default: frame in Classic, word on the branch in Organic");
    expect([defaultShapeGlyph(true, "organic"), defaultShapeGlyph(true, "classic"), defaultShapeGlyph(false, "organic"), defaultShapeGlyph(false, "classic")]).toEqual([
      "blob",
      "frame",
      "none",
      "frame",
    ]);
  });
});
