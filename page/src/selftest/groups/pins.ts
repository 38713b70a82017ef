/** Checks: pins stay where the hand put them, and new nodes are placed softly around them. */
import { getView } from "../../camera/camera";
import { exitPoint } from "../../layout/scene";
import { hintOf, isPinned } from "../../model/hints";
import { noteNodeWrite } from "../../model/node-writes";
import { childrenOf } from "../../model/tree";
import type { MapRecord, ViewId } from "../../model/types";
import { VIEW_NAMES } from "../../model/vocabulary";
import { renderMap } from "../../paint/render";
import { selectNode } from "../../editing/selection";
import { editor } from "../../editing/install";
import { state } from "../../state";
import { hooks } from "../../ui/hooks";
import type { CheckList } from "../checks";
import { activeMap, addChildNode, anchorOf, boxOf, centreOf, close, mainBranch, near, renameNode, showView, undoStep } from "../drive";
import type { SelfTestTools } from "../tools";

function keysOf(t: SelfTestTools, map: MapRecord, view: ViewId): Map<string, string> {
  return t.positions(map, view);
}

function changed(before: Map<string, string>, after: Map<string, string>): string[] {
  return [...after].filter(([id, key]) => before.get(id) !== key).map(([id]) => id);
}

function classicPins(c: CheckList, t: SelfTestTools, map: MapRecord): string {
  const food = mainBranch(map, 2);
  const places = mainBranch(map, 1);
  const organicBefore = t.hintsKey(map, "organic");
  const hintBefore = { ...hintOf(food, "classic")! };
  const kids = childrenOf(food.id, map);
  const kidKeys = kids.map((k) => t.hintKey(hintOf(k, "classic")));
  const kidCentres = kids.map((k) => centreOf(k.id));
  const scale = getView().scale || 1;
  t.dragNode(food.id, 36, 48);
  const hint = hintOf(food, "classic");
  c.check("drag pins the node in this view", isPinned(food, "classic"));
  c.check("drag never touches the other view", t.hintsKey(map, "organic") === organicBefore && !isPinned(food, "organic"));
  c.check(
    "drag moves by the pointer delta",
    !!hint && Math.abs(hint.x - hintBefore.x - 36 / scale) <= 0.6 && Math.abs(hint.y - hintBefore.y - 48 / scale) <= 0.6,
  );
  c.check(
    "children travel with their branch",
    kids.length > 0 &&
      kids.every((k, i) => {
        const now = centreOf(k.id);
        const was = kidCentres[i]!;
        return (
          t.hintKey(hintOf(k, "classic")) === kidKeys[i] && Math.abs(now.x - was.x - 36 / scale) <= 0.6 && Math.abs(now.y - was.y - 48 / scale) <= 0.6
        );
      }),
  );
  c.check("drag leaves no overlaps", t.overlapping(state.scene).length === 0);

  const countBefore = Object.keys(map.nodes).length;
  const foodKey = t.hintKey(hintOf(food, "classic"));
  const siblings = childrenOf(places.id, map);
  const last = siblings[siblings.length - 1]!;
  const before = keysOf(t, map, "classic");
  const soft = addChildNode(places.id, "Soft place");
  const softItem = state.scene!.info.get(soft);
  const lastItem = state.scene!.info.get(last.id);
  const box = boxOf(soft);
  const lastBox = boxOf(last.id);
  const lastBottom = lastBox.y + lastBox.h;
  c.check(
    "new node lands next to its siblings",
    !!softItem &&
      !!lastItem &&
      softItem.side === lastItem.side &&
      box.y >= lastBottom - 0.5 &&
      box.y < lastBottom + 40 &&
      Math.abs(softItem.A.x - lastItem.A.x) <= 1,
  );
  c.check("pinned node is never pushed by placement", t.hintKey(hintOf(food, "classic")) === foodKey);
  const moved = changed(before, keysOf(t, map, "classic")).filter((id) => id !== soft);
  c.check("placement nudges only unpinned neighbours", moved.every((id) => !isPinned(map.nodes[id], "classic")));
  c.check("placement leaves no overlaps", t.overlapping(state.scene).length === 0);
  addChildNode(food.id, "Under a pin");
  c.check(
    "manual pin survives adding a child",
    isPinned(food, "classic") && t.hintKey(hintOf(food, "classic")) === foodKey && t.overlapping(state.scene).length === 0,
  );
  undoStep();
  undoStep();
  c.check("adds undo", Object.keys(map.nodes).length === countBefore && !map.nodes[soft]);
  return food.id;
}

