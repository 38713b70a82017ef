/** Checks: Organic branches bend under the pointer (Organic only); shapes are shared by both drawings. */
import { hintOf } from "../../model/hints";
import { childrenOf } from "../../model/tree";
import { finishTween } from "../../paint/tween";
import { selectNode } from "../../editing/selection";
import { editor } from "../../editing/install";
import { state } from "../../state";
import type { CheckList } from "../checks";
import { activeMap, clickElement, inspectorBody, mainBranch, showView, undoStep } from "../drive";
import { nodeGroup, type SelfTestTools } from "../tools";

function bendHit(id: string): SVGGeometryElement | null {
  return (state.world?.querySelector(`.branch[data-child="${CSS.escape(id)}"] .o-hit`) as SVGGeometryElement | null) ?? null;
}

function branchPath(id: string): string {
  return state.world?.querySelector(`.branch[data-child="${CSS.escape(id)}"] .o-branch`)?.getAttribute("d") ?? "";
}

function bendOf(id: string): number {
  return hintOf(activeMap().nodes[id], "organic")?.bend ?? 0;
}

/** Sends a pointer event to the bend handle drawn now (every move repaints it). */
function toHandle(t: SelfTestTools, id: string, type: string, x: number, y: number): void {
  (bendHit(id) ?? document.getElementById("stage"))?.dispatchEvent(t.pointer(type, x, y));
}

function bends(c: CheckList, t: SelfTestTools): void {
  showView("organic", true);
  const food = mainBranch(activeMap(), 2).id;
  const classicBefore = t.hintsKey(activeMap(), "classic");
  const pathBefore = branchPath(food);
  const hit = bendHit(food);
  if (!hit) throw new Error("the food branch has no bend handle");
  const mid = hit.getPointAtLength(hit.getTotalLength() / 2);
  const at = t.worldToScreen({ x: mid.x, y: mid.y });
  toHandle(t, food, "pointerdown", at.x, at.y);
  toHandle(t, food, "pointermove", at.x, at.y + 14);
  toHandle(t, food, "pointermove", at.x, at.y + 30);
  toHandle(t, food, "pointerup", at.x, at.y + 30);
  finishTween();
  c.check("dragging an Organic branch bends it", Math.abs(bendOf(food)) > 5 && branchPath(food) !== pathBefore);
  c.check("bend is stored for Organic only", t.hintsKey(activeMap(), "classic") === classicBefore);

  const again = bendHit(food);
  const p = again ? again.getPointAtLength(again.getTotalLength() / 2) : mid;
  const tap = t.worldToScreen({ x: p.x, y: p.y });
  for (let i = 0; i < 2; i++) {
    toHandle(t, food, "pointerdown", tap.x, tap.y);
    toHandle(t, food, "pointerup", tap.x, tap.y);
  }
  finishTween();
  c.check("double tap straightens the branch", bendOf(food) === 0);
  undoStep();
  c.check("straightening undoes", Math.abs(bendOf(food)) > 5);
  undoStep();
  c.check("bend undoes", bendOf(food) === 0);
}

function chooseShape(id: string, shape: string): boolean {
  selectNode(editor, id);
  const option = inspectorBody()?.querySelector(`[data-shape="${shape}"]`);
  if (!option) return false;
  clickElement(option);
  finishTween();
  return true;
}

function shapes(c: CheckList, t: SelfTestTools): void {
  showView("organic", true);
  const target = childrenOf(mainBranch(activeMap(), 1).id, activeMap())[1]!.id;
  selectNode(editor, target);
  c.check("inspector offers the shapes", (inspectorBody()?.querySelectorAll("[data-shape]").length ?? 0) === 6);
  const framed = chooseShape(target, "frame");
  c.check(
    "a chosen shape shows in Organic",
    framed && activeMap().nodes[target]?.shape === "frame" && !!nodeGroup(target)?.querySelector("rect.c-shape") && t.overlapping(state.scene).length === 0,
  );
  showView("classic", true);
  const oval = chooseShape(target, "oval");
  c.check("a chosen shape shows in Classic", oval && !!nodeGroup(target)?.querySelector("ellipse.c-shape"));
  if (oval) undoStep();
  if (framed) undoStep();
  c.check(
    "shape undoes to the view default",
    (activeMap().nodes[target]?.shape ?? null) === null && !!nodeGroup(target)?.querySelector("rect.c-shape"),
  );
}

export function runBendAndShapeChecks(c: CheckList, t: SelfTestTools): void {
  t.reseed();
  bends(c, t);
  shapes(c, t);
  t.reseed();
}
