import { describe, expect, it } from "vitest";
import { spatialScore, spatialTarget } from "../../page/src/editing/spatial";
import { sceneAt } from "./editing_fixtures";
import { seededRandom } from "./helpers/seeded-random";

describe("spatialScore", () => {
  it.each([
    [100, 1, 100],
    [90, 0.5, 96.75],
    [50, 0.36, 54.8],
  ])("distance %d at cos %d scores %d", (d, cos, score) => {
    expect(spatialScore(d, cos)).toBeCloseTo(score, 10);
  });
});

describe("spatialTarget", () => {
  // From "h" at the origin.
  it.each<[string, [string, number, number][], "up" | "down" | "left" | "right", string | null]>([
    ["straight ahead wins over farther", [["h", 0, 0], ["a", 100, 0], ["b", 200, 0]], "right", "a"],
    ["a nearer node at cos 0.5 beats one straight ahead at 100", [["h", 0, 0], ["a", 100, 0], ["b", 45, 77.94228634]], "right", "b"],
    ["a node within 1 unit is never chosen", [["h", 0, 0], ["a", 0.5, 0.5]], "right", null],
    ["more than about 69 degrees off is never chosen", [["h", 0, 0], ["a", 10, 30]], "right", null],
    ["just inside the cone is chosen", [["h", 0, 0], ["a", 37, 95]], "right", "a"],
    ["nothing behind", [["h", 0, 0], ["a", -50, 0]], "right", null],
    ["up looks at smaller y", [["h", 0, 0], ["a", 0, 40], ["b", 0, -40]], "up", "b"],
    ["down looks at larger y", [["h", 0, 0], ["a", 0, 40], ["b", 0, -40]], "down", "a"],
    ["left", [["h", 0, 0], ["a", -40, 0], ["b", 40, 0]], "left", "a"],
    ["an equal score keeps the earlier in scene order", [["h", 0, 0], ["a", 50, 10], ["b", 50, -10]], "right", "a"],
  ])("%s", (_name, points, dir, expected) => {
    expect(spatialTarget(sceneAt(points), "h", dir)).toBe(expected);
  });

  it("gives the candidate every score compared in scene order gives, on crowded random drawings", () => {
    const rand = seededRandom(12);
    const dirs = ["up", "down", "left", "right"] as const;
    const vec = { up: [0, -1], down: [0, 1], left: [-1, 0], right: [1, 0] } as const;
    for (let round = 0; round < 200; round++) {
      // Points on a coarse grid, so that equal distances and scores come up.
      const points: [string, number, number][] = Array.from({ length: 2 + Math.floor(rand() * 60) }, (_, i) => [
        i ? `n${i}` : "h",
        Math.round(rand() * 20 - 10) * 15 + (rand() < 0.2 ? rand() : 0),
        Math.round(rand() * 20 - 10) * 15,
      ]);
      // Centres as the fixture's boxes give them.
      const centre = (v: number) => v - 5 + 10 / 2;
      const [, hx, hy] = points[0]!.map((v) => (typeof v === "number" ? centre(v) : v)) as [string, number, number];
      for (const dir of dirs) {
        let best: string | null = null;
        let bestScore = Infinity;
        for (const [id, px, py] of points.slice(1)) {
          const [x, y] = [centre(px), centre(py)];
          const d = Math.hypot(x - hx, y - hy);
          const cos = d ? ((x - hx) * vec[dir][0] + (y - hy) * vec[dir][1]) / d : 0;
          if (d < 1 || cos < 0.36) continue;
          if (spatialScore(d, cos) < bestScore) [best, bestScore] = [id, spatialScore(d, cos)];
        }
        expect(spatialTarget(sceneAt(points), "h", dir), `round ${round} ${dir}`).toBe(best);
      }
    }
  });

  it("finds nothing when the current node has no item or there is no scene", () => {
    expect(spatialTarget(sceneAt([["a", 0, 0]]), "gone", "right")).toBeNull();
    expect(spatialTarget(null, "a", "right")).toBeNull();
  });
});
