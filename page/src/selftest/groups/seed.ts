/** Checks: the demo seed as the store holds it after a reseed. */
import { hasOwn } from "../../model/basics";
import { normalizeMapData } from "../../model/normalize";
import { VIEWS } from "../../model/vocabulary";
import { state } from "../../state";
import type { CheckList } from "../checks";
import { activeMap } from "../drive";
import type { SelfTestTools } from "../tools";

export function runSeedChecks(c: CheckList, t: SelfTestTools): void {
  t.reseed();
  const store = state.store;
  const maps = Object.values(store.maps);
  const map = activeMap();
  const nodes = Object.values(map.nodes);
  c.check("four maps", maps.length === 4);
  c.check("kyoto has 23 nodes", nodes.length === 23);
  c.check("one root", nodes.filter((n) => !n.parent).length === 1);
  c.check("three tabs open", store.openTabs.length === 3);
  c.check("exactly two views", VIEWS.length === 2 && VIEWS[0] === "classic" && VIEWS[1] === "organic");
  const bare = JSON.parse(JSON.stringify(map)) as Record<string, unknown>;
  delete bare.view;
  const normalised = normalizeMapData(bare, map.id) && (bare as { view?: unknown }).view === "organic";
  c.check("every map opens in Organic by default", maps.every((m) => m.view === "organic") && normalised);
  c.check(
    "nodes keep no shared x/y",
    maps.every((m) => Object.values(m.nodes).every((n) => !hasOwn(n, "x") && !hasOwn(n, "y"))),
  );
}
