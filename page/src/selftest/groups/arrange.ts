/** Checks: Arrange lays out tidily, clears pins in the shown drawing only, and undoes. */
import { tidyHints } from "../../layout/tidy";
import { pinnedCount } from "../../layout/placement";
import { hintOf, isPinned } from "../../model/hints";
import { childrenOf } from "../../model/tree";
import { layoutEnv } from "../../paint/layout-api";
import { finishTween } from "../../paint/tween";
import { selectNode } from "../../editing/selection";
import { editor } from "../../editing/install";
import { state } from "../../state";
import { hooks } from "../../ui/hooks";
import type { CheckList } from "../checks";
import { activeMap, canvas, clickElement, inspectorBody, mainBranch, pressKey, showView, undoStep } from "../drive";
import type { SelfTestTools } from "../tools";
import { keyLabel } from "../../ui/shortcuts";

function arrange(id: string | null): void {
  hooks.arrange(id);
  finishTween();
}

export function runArrangeChecks(c: CheckList, t: SelfTestTools): void {
  t.reseed();
  showView("classic", true);
  const map = () => activeMap();
  const food = mainBranch(map(), 2).id;
  const places = mainBranch(map(), 1).id;
  const child = childrenOf(places, map())[0]!.id;
  t.dragNode(food, 36, 48);
  t.dragNode(child, 30, -26);
  c.check("two pins before Arrange", pinnedCount(map(), "classic") === 2);

  const classicBefore = t.hintsKey(map(), "classic");
  const organicBefore = t.hintsKey(map(), "organic");
  arrange(null);
  c.check("Arrange map clears every pin in this view", pinnedCount(map(), "classic") === 0);
  const tidy = tidyHints(map(), "classic", map().rootId, layoutEnv());
  c.check(
    "Arrange map lays the map out tidily",
    tidy.size > 0 &&
      [...tidy].every(([id, h]) => {
        const got = hintOf(map().nodes[id], "classic");
        return !!got && Math.abs(got.x - h.x) <= 0.01 && Math.abs(got.y - h.y) <= 0.01 && got.side === h.side;
      }) &&
      t.overlapping(state.scene).length === 0,
  );
  c.check("Arrange leaves the other view alone", t.hintsKey(map(), "organic") === organicBefore);
  undoStep();
  c.check("Undo brings pins and places back", t.hintsKey(map(), "classic") === classicBefore && pinnedCount(map(), "classic") === 2);

  const foodKey = t.hintKey(hintOf(map().nodes[food], "classic"));
  const placesHint = { ...hintOf(map().nodes[places], "classic")! };
  arrange(places);
  c.check("Arrange branch clears pins inside the branch", !isPinned(map().nodes[child], "classic"));
  c.check("Arrange branch keeps pins outside it", isPinned(map().nodes[food], "classic") && t.hintKey(hintOf(map().nodes[food], "classic")) === foodKey);
  const placesNow = hintOf(map().nodes[places], "classic");
  c.check(
    "Arrange branch keeps the branch where it is",
    !!placesNow && Math.abs(placesNow.x - placesHint.x) <= 0.01 && Math.abs(placesNow.y - placesHint.y) <= 0.01 && placesNow.side === placesHint.side,
  );
  undoStep();
  c.check("Arrange branch undoes", t.hintsKey(map(), "classic") === classicBefore);

  pressKey(canvas(), "L", { meta: true, shift: true }, "KeyL");
  finishTween();
  c.check(`${keyLabel("CmdOrCtrl+Shift+L")} arranges the map`, pinnedCount(map(), "classic") === 0);
  undoStep();

  selectNode(editor, child);
  const button = inspectorBody()?.querySelector('[data-arrange="branch"]');
  c.check("inspector offers Arrange branch", !!button);
  if (button) clickElement(button);
  finishTween();
  c.check("inspector Arrange branch clears its pin", !!button && !isPinned(map().nodes[child], "classic"));
  if (button) undoStep();
  c.check("pins back after undo", pinnedCount(map(), "classic") === 2);
  t.reseed();
}
