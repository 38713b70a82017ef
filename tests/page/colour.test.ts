import { describe, expect, it } from "vitest";
import { mixHex, organicPaperColor, plateFill, plateLine, saturateHex, themeColours } from "../../page/src/theme/colour";

describe("mixHex", () => {
  const cases: Array<[string, string, number, string]> = [
    ["#000000", "#FFFFFF", 0.5, "#808080"],
    ["#000000", "#ffffff", 0, "#000000"],
    ["#4C5BD4", "#FFFFFF", 1, "#ffffff"],
    ["#abc", "#ffffff", 0.5, "#abc"],
    ["#4C5BD4", "#fff", 0.5, "#4C5BD4"],
    ["rgb(1,2,3)", "#ffffff", 0.5, "rgb(1,2,3)"],
    ["#4C5BD4CC", "#ffffff", 0.5, "#4C5BD4CC"],
  ];
  for (const [a, b, t, want] of cases) {
    it(`${a} to ${b} at ${t}`, () => expect(mixHex(a, b, t)).toBe(want));
  }
});

describe("saturateHex", () => {
  const cases: Array<[string, number, string]> = [
    ["#808080", 0.28, "#808080"],
    // (76, 91, 212), mean 126.33: channels pushed 28 % further from it.
    ["#4C5BD4", 0.28, "#3e51ec"],
    ["#ff0000", 1, "#ff0000"],
    ["#800000", 1, "#d50000"],
    ["teal", 0.28, "teal"],
  ];
  for (const [hex, amount, want] of cases) {
    it(`${hex} by ${amount}`, () => expect(saturateHex(hex, amount)).toBe(want));
  }
});

describe("plates and paper", () => {
  it("mixes the saturated colour toward the surface", () => {
    const light = themeColours(false, true, "#fafaf8");
    const dark = themeColours(true, true, "#1c1c1e");
    expect(plateLine("#4C5BD4")).toBe("#3e51ec");
    expect(plateFill("#4C5BD4", light)).toBe(mixHex("#3e51ec", "#FFFFFF", 0.68));
    expect(plateFill("#4C5BD4", dark)).toBe(mixHex("#3e51ec", "#2C2C2E", 0.48));
    expect(organicPaperColor("#4C5BD4", light)).toBe(plateFill("#4C5BD4", light));
    expect(organicPaperColor("#4C5BD4", { ...light, crisp: false })).toBe(mixHex("#fafaf8", "#1A1A1C", 0.045));
    expect(organicPaperColor("#4C5BD4", { ...dark, crisp: false })).toBe(mixHex("#1c1c1e", "#F5F5F7", 0.085));
  });

  it("picks the ink and surface by theme and contrast", () => {
    expect(themeColours(false, true, "x")).toMatchObject({ ink: "#1A1A1C", surface: "#FFFFFF", dark: false, crisp: true });
    expect(themeColours(false, false, "x").ink).toBe("#1D1D1F");
    expect(themeColours(true, false, "x")).toMatchObject({ ink: "#F5F5F7", surface: "#2C2C2E", bg: "x" });
  });
});
