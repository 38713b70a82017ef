import { describe, expect, it } from "vitest";
import { buildScene } from "../../page/src/layout/scene";
import { ensurePlaced } from "../../page/src/layout/placement";
import { ORG } from "../../page/src/layout/constants";
import { centreHolds, centreRim, centreStart, fitOrganicCentre, hashString } from "../../page/src/layout/organic-centre";
import { forkOffsets, organicFrame, organicFramePoints, organicOutline, organicSamples } from "../../page/src/layout/organic-path";
import { upNormal } from "../../page/src/layout/organic";
import { cubicAt } from "../../page/src/layout/smooth-path";
import type { NodeMetrics, Scene, SceneItem } from "../../page/src/layout/scene-types";
import { buildMap, kyotoMap, testEnv } from "./map-fixture";

function placedScene(map = kyotoMap("organic"), crisp = false): Scene {
  const env = testEnv(crisp);
  ensurePlaced(map, "organic", { env });
  return buildScene(map, "organic", { env });
}

function arcs(path: string): string[] {
  return path.match(/A [^A-Z]*/g) ?? [];
}

describe("Organic centre", () => {
  const shapes = [null, "none", "underline", "frame", "oval", "rect"] as const;
  for (const shape of shapes) {
    for (const crisp of [false, true]) {
      it(`main branches start inside the ${shape ?? "default"} centre and clear of the title (${crisp ? "crisp" : "soft"})`, () => {
        const map = kyotoMap("organic");
        map.nodes.r!.shape = shape;
        const s = placedScene(map, crisp);
        const root = s.info.get("r")!;
        const a = root.m.tw / 2;
        const b = root.m.th / 2;
        for (const id of s.order) {
          const it = s.info.get(id)!;
          if (it.parent !== root) continue;
          expect(it.r0).toBe(10);
          const x = it.S0!.x - root.C.x;
          const y = it.S0!.y - root.C.y;
          expect(centreHolds(root.m, x, y, it.r0!)).toBe(true);
          const toText = Math.hypot(Math.max(Math.abs(x) - a, 0), Math.max(Math.abs(y) - b, 0));
          expect(toText).toBeGreaterThanOrEqual(it.r0!);
        }
      });
    }
  }

  // The sizes and the main branches' starts as the search that tests every growth, direction and
  // rim point in order from the first gives them: the search must find the very same numbers.
  it.each([
    ["blob", 96, 24, "r", { w: 166, h: 99.6, r: 22 }, [67.55515046118373, 40.01484943415214, 39.44577976997586, 60.990564643081015, 66.81575235587796, 41.517343001877755, 38.22140842010059, 60.95861744390195]],
    ["blob", 181.5, 48, "root-2", { w: 257.76, h: 154.65599999999998, r: 22 }, [111.4264564151234, 73.25687242259383, 66.82270273008993, 98.11276928299077, 115.3063880955897, 71.45128800918395, 66.03774937361214, 101.45134140939355]],
    ["blob", 30, 24, "x", { w: 96.08000000000001, h: 89.36, r: 22 }, [37.13971202704131, 35.56998931757332, 32.176304276206324, 36.80650976021076, 37.638353370548145, 34.43266416471738, 33.50412856483102, 36.07566313294137]],
    ["blob", 420, 72, "n0", { w: 502.88000000000005, h: 301.728, r: 22 }, [227.83414038432062, 155.80255135812814, 144.05066336830282, 209.91146281744267, 223.94044277781643, 154.64700030998108, 148.4917293150387, 203.35343078194398]],
    ["blob", 7, 24, "tiny", { w: 68.32, h: 87.36, r: 22 }, [24.13002028560571, 30.16747695359512, 30.89426915147585, 24.225333613527866, 23.020774350196966, 31.14037574900089, 30.444543904152482, 23.880202987922587]],
    ["none", 120, 24, "r", { w: 182, h: 86, r: 22 }, [78.40299974666054, 35.03580516375044, 32.44790921321017, 62.847788645980046, 78.40299974666054, 35.03580516375044, 32.44790921321017, 62.84778864598003]],
    ["underline", 200.25, 48, "n0", { w: 268.25, h: 116, r: 22 }, [118.50742792163294, 51.98986785530677, 48.148645700226425, 93.62998889102775, 118.50742792163294, 51.989867855306784, 48.148645700226425, 93.62998889102772]],
    ["frame", 150, 24, "r", { w: 224, h: 80, r: 22 }, [94.72907219828703, 31.65667905062567, 29.309036856985454, 60.01362804955926, 94.72907219828694, 31.65667905062567, 29.309036856985447, 60.013628049559244]],
    ["oval", 90, 48, "q", { w: 190, h: 124, r: 22 }, [77.00499051849062, 53.82497289683726, 51.42660985796273, 70.26327729871903, 77.00499051849062, 53.82497289683726, 51.42660985796273, 70.26327729871903]],
    ["rect", 260, 24, "r", { w: 334, h: 80, r: 6 }, [94.74814831424683, 31.65667905062567, 29.309036856985454, 60.01362804955926, 94.74814831424692, 31.65667905062567, 29.309036856985447, 60.013628049559244]],
  ] as const)("sizes a %s centre round a %s × %s title (%s) and starts its main branches as a search in order does", (shape, tw, th, id, size, starts) => {
    const underlay = shape === "none" || shape === "underline";
    const m = {
      shape, tw, th, seed: hashString(id), textA: tw / 2 + 2, textB: th / 2 + 2, clearR: ORG.widths[0]!.r0 + ORG.centre.clear,
      underlay, n: underlay ? 4 : 2.3, wobble: shape === "blob" ? ORG.centre.wobble : 0,
    } as unknown as NodeMetrics;
    fitOrganicCentre(m);
    expect({ w: m.w, h: m.h, r: m.r }).toEqual(size);
    const got = starts.map((_, k) => {
      const a = (k / 8) * Math.PI * 2 + 0.3;
      return centreStart(m, { x: Math.cos(a), y: Math.sin(a) });
    });
    expect(got).toEqual(starts);
  });

  it("keeps the last step's size when no growth fits", () => {
    // A huge square title: the circle probed toward its corner never fits under the rim.
    const m = { shape: "oval", tw: 20000, th: 20000, seed: 1, clearR: 13, n: 2.3, wobble: 0 } as NodeMetrics;
    fitOrganicCentre(m);
    expect(m.w).toBe(20000 + 64 + 318);
    expect(m.h).toBe(20000 + 40 + 318);
  });

  it("hashes with 32-bit FNV-1a", () => {
    expect(hashString("")).toBe(2166136261);
    expect(hashString("a")).toBe(0xe40c292c);
  });

  it("measures rims of rounded rectangles on flat edges and corners", () => {
    const m = { shape: "rect", w: 100, h: 40, r: 6 } as NodeMetrics;
    expect(centreRim(m, 1, 0)).toBeCloseTo(50, 9);
    expect(centreRim(m, 0, -1)).toBeCloseTo(20, 9);
    // The diagonal meets the flat top edge; a ray toward (48, 18) meets the corner circle
    // centred at (44, 14) with radius 6.
    const d = Math.SQRT1_2;
    expect(centreRim(m, d, d) * d).toBeCloseTo(20, 9);
    const l = Math.hypot(48, 18);
    const t = centreRim(m, 48 / l, 18 / l);
    expect(Math.hypot((t * 48) / l - 44, (t * 18) / l - 14)).toBeCloseTo(6, 6);
  });
});

