import { describe, expect, it } from "vitest";
import { COLORS, isShape, isView, paletteColor, SHAPE_IDS, SHAPE_NAMES, VIEW_KEYS, VIEW_NAMES, VIEWS } from "../../page/src/model/vocabulary";

describe("vocabulary", () => {
  it("holds the palette in order and wraps indexes", () => {
    expect(COLORS.map((c) => c.name).join(" ")).toBe(
      "Indigo Teal Coral Amber Plum Ocean Mint Rose Citron Slate Copper Violet Sky Olive Wine Graphite",
    );
    expect(COLORS.every((c) => /^#[0-9A-F]{6}$/.test(c.hex))).toBe(true);
    expect([paletteColor(0), paletteColor(4), paletteColor(16), paletteColor(-1)]).toEqual(["#4C5BD4", "#9B59B6", "#4C5BD4", "#4C5BD4"]);
  });

  it("names the drawings and shapes", () => {
    expect(VIEWS.map((v) => `${VIEW_KEYS[v]} ${VIEW_NAMES[v]}`)).toEqual(["1 Classic", "2 Organic"]);
    expect(SHAPE_IDS.map((s) => SHAPE_NAMES[s])).toEqual(["Frame", "Oval", "Rectangle", "Underline", "None"]);
    expect([isView("organic"), isView("outline"), isShape("rect"), isShape("blob")]).toEqual([true, false, true, false]);
  });
});
