import { describe, expect, it } from "vitest";
import {
  contrastRatio,
  drawnColour,
  legibleOn,
  mixHex,
  organicPaperColor,
  plateFill,
  plateLine,
  saturateHex,
  themeColours,
} from "../../page/src/theme/colour";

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

/** Hue in degrees and HSL saturation of a six-digit hex colour. */
function hueSat(hex: string): [number, number] {
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255) as [number, number, number];
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const d = max - min;
  if (d === 0) return [0, 0];
  const l = (max + min) / 2;
  const h = max === r ? ((g - b) / d + 6) % 6 : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
  return [h * 60, d / (1 - Math.abs(2 * l - 1))];
}

describe("legibleOn: colours near the canvas are shifted to 3:1, keeping their hue", () => {
  const LIGHT = "#fafaf8";
  const DARK = "#1c1c1e";
  // [colour, canvas, darker or lighter than before]
  const shifted: Array<[string, string, "darker" | "lighter"]> = [
    ["#ffffff", LIGHT, "darker"],
    ["#fff", LIGHT, "darker"],
    ["#FFFF00", LIGHT, "darker"],
    ["#ffe4e1", LIGHT, "darker"],
    ["#f0f8ff", LIGHT, "darker"],
    ["#000000", DARK, "lighter"],
    ["#333333", DARK, "lighter"],
    ["#333", DARK, "lighter"],
    ["#1A237E", DARK, "lighter"],
    ["#3b0a0a", DARK, "lighter"],
  ];
  for (const [colour, canvas, way] of shifted) {
    it(`${colour} on ${canvas} becomes ${way}`, () => {
      const out = legibleOn(colour, canvas);
      expect(out).toMatch(/^#[0-9a-f]{6}$/);
      const ratio = contrastRatio(out, canvas);
      expect(ratio).toBeGreaterThanOrEqual(3);
      // Just as far as needed: one step less in lightness would not reach it.
      expect(ratio).toBeLessThan(3.1);
      const full = colour.length === 4 ? "#" + [1, 2, 3].map((i) => colour[i]!.repeat(2)).join("") : colour;
      const [h0, s0] = hueSat(full);
      const [h1, s1] = hueSat(out);
      if (s0 > 0) {
        expect(Math.abs(h1 - h0)).toBeLessThan(4);
        expect(Math.abs(s1 - s0)).toBeLessThan(0.06);
      } else expect(s1).toBe(0);
      const lighter = contrastRatio(out, "#000000") > contrastRatio(full, "#000000");
      expect(lighter ? "lighter" : "darker").toBe(way);
    });
  }

  const kept: Array<[string, string]> = [
    ["#4C5BD4", LIGHT],
    ["#4C5BD4", DARK],
    ["#ffffff", DARK],
    ["#000000", LIGHT],
    ["#333333", LIGHT],
    // Forms the page cannot measure without a document pass through.
    ["white", LIGHT],
    ["rgb(250,250,250)", LIGHT],
    ["#ffffffcc", LIGHT],
  ];
  for (const [colour, canvas] of kept) {
    it(`${colour} on ${canvas} stays as it is`, () => expect(legibleOn(colour, canvas)).toBe(colour));
  }

  it("leaves a colour alone when the canvas colour is unknown", () => expect(legibleOn("#ffffff", "")).toBe("#ffffff"));

  it("drawnColour reads the canvas from the theme and gives a shifted colour back unchanged", () => {
    const light = themeColours(false, false, LIGHT);
    const once = drawnColour("#ffffff", light);
    expect(once).toBe(legibleOn("#ffffff", LIGHT));
    expect(drawnColour(once, light)).toBe(once);
    expect(drawnColour("#ffffff", themeColours(true, false, DARK))).toBe("#ffffff");
  });
});