function inspectorAndStatus(c: CheckList, foodId: string): void {
  selectNode(editor, foodId);
  hooks.renderInspector();
  c.check("Pinned shows in the inspector", (document.getElementById("inspBody")?.textContent ?? "").includes("Pinned"));
  const status = document.getElementById("statusRight")?.textContent ?? "";
  c.check("status counts pins in this view", status.includes("1 pinned") && status.includes("Classic"));
}

function pinChecks(c: CheckList, t: SelfTestTools, map: MapRecord, view: ViewId): void {
  const name = (n: string) => `${VIEW_NAMES[view]}: ${n}`;
  showView(view, true);
  const places = mainBranch(map, 1);
  const food = mainBranch(map, 2);
  const child = childrenOf(places.id, map)[0]!;
  const placesText = places.text;
  const countBefore = Object.keys(map.nodes).length;

  t.dragNode(child.id, 6, 4);
  const anchor = anchorOf(child.id);
  const hint = hintOf(child, view);
  if (hint) delete hint.rel;
  noteNodeWrite(child.id);
  renderMap();
  c.check(name("a pin saved before rel keeps its place"), !!hintOf(child, view)?.rel && near(anchorOf(child.id), anchor));

  const placesItem = () => state.scene!.info.get(places.id)!;
  const side = placesItem().side === -1 ? -1 : 1;
  const exitBefore = exitPoint(placesItem(), side, view);
  const placesAnchor = anchorOf(places.id);
  renameNode(places.id, "Places to see");
  const exitAfter = exitPoint(placesItem(), side, view);
  c.check(
    name("pinned node stays put when its parent is renamed but does not move"),
    Math.hypot(exitAfter.x - exitBefore.x, exitAfter.y - exitBefore.y) > 5 && near(anchorOf(places.id), placesAnchor) && near(anchorOf(child.id), anchor),
  );

  addChildNode(places.id, "Next to a pin");
  c.check(name("pinned node stays put when a sibling is placed"), near(anchorOf(places.id), placesAnchor) && near(anchorOf(child.id), anchor));

  const scale = getView().scale || 1;
  const from = centreOf(food.id);
  const to = centreOf(child.id);
  t.dragNode(food.id, (to.x - from.x) * scale, (to.y - from.y) * scale);
  const placesNow = anchorOf(places.id);
  const childNow = anchorOf(child.id);
  const shift = { x: placesNow.x - placesAnchor.x, y: placesNow.y - placesAnchor.y };
  c.check(name("dropping a branch on a pinned node pushes its parent"), Math.hypot(shift.x, shift.y) > 1);
  c.check(
    name("pinned node moves exactly by its parent's shift"),
    close(childNow.x - anchor.x, shift.x) && close(childNow.y - anchor.y, shift.y),
  );

  for (let i = 0; i < 4; i++) undoStep();
  // Undo restores node records from its snapshot: read them afresh.
  const now = activeMap();
  c.check(
    name("pin checks undo cleanly"),
    Object.keys(now.nodes).length === countBefore && !isPinned(now.nodes[child.id], view) && now.nodes[places.id]?.text === placesText,
  );
}

export function runPinChecks(c: CheckList, t: SelfTestTools): void {
  t.reseed();
  const map = activeMap();
  showView("classic", true);
  const foodId = classicPins(c, t, map);
  inspectorAndStatus(c, foodId);
  t.reseed();
  for (const view of ["classic", "organic"] as const) pinChecks(c, t, activeMap(), view);
  t.reseed();
}
