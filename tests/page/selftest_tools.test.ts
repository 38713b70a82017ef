import { describe, expect, it } from "vitest";
import { ensurePlaced } from "../../page/src/layout/placement";
import { buildScene } from "../../page/src/layout/scene";
import type { Scene } from "../../page/src/layout/scene-types";
import { branchesOnText, hintKey, hintsKey, hintsKeyFrom, inside, isBlack, overlapping, sameCentres, sameColor } from "../../page/src/selftest/pure";
import { kyotoMap, testEnv } from "./map-fixture";

describe("hintKey", () => {
  it.each([
    [null, "none"],
    [undefined, "none"],
    [{ x: 1.23456, y: -2, side: 1 }, "1.235,-2,1,0,0"],
    [{ x: 0, y: 0, side: -1, pinned: true, bend: 7.0004 }, "0,0,-1,1,7"],
    [{ x: Number.NaN, y: Number.POSITIVE_INFINITY, side: 1 }, "-,-,1,0,0"],
    // Any side but -1 reads as 1, as the hints themselves do.
    [{ x: 2, y: 3, side: 0 as never }, "2,3,1,0,0"],
  ])("%j is %s", (hint, key) => {
    expect(hintKey(hint as Parameters<typeof hintKey>[0])).toBe(key);
  });

  it("joins a drawing's hints by sorted id and can drop one node from either form", () => {
    const map = kyotoMap();
    map.nodes = { b: { ...map.nodes.r!, id: "b", viewHints: { organic: { x: 1, y: 2, side: 1 } } }, a: { ...map.nodes.r!, id: "a", viewHints: {} } };
    expect(hintsKey(map, "organic")).toBe("a:none|b:1,2,1,0,0");
    expect(hintsKey(map, "organic", "a")).toBe("b:1,2,1,0,0");
    expect(hintsKeyFrom("a:none|b:1,2,1,0,0", "b")).toBe("a:none");
    // A skipped id that is a prefix of another id leaves the other alone.
    expect(hintsKeyFrom("a:none|ab:none", "a")).toBe("ab:none");
  });
});

describe("colour tests", () => {
  it.each([
    ["#000000", true],
    ["#171717", true],
    ["#181818", false],
    ["#1C1C1E", false],
    ["rgb(17, 17, 17)", true],
    ["rgba(0, 0, 0, 0.5)", true],
    ["rgba(0, 0, 0, 0.49)", false],
    ["rgb(0 0 0 / 0.2)", false],
    ["rgba(10%, 10%, 10%, 50%)", false],
    ["rgba(5%, 5%, 5%, 50%)", true],
    ["transparent", false],
    ["black", false],
    ["#000", false],
  ])("isBlack(%s) is %s", (colour, black) => {
    expect(isBlack(colour)).toBe(black);
  });

  it.each([
    ["#3366FF", "rgb(51, 102, 255)", true],
    ["#3366ff", "rgba(51, 102, 255, 0.2)", true],
    ["#3366FF", "#3366FE", false],
    ["#3366FF", "blue", false],
    [undefined, undefined, false],
  ])("sameColor(%s, %s) is %s", (a, b, same) => {
    expect(sameColor(a, b)).toBe(same);
  });
});

describe("box tests", () => {
  const outer = { x: 0, y: 0, w: 100, h: 40 };
  it.each([
    [{ x: 6, y: 3, w: 88, h: 34 }, 6, true],
    [{ x: 5.9, y: 3, w: 88, h: 34 }, 6, false],
    [{ x: 6, y: 2.9, w: 88, h: 34 }, 6, false],
    [{ x: 6, y: 3, w: 88.1, h: 34 }, 6, false],
    // DOM rectangles name their size width and height.
    [{ x: 10, y: 10, width: 20, height: 20 }, 0, true],
  ])("inside(%j, pad %d) is %s", (inner, pad, ok) => {
    expect(inside(inner, outer, pad)).toBe(ok);
  });

  it("finds pairs overlapping by more than .5 in both axes only", () => {
    const item = (id: string, x: number, y: number) => [id, { id, box: { x, y, w: 10, h: 10 } }] as const;
    const scene = {
      order: ["a", "b", "c", "d"],
      info: new Map([item("a", 0, 0), item("b", 9.4, 9.4), item("c", 9.6, -9.6), item("d", 30, 30)]) as unknown as Scene["info"],
    };
    expect(overlapping(scene)).toEqual([["a", "b"]]);
    expect(overlapping(null)).toEqual([]);
  });

  it("compares centre maps id by id within .01", () => {
    const a = new Map([["x", { x: 1, y: 1 }]]);
    expect(sameCentres(a, new Map([["x", { x: 1.009, y: 0.991 }]]))).toBe(true);
    expect(sameCentres(a, new Map([["x", { x: 1.02, y: 1 }]]))).toBe(false);
    expect(sameCentres(a, new Map([["y", { x: 1, y: 1 }]]))).toBe(false);
    expect(sameCentres(a, new Map([["x", { x: 1, y: 1 }], ["y", { x: 1, y: 1 }]]))).toBe(false);
  });
});

describe("branchesOnText", () => {
  const env = testEnv();
  function placedScene() {
    const map = kyotoMap("organic");
    ensurePlaced(map, "organic", { env });
    return { map, scene: () => buildScene(map, "organic", { env }) };
  }

  it("finds nothing on the tidy demo map, nor in a Classic scene", () => {
    const { map, scene } = placedScene();
    expect(branchesOnText(scene())).toEqual([]);
    ensurePlaced(map, "classic", { env });
    expect(branchesOnText(buildScene(map, "classic", { env }))).toEqual([]);
  });

  it("names the branch and the word it runs across", () => {
    const { map, scene } = placedScene();
    // Move "Layers" so its branch ends right on the label of "Walking shoes".
    const s = scene();
    const layers = Object.values(map.nodes).find((n) => n.text === "Layers")!;
    const shoes = Object.values(map.nodes).find((n) => n.text === "Walking shoes")!;
    const hint = layers.viewHints.organic!;
    const target = s.info.get(shoes.id)!;
    const from = s.info.get(layers.id)!;
    hint.x += target.label!.x - 20 - from.A.x;
    hint.y += target.label!.y - from.A.y;
    const pairs = branchesOnText(scene());
    expect(pairs).toContainEqual([layers.id, shoes.id]);
    // Its own word is never reported against its own branch.
    expect(pairs.some(([b, w]) => b === w)).toBe(false);
  });
});
