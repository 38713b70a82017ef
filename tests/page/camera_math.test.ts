import { describe, expect, it } from "vitest";
import {
  cameraIsFinite,
  cameraTransform,
  easeInOut,
  easeToward,
  fitBox,
  keepPointVisible,
  panTarget,
  unionBoxes,
  zoomAbout,
} from "../../page/src/camera/math";
import { f2, fixed } from "../../page/src/paint/f2";

describe("f2", () => {
  const cases: Array<[number, string]> = [
    [12.3456, "12.35"],
    [7, "7"],
    [-0.001, "0"],
    [-0.004, "0"],
    [0, "0"],
    [-0, "0"],
    [12.5, "12.5"],
    [-3, "-3"],
    [1 / 3, "0.33"],
    // Halves round upward, also below zero.
    [0.125, "0.13"],
    [-0.125, "-0.12"],
    [-2.375, "-2.37"],
    [-0.005, "0"],
    [123456.789, "123456.79"],
    [0.05, "0.05"],
    [-0.05, "-0.05"],
    [2.1, "2.1"],
    [-40.07, "-40.07"],
    [21474836.47, "21474836.47"],
    [1e12 + 0.5, "1000000000000.5"],
    [Number.NaN, "NaN"],
    // Whole parts on either side of those kept once written, and one kept below zero too.
    [16383.99, "16383.99"],
    [16384.01, "16384.01"],
    [-16383.5, "-16383.5"],
    [16383.5, "16383.5"],
    [0.99, "0.99"],
  ];
  for (const [value, text] of cases) it(`${value} → ${text}`, () => expect(f2(value)).toBe(text));

  it("writes a number the same way every time it comes, its whole part kept or not", () => {
    for (const v of [3.07, -3.07, 12000.5, -12000.5, 20000.25, -20000.25, 1.1, -1.1]) {
      const first = f2(v);
      expect([f2(v), f2(v)]).toEqual([first, first]);
    }
    expect([f2(3.07), f2(-3.07), f2(20000.25), f2(-20000.25)]).toEqual(["3.07", "-3.07", "20000.25", "-20000.25"]);
  });

  it("writes what formatting the rounded number gives, over a wide spread of values", () => {
    const reference = (v: number) => {
      const r = Math.round(v * 100) / 100;
      return String(r === 0 ? 0 : r);
    };
    let seed = 7;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const wrong: number[] = [];
    for (let i = 0; i < 20000; i++) {
      const v = (next() - 0.5) * 10 ** Math.floor(next() * 9 - 3);
      if (f2(v) !== reference(v)) wrong.push(v);
    }
    expect(wrong).toEqual([]);
  });

  it("writes the scale with four decimals and never -0", () => {
    expect(fixed(1.23456, 4)).toBe("1.2346");
    expect(fixed(-0.00001, 4)).toBe("0");
    expect(cameraTransform({ x: -0.001, y: 10.555, scale: 0.420001 })).toBe("translate(0 10.56) scale(0.42)");
  });
});

describe("fitting", () => {
  const size = { w: 1000, h: 800 };
  it("centres a box and scales it into the margins", () => {
    // (1000 - 108) / 892 = 1, (800 - 96) / 352 = 2 → 1
    const cam = fitBox({ x: 100, y: 50, w: 892, h: 352 }, size);
    expect(cam.scale).toBeCloseTo(1, 10);
    expect(cam.x).toBeCloseTo(500 - (100 + 446), 10);
    expect(cam.y).toBeCloseTo(400 - (50 + 176), 10);
  });
  const limits: Array<[string, { w: number; h: number }, number]> = [
    ["a small map is shown at 106 % at most", { w: 10, h: 10 }, 1.06],
    ["a huge map at 42 % at least", { w: 100000, h: 100000 }, 0.42],
    ["a zero box counts as 1 px", { w: 0, h: 0 }, 1.06],
  ];
  for (const [name, box, scale] of limits) {
    it(name, () => expect(fitBox({ x: 0, y: 0, ...box }, size).scale).toBeCloseTo(scale, 10));
  }
  it("a NaN box gives a camera the caller can reject", () => {
    const cam = fitBox({ x: 0, y: 0, w: Number.NaN, h: 10 }, size);
    expect(Number.isFinite(cam.scale)).toBe(false);
    expect(cameraIsFinite(cam)).toBe(false);
  });
  it("unions boxes and has none for an empty list", () => {
    expect(unionBoxes([])).toBeNull();
    expect(
      unionBoxes([
        { x: 0, y: 0, w: 10, h: 10 },
        { x: -5, y: 20, w: 5, h: 5 },
      ]),
    ).toEqual({ x: -5, y: 0, w: 15, h: 25 });
  });
});

