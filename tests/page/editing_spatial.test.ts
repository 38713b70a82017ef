import { describe, expect, it } from "vitest";
import { spatialScore, spatialTarget } from "../../page/src/editing/spatial";
import { sceneAt } from "./editing_fixtures";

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

  it("finds nothing when the current node has no item or there is no scene", () => {
    expect(spatialTarget(sceneAt([["a", 0, 0]]), "gone", "right")).toBeNull();
    expect(spatialTarget(null, "a", "right")).toBeNull();
  });
});