describe("Organic branches", () => {
  it("forks children flush with their parent's tip", () => {
    const s = placedScene();
    const offsets = forkOffsets(s);
    const byParent = new Map<string, string[]>();
    for (const id of s.order) {
      const it = s.info.get(id)!;
      if (!it.parent || !it.parent.parent || it.parent.m.boxed) continue;
      byParent.set(it.parent.id, [...(byParent.get(it.parent.id) ?? []), id]);
    }
    let several = 0;
    let single = 0;
    for (const [pid, kids] of byParent) {
      const p = s.info.get(pid)!;
      if (kids.length === 1) {
        single++;
        expect(s.info.get(kids[0]!)!.r0).toBe(p.rEnd);
        expect(offsets.has(kids[0]!)).toBe(false);
        continue;
      }
      several++;
      let outermost = 0;
      for (const k of kids) {
        const it = s.info.get(k)!;
        const off = Math.abs(offsets.get(k) ?? 0);
        expect(off + it.r0!).toBeLessThanOrEqual(p.rEnd! + 1e-9);
        expect(it.r0!).toBeGreaterThanOrEqual(0.55 * p.rEnd! - 1e-9);
        outermost = Math.max(outermost, off + it.r0!);
      }
      expect(outermost).toBeCloseTo(p.rEnd!, 9);
    }
    expect(several).toBeGreaterThan(0);
    expect(single).toBeGreaterThan(0);
  });

  it("caps a parent word's branch at the start only and a leaf's at both ends", () => {
    const s = placedScene();
    const offsets = forkOffsets(s);
    const main = s.info.get("n1")!; // "Before we go", with children
    const leaf = s.info.get("n2")!; // "Book flights"
    const mainPath = organicOutline(main, organicFrame(main, offsets.get(main.id) ?? 0));
    const leafPath = organicOutline(leaf, organicFrame(leaf, offsets.get(leaf.id) ?? 0));
    expect(arcs(mainPath)).toHaveLength(2);
    expect(arcs(mainPath)[0]!.startsWith("A 10 10 ")).toBe(true);
    expect(arcs(leafPath)).toHaveLength(4);
    expect(arcs(leafPath)[0]!.startsWith("A 0.7 0.7 ")).toBe(true);
    for (const id of s.order.slice(1)) {
      const it = s.info.get(id)!;
      const path = organicOutline(it, organicFrame(it, offsets.get(id) ?? 0));
      expect(path).not.toMatch(/NaN|Infinity/);
      expect((path.match(/ L /g) ?? []).length).toBeLessThanOrEqual(1);
      expect((path.match(/ C /g) ?? []).length).toBeGreaterThan(8);
    }
  });

  it("never swings a flat, unbent word branch beyond its ends", () => {
    const s = placedScene();
    let checked = 0;
    for (const id of s.order.slice(1)) {
      const it = s.info.get(id)!;
      if (it.m.boxed || it.bend || Math.abs(it.A.y - it.S0!.y) > 30) continue;
      const f = organicFrame(it, 0);
      const lo = Math.min(f.S.y, f.Q.y) - 0.5;
      const hi = Math.max(f.S.y, f.Q.y) + 0.5;
      for (let i = 0; i <= 50; i++) {
        const y = cubicAt(f.S, f.c1, f.c2, f.Q, i / 50).p.y;
        expect(y).toBeGreaterThanOrEqual(lo);
        expect(y).toBeLessThanOrEqual(hi);
      }
      checked++;
    }
    expect(checked).toBeGreaterThan(3);
  });

  it("draws an underline node as a word and frame shapes as boxes", () => {
    const map = buildMap("Hub", [{ text: "u", shape: "underline" }, { text: "f", shape: "frame" }]);
    const s = placedScene(map);
    expect(s.info.get("n1")!.m.boxed).toBe(false);
    expect(s.info.get("n2")!.m.boxed).toBe(true);
  });

  it("keeps path data finite when a child's anchor sits on its parent's exit point", () => {
    const map = buildMap("Hub", [{ text: "Parent", kids: ["Child", "Other"] }]);
    const env = testEnv();
    ensurePlaced(map, "organic", { env });
    // The child's anchor on the parent's tip, the main branch's anchor on the root centre.
    map.nodes.n2!.viewHints.organic = { x: 0, y: 0, side: 1 };
    map.nodes.n1!.viewHints.organic = { x: 0, y: 0, side: 1, pinned: true, rel: { x: 0, y: 0 } };
    const s = buildScene(map, "organic", { env });
    const offsets = forkOffsets(s);
    for (const id of ["n1", "n2", "n3"]) {
      const it = s.info.get(id)!;
      const frame = organicFrame(it, offsets.get(id) ?? 0);
      const path = organicOutline(it, frame);
      expect(path, id).not.toMatch(/NaN|Infinity/);
      for (const smp of organicSamples(it, frame)) expect(Number.isFinite(smp.r + smp.p.x + smp.p.y + smp.d.x)).toBe(true);
      expect(Number.isFinite(it.box.x + it.box.y + it.box.w + it.box.h), id).toBe(true);
      // The word still steps outward along its side.
      expect(it.e!.x).toBeGreaterThan(0);
    }
  });

  it("gives a branch's bounding points exactly as its frame has them, without making the frame", () => {
    // A placed map with forks; a small one with bends, a child's anchor on its parent's tip
    // (no direction) and a word's child whose start points away from its anchor.
    const map = buildMap("Hub", [{ text: "Parent", kids: ["Child", "Other"] }, "Back"]);
    const env = testEnv();
    ensurePlaced(map, "organic", { env });
    map.nodes.n2!.viewHints.organic = { x: 0, y: 0, side: 1, bend: 7 };
    map.nodes.n3!.viewHints.organic = { x: -120, y: 10, side: 1, bend: -3 };
    const cases: Array<[SceneItem, number]> = [];
    for (const s of [placedScene(), buildScene(map, "organic", { env })]) {
      const offsets = forkOffsets(s);
      for (const it of s.info.values()) if (it.parent) cases.push([it, offsets.get(it.id) ?? 0], [it, 3.25]);
    }
    // An item without a start or a word direction of its own takes the frame's defaults.
    cases.push([{ ...cases[0]![0], S0: undefined, e: undefined, bend: 0.5 }, 0]);
    let leads = 0;
    let turned = 0;
    for (const [it, fork] of cases) {
      const f = organicFrame(it, fork);
      const want = [f.S, f.c1, f.c2, f.Q].map((p) => [p.x, p.y]);
      if (f.lead) {
        want.push([f.S.x - f.leadDir.x * f.lead, f.S.y - f.leadDir.y * f.lead]);
        leads++;
      }
      const chord = Math.hypot(f.Q.x - f.S.x, f.Q.y - f.S.y);
      if (it.S0 && chord > 0 && (it.S0.dir.x * (f.Q.x - f.S.x) + it.S0.dir.y * (f.Q.y - f.S.y)) / chord < 0.15) turned++;
      const got: number[][] = [];
      organicFramePoints(it, fork, (x, y) => got.push([x, y]));
      expect(got.length, it.id).toBe(want.length);
      got.forEach((p, i) => expect(Object.is(p[0], want[i]![0]) && Object.is(p[1], want[i]![1]), `${it.id} point ${i}: ${p} for ${want[i]}`).toBe(true));
    }
    expect(leads).toBeGreaterThan(0);
    expect(turned).toBeGreaterThan(0);
  });

  it("points up normals up the screen", () => {
    expect(upNormal({ x: 1, y: 0 })).toEqual({ x: 0, y: -1 });
    expect(upNormal({ x: -1, y: 0 })).toEqual({ x: 0, y: -1 });
    expect(upNormal({ x: 0, y: 1 })).toEqual({ x: 1, y: 0 });
  });
});
