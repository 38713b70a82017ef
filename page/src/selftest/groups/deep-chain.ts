/** Checks: a deep chain in Classic steps outward without overlaps and undoes cleanly. */
import { exitPoint } from "../../layout/scene";
import { state } from "../../state";
import type { CheckList } from "../checks";
import { activeMap, addChildNode, showView, undoStep } from "../drive";
import type { SelfTestTools } from "../tools";

const CHAIN = ["Chain A", "Chain B", "Chain C", "Chain D", "Chain E"];

export function runDeepChainChecks(c: CheckList, t: SelfTestTools): void {
  t.reseed();
  const map = activeMap();
  showView("classic", true);
  const countBefore = Object.keys(map.nodes).length;
  const ids: string[] = [];
  let parent = map.rootId;
  for (const text of CHAIN) {
    parent = addChildNode(parent, text);
    ids.push(parent);
  }
  const scene = state.scene!;
  const chain = ids.map((id) => scene.info.get(id));
  const side = chain[0]?.side === -1 ? -1 : 1;
  c.check(
    "deep chain steps outward",
    chain.every((it) => !!it && !!it.parent && (it.A.x - it.parent.A.x) * side > 40),
  );
  c.check("deep chain never overlaps", t.overlapping(scene).length === 0);

  const last = chain[chain.length - 1];
  const link = state.world?.querySelector(`.branch[data-child="${CSS.escape(ids[ids.length - 1]!)}"] .c-link`);
  const m = /^M\s*(-?[\d.]+)[\s,]+(-?[\d.]+)/.exec(link?.getAttribute("d") ?? "");
  let atEdge = false;
  if (last?.parent && m) {
    const X = exitPoint(last.parent, side, "classic");
    const box = last.parent.box;
    const edge = side === 1 ? box.x + box.w : box.x;
    atEdge = Math.abs(Number(m[1]) - (X.x - side * 2)) <= 0.01 && Math.abs(Number(m[2]) - X.y) <= 0.01 && Math.abs(X.x - edge) <= 0.01;
  }
  c.check("deep link starts at the parent edge", atEdge);

  for (let i = 0; i < CHAIN.length; i++) undoStep();
  c.check("deep chain undone", Object.keys(map.nodes).length === countBefore);
  t.reseed();
}