describe("zoom", () => {
  const cases: Array<[string, number, number, number]> = [
    ["larger from 190 % stops at 200 %", 1.9, 1.12, 2],
    ["smaller from 27 % stops at 25 %", 0.27, 1 / 1.12, 0.25],
    ["reset from 173 % goes to 100 %", 1.73, 1 / 1.73, 1],
    ["one step up from 100 %", 1, 1.12, 1.12],
  ];
  for (const [name, from, factor, to] of cases) {
    it(name, () => expect(zoomAbout({ x: 0, y: 0, scale: from }, 0, 0, factor).scale).toBeCloseTo(to, 10));
  }
  it("keeps the world point under the pointer", () => {
    const base = { x: 37, y: -12, scale: 0.8 };
    const p = { x: 400, y: 300 };
    const next = zoomAbout(base, p.x, p.y, 1.12);
    const before = { x: (p.x - base.x) / base.scale, y: (p.y - base.y) / base.scale };
    const after = { x: (p.x - next.x) / next.scale, y: (p.y - next.y) / next.scale };
    expect(after.x).toBeCloseTo(before.x, 9);
    expect(after.y).toBeCloseTo(before.y, 9);
  });
  it("compounds repeated steps on the base it is given", () => {
    let cam = { x: 0, y: 0, scale: 1 };
    for (let i = 0; i < 3; i++) cam = zoomAbout(cam, 100, 100, 1.12);
    expect(cam.scale).toBeCloseTo(1.12 ** 3, 10);
  });
});

describe("eased approach", () => {
  it("covers 0.28 of the distance per frame and snaps when close", () => {
    const target = { x: 100, y: 0, scale: 2 };
    const first = easeToward({ x: 0, y: 0, scale: 1 }, target);
    expect(first.done).toBe(false);
    expect(first.cam.x).toBeCloseTo(28, 10);
    expect(first.cam.y).toBe(0);
    expect(first.cam.scale).toBeCloseTo(1.28, 10);
    let cam = first.cam;
    let frames = 1;
    for (let done = false; !done && frames < 200; frames++) ({ cam, done } = easeToward(cam, target));
    expect(cam).toEqual(target);
    expect(frames).toBeLessThan(60);
  });
  const near: Array<[string, { x: number; y: number; scale: number }, boolean]> = [
    ["within every threshold", { x: 99.7, y: 0.3, scale: 1.9995 }, true],
    ["x just outside", { x: 99.5, y: 0, scale: 2 }, false],
    ["scale just outside", { x: 100, y: 0, scale: 1.999 }, false],
  ];
  for (const [name, cam, done] of near) it(name, () => expect(easeToward(cam, { x: 100, y: 0, scale: 2 }).done).toBe(done));
});

describe("keep visible and pan", () => {
  const size = { w: 1000, h: 600 };
  const cam = { x: 0, y: 0, scale: 1 };
  const cases: Array<[string, number, number, boolean]> = [
    ["well inside stays", 500, 300, false],
    ["exactly 70 px from the left stays", 70, 300, false],
    ["69 px from the left moves", 69, 300, true],
    ["below the bottom margin moves", 500, 560, true],
    ["off the canvas moves", -400, 900, true],
  ];
  for (const [name, x, y, moves] of cases) {
    it(`keepVisible: ${name}`, () => {
      const next = keepPointVisible(cam, x, y, size);
      if (!moves) expect(next).toEqual(cam);
      else expect(next).toEqual({ x: 500 - x, y: 300 - y, scale: 1 });
    });
  }
  it("pans only within 80 px of an edge", () => {
    expect(panTarget(cam, 80, 300, size)).toBeNull();
    expect(panTarget(cam, 79, 300, size)).toEqual({ x: 421, y: 0, scale: 1 });
    expect(panTarget({ x: 10, y: 10, scale: 2 }, 480, 10, size)).toEqual({ x: 500 - 960, y: 300 - 20, scale: 2 });
  });
});

describe("easeInOut", () => {
  const cases: Array<[number, number]> = [
    [0, 0],
    [0.25, 0.0625],
    [0.5, 0.5],
    [0.75, 0.9375],
    [1, 1],
  ];
  for (const [t, k] of cases) it(`${t} → ${k}`, () => expect(easeInOut(t)).toBeCloseTo(k, 12));
});
