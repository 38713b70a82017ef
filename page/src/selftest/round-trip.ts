/**
 * The self-test's round trip through a real reload: the first half drags
 * nodes in both drawings, unplaces one leaf, saves and reloads the page; the
 * second half, during the next boot, checks what came back from storage.
 */
import { hintOf, isPinned } from "../model/hints";
import { childrenOf } from "../model/tree";
import { hooks } from "../ui/hooks";
import { state } from "../state";
import { CheckList, errorMessage, type Check } from "./checks";
import { activeMap, boxOf, centreOf, near, nodeByText, removeSelfTestStore, showView } from "./drive";
import { selfTestPhase, setSelfTestPhase, type ReloadPhase } from "./phase";
import type { SelfTestTools } from "./tools";
import { noteNodeWrite } from "../model/node-writes";

/** The first half's checks when the reload could not be started. */
export let pendingRoundTripChecks: Check[] = [];

/** What the first half needs from the page besides the tools. */
export interface RoundTripEnv {
  tools: SelfTestTools;
  /** Starts the real navigation. */
  reload(): void;
}

/** The first half; true when it started the reload (the page is navigating away). */
export function roundTripBeforeReload(env: RoundTripEnv): boolean {
  const c = new CheckList();
  const t = env.tools;
  try {
    removeSelfTestStore();
    t.reseed();
    const map = activeMap();
    showView("classic", true);
    const classicBefore = t.hintsKey(map, "classic");
    showView("organic", true);

    const word = nodeByText(map, "Arashiyama");
    t.dragNode(word.id, 44, 52);
    c.check("round trip: Organic drag pins in Organic", isPinned(word, "organic") && !isPinned(word, "classic"));
    const wordCentre = centreOf(word.id);
    const organicAfterDrag = t.hintsKey(map, "organic");

    showView("classic");
    c.check("round trip: Classic is untouched by the Organic drag", t.hintsKey(map, "classic") === classicBefore);

    const food = nodeByText(map, "Food");
    t.dragNode(food.id, -32, 40);
    c.check("round trip: Classic drag leaves Organic untouched", t.hintsKey(map, "organic") === organicAfterDrag);
    const foodCentre = centreOf(food.id);
    const classicAfterDrag = t.hintsKey(map, "classic");

    showView("organic");
    c.check("round trip: switching back keeps the Organic drag", t.hintsKey(map, "organic") === organicAfterDrag && near(centreOf(word.id), wordCentre));

    const leaf = nodeByText(map, "Kissa coffee");
    const leafWas = hintOf(leaf, "organic");
    delete leaf.viewHints.organic;
    noteNodeWrite(leaf.id);
    hooks.saveNow();

    const record: ReloadPhase = {
      phase: "reload",
      at: Date.now(),
      checks: c.items,
      mapId: map.id,
      word: word.id,
      food: food.id,
      leaf: leaf.id,
      leafWas: leafWas ? { ...leafWas } : null,
      organic: organicAfterDrag,
      classic: classicAfterDrag,
      wordCentre,
      foodCentre,
    };
    const written = setSelfTestPhase(record);
    const back = written ? selfTestPhase() : null;
    if (back && back.phase === "reload") {
      env.reload();
      return true;
    }
    c.check("round trip: session storage is available for the reload", false);
  } catch (error) {
    c.check("round trip exception: " + errorMessage(error), false);
  }
  pendingRoundTripChecks = c.items;
  return false;
}

/** The second half, run on the page the reload opened, with the store the normal boot loaded. */
export function roundTripAfterReload(rec: ReloadPhase, tools: SelfTestTools): Check[] {
  const c = new CheckList(rec.checks);
  const t = tools;
  try {
    const map = state.store.maps[rec.mapId];
    c.check("reload: the map reopens in the view it was saved in", !!map && state.store.activeMapId === rec.mapId && map.view === "organic");
    if (!map) throw new Error("the saved map did not come back");
    showView("organic", true);

    const leaf = map.nodes[rec.leaf];
    const placed = !!leaf && !!hintOf(leaf, "organic");
    c.check("reload: only the unplaced node got a new place", placed && t.hintsKey(map, "organic", rec.leaf) === t.hintsKeyFrom(rec.organic, rec.leaf));

    const siblings = leaf && leaf.parent ? childrenOf(leaf.parent, map) : [];
    const prev = siblings[siblings.findIndex((n) => n.id === rec.leaf) - 1];
    let nextTo = false;
    if (leaf && prev && placed) {
      const h = hintOf(leaf, "organic")!;
      const ph = hintOf(prev, "organic");
      const box = boxOf(leaf.id);
      const pbox = boxOf(prev.id);
      nextTo =
        !!ph &&
        h.side === ph.side &&
        box.y >= pbox.y + pbox.h - 0.5 &&
        !!rec.leafWas &&
        Math.abs(h.y - rec.leafWas.y) <= 30 &&
        t.overlapping(state.scene).length === 0;
    }
    c.check("reload: the new place is next to its siblings", nextTo);

    const word = map.nodes[rec.word];
    c.check("reload: Organic drag is still in place", !!word && isPinned(word, "organic") && near(centreOf(rec.word), rec.wordCentre));

    showView("classic", true);
    c.check("reload: Classic opens exactly as saved", t.hintsKey(map, "classic") === rec.classic);
    const food = map.nodes[rec.food];
    c.check(
      "reload: Classic drag is still in place",
      !!food && isPinned(food, "classic") && !isPinned(food, "organic") && near(centreOf(rec.food), rec.foodCentre),
    );
    showView("organic", true);
    c.check("reload: no runtime error", !window.__mmError);
  } catch (error) {
    c.check("reload exception: " + errorMessage(error), false);
  }
  return c.items;
}
