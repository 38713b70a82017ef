import { describe, expect, it } from "vitest";
import {
  colouredLayer,
  contrastRatio,
  filterGlows,
  forcedSelector,
  layerGlows,
  over,
  plainDropShadow,
  rgba,
  shadowLayers,
} from "../../page/src/selftest/looks-tools";
import { IMPORT_FIXTURES } from "../../page/src/selftest/import-fixtures";
import { readZip } from "../../src/import/zip";

describe("colours as the browser writes them", () => {
  it.each([
    ["#1c1c1e", { r: 28, g: 28, b: 30, a: 1 }],
    ["#fff", { r: 255, g: 255, b: 255, a: 1 }],
    ["#00000080", { r: 0, g: 0, b: 0, a: 128 / 255 }],
    ["rgb(17, 17, 17)", { r: 17, g: 17, b: 17, a: 1 }],
    ["rgba(0, 0, 0, 0.06)", { r: 0, g: 0, b: 0, a: 0.06 }],
    ["rgb(44 44 46 / 96%)", { r: 44, g: 44, b: 46, a: 0.96 }],
    ["transparent", { r: 0, g: 0, b: 0, a: 0 }],
  ])("%s", (text, want) => {
    expect(rgba(text)).toEqual(want);
  });

  it.each(["", "none", "var(--x)", "hsl(0 0% 0%)", "rgb(1, 2)", "#12345"])("%s is not read", (text) => {
    expect(rgba(text)).toBeNull();
  });

  it("composes a translucent layer over an opaque one", () => {
    expect(over({ r: 0, g: 0, b: 0, a: 0.5 }, { r: 200, g: 100, b: 0, a: 1 })).toEqual({ r: 100, g: 50, b: 0, a: 1 });
    expect(over({ r: 9, g: 9, b: 9, a: 0 }, { r: 1, g: 2, b: 3, a: 1 })).toEqual({ r: 1, g: 2, b: 3, a: 1 });
  });

  it("gives the WCAG ratios at the ends and at the 4.5 line", () => {
    const white = { r: 255, g: 255, b: 255, a: 1 };
    const black = { r: 0, g: 0, b: 0, a: 1 };
    expect(contrastRatio(white, black)).toBeCloseTo(21, 5);
    expect(contrastRatio(black, white)).toBeCloseTo(21, 5);
    expect(contrastRatio(white, white)).toBe(1);
    // #767676 on white is the usual smallest grey that reaches 4.5:1.
    expect(contrastRatio({ r: 0x76, g: 0x76, b: 0x76, a: 1 }, white)).toBeGreaterThanOrEqual(4.5);
    expect(contrastRatio({ r: 0x77, g: 0x77, b: 0x77, a: 1 }, white)).toBeLessThan(4.5);
  });
});

describe("box-shadow layers and glow", () => {
  it("reads computed layers with their colour first or last", () => {
    expect(shadowLayers("rgba(0, 0, 0, 0.12) 0px 4px 12px 0px, rgba(0, 0, 0, 0.08) 0px 0px 0px 1px")).toEqual([
      { inset: false, x: 0, y: 4, blur: 12, spread: 0, colour: { r: 0, g: 0, b: 0, a: 0.12 } },
      { inset: false, x: 0, y: 0, blur: 0, spread: 1, colour: { r: 0, g: 0, b: 0, a: 0.08 } },
    ]);
    expect(shadowLayers("inset 0 0 0 .5px #123456")[0]).toMatchObject({ inset: true, spread: 0.5, colour: { r: 0x12, g: 0x34, b: 0x56 } });
    expect(shadowLayers("none")).toEqual([]);
  });

  const layer = (text: string) => shadowLayers(text)[0]!;
  it.each([
    ["rgba(0, 0, 0, 0.08) 0px 0px 0px 0.5px", false],
    ["rgba(0, 0, 0, 0.06) 0px 1px 2px 0px", false],
    ["rgba(0, 0, 0, 0.12) 0px 4px 12px 0px", true],
    ["rgba(0, 0, 0, 0.1) 0px 0px 0px 2px", true],
    ["rgba(29, 78, 216, 0.5) 0px 0px 0px 1px", true],
    ["rgba(29, 78, 216, 0.5) 0px 0px 0px 0px", false],
    ["rgba(29, 78, 216, 0) 0px 0px 8px 0px", true],
    ["rgba(120, 120, 130, 0.4) 0px 1px 0px 0px", false],
  ])("%s glows: %s", (text, glows) => {
    expect(layerGlows(layer(text))).toBe(glows);
  });

  it("tells tinted layers from grey ones", () => {
    expect(colouredLayer(layer("rgba(29, 78, 216, 0.5) 0px 0px 0px 1px"))).toBe(true);
    expect(colouredLayer(layer("rgba(124, 124, 130, 1) 0px 0px 0px 1px"))).toBe(false);
  });

  it.each([
    ["none", false, false],
    ["drop-shadow(rgba(0, 0, 0, 0.1) 0px 2px 8px)", true, true],
    ["blur(2px)", true, false],
    ["drop-shadow(rgba(0, 0, 0, 0.1) 0px 2px 8px) blur(1px)", true, false],
    ["saturate(1.4)", false, false],
  ])("filter %s: glows %s, plain drop shadow %s", (text, glows, plain) => {
    expect(filterGlows(text)).toBe(glows);
    expect(plainDropShadow(text)).toBe(plain);
  });
});

describe("forcing interaction states on every element", () => {
  it.each([
    [".node:hover .c-shape", ".node .c-shape"],
    ["button:focus-visible, input:focus-visible", "button, input"],
    [".cap button:hover:not(:disabled)", ".cap button:not(:disabled)"],
    [":focus-visible", "*"],
    ["#win .tab:focus-within .close", "#win .tab .close"],
    ["a > :active + b", "a > * + b"],
  ])("%s → %s", (selector, forced) => {
    expect(forcedSelector(selector)).toBe(forced);
  });

  it("leaves selectors without those states alone", () => {
    expect(forcedSelector(".node.selected .c-shape")).toBeNull();
    expect(forcedSelector(".map-row[aria-expanded=\"true\"] .chev")).toBeNull();
  });
});

describe("import fixtures", () => {
  it("has one fixture per format with a text that must survive", () => {
    expect(IMPORT_FIXTURES.map((f) => f.name)).toEqual(["opml", "markdown", "freemind", "imx", "xmind", "mindnode", "itmz"]);
    for (const f of IMPORT_FIXTURES) expect((f.text ?? "") + (f.base64 ?? "")).not.toBe("");
  });

  it.each([
    ["xmind", "content.json", '"Left"'],
    ["mindnode", "contents.xml", "<string>One</string>"],
    ["itmz", "mapdata.xml", 'version="4.0"'],
  ])("%s is a deflated zip holding only %s", (name, entry, text) => {
    const f = IMPORT_FIXTURES.find((x) => x.name === name)!;
    const table = readZip(new Uint8Array(Buffer.from(f.base64!, "base64")));
    expect([...table.keys()]).toEqual([entry]);
    expect(new TextDecoder().decode(table.get(entry)!)).toContain(text);
  });
});
