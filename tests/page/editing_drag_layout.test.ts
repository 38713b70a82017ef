import { describe, expect, it } from "vitest";
import { dragItem, moveDragItem, type DragLayout } from "../../page/src/editing/drag";
import type { SceneLike } from "../../page/src/editing/geometry";
import { ORG } from "../../page/src/layout/constants";
import { ensurePlaced } from "../../page/src/layout/placement";
import { buildScene, exitPoint } from "../../page/src/layout/scene";
import { hintOf } from "../../page/src/model/hints";
import type { ViewId } from "../../page/src/model/types";
import { kyotoMap, testEnv } from "./map-fixture";

const env = testEnv();
const layout: DragLayout = {
  buildScene: (map, view) => buildScene(map, view, { env }) as unknown as SceneLike,
  exitPoint: (it, side, view) => exitPoint(it as never, side, view),
  organicPadL: ORG.padL,
  organicGap: ORG.gap,
};

/** The Kyoto demo placed in both drawings. */
function placed() {
  const map = kyotoMap();
  ensurePlaced(map, "organic", { env });
  ensurePlaced(map, "classic", { env });
  return map;
}

const anchor = (map: ReturnType<typeof kyotoMap>, view: ViewId, id: string) => (layout.buildScene(map, view).info as Map<string, { A: { x: number; y: number } }>).get(id)!.A;

describe("dragging with the real scene builder", () => {
  // n1 "Before we go" is a main branch, n3 "Renew passport" lies under it, n2 a leaf.
  it.each<[ViewId, string]>([
    ["organic", "n1"],
    ["organic", "n3"],
    ["classic", "n1"],
    ["classic", "n2"],
  ])("in %s, %s moves its anchor exactly by the drag and does not jump at the press", (view, id) => {
    const map = placed();
    const otherView: ViewId = view === "organic" ? "classic" : "organic";
    const other = JSON.stringify(hintOf(map.nodes[id], otherView));
    const start = anchor(map, view, id);
    const item = dragItem(layout.buildScene(map, view), id, layout)!;
    moveDragItem(map, view, item, 0, 0, layout.buildScene(map, view), layout);
    const still = anchor(map, view, id);
    expect(still.x).toBeCloseTo(start.x, 6);
    expect(still.y).toBeCloseTo(start.y, 6);
    moveDragItem(map, view, item, 7, -11, layout.buildScene(map, view), layout);
    const moved = anchor(map, view, id);
    expect(moved.x).toBeCloseTo(start.x + 7, 6);
    expect(moved.y).toBeCloseTo(start.y - 11, 6);
    expect(hintOf(map.nodes[id], view)?.pinned).toBe(true);
    expect(JSON.stringify(hintOf(map.nodes[id], otherView))).toBe(other);
  });

  it("a pinned node follows its parent exactly when the parent is dragged later", () => {
    const map = placed();
    const child = dragItem(layout.buildScene(map, "organic"), "n3", layout)!;
    moveDragItem(map, "organic", child, 20, 5, layout.buildScene(map, "organic"), layout);
    const before = anchor(map, "organic", "n3");
    const parent = dragItem(layout.buildScene(map, "organic"), "n1", layout)!;
    moveDragItem(map, "organic", parent, 0, 30, layout.buildScene(map, "organic"), layout);
    const after = anchor(map, "organic", "n3");
    expect(after.x).toBeCloseTo(before.x, 6);
    expect(after.y).toBeCloseTo(before.y + 30, 6);
  });
});
