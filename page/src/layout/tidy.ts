/** The tidy layout: sibling subtrees stacked in bands around each parent's exit point. */
import { hintOf, writeHint } from "../model/hints";
import { IdTable } from "../model/id-table";
import type { MapRecord, NodeRecord, ViewHint, ViewId } from "../model/types";
import { CLS, ORG, widthSpec } from "./constants";
import { metricsFor } from "./metrics";
import type { LayoutEnv, NodeMetrics, TreeIndex } from "./scene-types";
import { indexMap, shownKids } from "./tree-index";

/** A tidy hint: offset from the parent's exit point and the side. */
export interface TidyHint {
  x: number;
  y: number;
  side: 1 | -1;
}

/**
 * Horizontal step from a parent's exit point to a child's anchor. In Organic the step grows
 * with the size of the child's vertical offset (never its sign), so children far above
 * their parent still step outward.
 */
export function stepOut(view: ViewId, depth: number, dy: number): number {
  const d = Math.max(1, Math.min(depth, 2));
  if (view === "classic") return CLS.gapX[d]!;
  return ORG.forkRun[d]! + ORG.steep * Math.abs(dy);
}

/** Vertical gap between sibling subtrees whose roots are at `depth`. */
export function gapBetween(view: ViewId, depth: number): number {
  const d = Math.max(1, Math.min(depth, 2));
  return view === "classic" ? CLS.gapY[d]! : ORG.gapY[d]!;
}

/** Top and bottom of a node's own drawing relative to its anchor. */
export function ownExtent(m: NodeMetrics, view: ViewId): { top: number; bottom: number } {
  if (view === "classic") return { top: -m.portDy - m.h / 2, bottom: -m.portDy + m.h / 2 };
  if (m.boxed) return { top: -m.h / 2, bottom: m.h / 2 };
  const widths = m.widths ?? widthSpec(m.depth);
  const r = widths.r1 + 0.3 * (widths.r0 - widths.r1);
  const runLen = m.runLen ?? 0;
  return { top: -(r + ORG.gap + (m.ascent ?? 0)) - 0.07 * runLen, bottom: r + 2 + 0.05 * runLen };
}

interface Band {
  size: number;
  kidsSize: number;
  own: number;
  ext: { top: number; bottom: number };
}

/**
 * Tidy hints for every visible descendant of `topId` (not `topId` itself). For the root the
 * main branches are split: the first half (rounded up) down the right side, the rest up the
 * left side, so reading clockwise from the top right they appear in sibling order. For any
 * other node its children go on the side of its own hint.
 */
export function tidyHints(map: MapRecord, view: ViewId, topId: string, env: LayoutEnv, idx?: TreeIndex): Map<string, TidyHint> {
  const index = idx ?? indexMap(map);
  const out = new Map<string, TidyHint>();
  const top = map.nodes[topId];
  if (!top || !index.vis.has(topId)) return out;
  const metrics = (n: NodeRecord): NodeMetrics => metricsFor(n, index, view, env);

  // The visible subtree breadth first; the index reaches each node once, so this is bounded.
  const order: NodeRecord[] = [top];
  const kidsOf = new IdTable<NodeRecord[]>();
  for (let i = 0; i < order.length; i++) {
    const kids = shownKids(index, order[i]!.id);
    kidsOf.set(order[i]!.id, kids);
    for (const k of kids) order.push(k);
  }
  // Bands bottom-up (children before parents), without recursion.
  const bands = new IdTable<Band>();
  for (let i = order.length - 1; i >= 1; i--) {
    const n = order[i]!;
    const ext = ownExtent(metrics(n), view);
    const own = ext.bottom - ext.top;
    const kids = kidsOf.get(n.id)!;
    let size = own;
    let kidsSize = 0;
    if (kids.length) {
      const depth = (index.depth.get(n.id) ?? 0) + 1;
      let sum = 0;
      for (const k of kids) sum += bands.get(k.id)!.size;
      kidsSize = sum + gapBetween(view, depth) * (kids.length - 1);
      size = Math.max(own, kidsSize);
    }
    bands.set(n.id, { size, kidsSize, own, ext });
  }

  const sideOf = new IdTable<1 | -1>();
  const stack = (list: NodeRecord[], side: 1 | -1, depth: number): void => {
    if (!list.length) return;
    const gap = gapBetween(view, depth);
    let total = gap * (list.length - 1);
    for (const n of list) total += bands.get(n.id)!.size;
    let cursor = -total / 2;
    for (const n of list) {
      const b = bands.get(n.id)!;
      const centre = cursor + b.size / 2;
      // A leaf's own drawing is centred in its band; a parent's anchor sits at the band centre.
      const dy = kidsOf.get(n.id)!.length ? centre : centre - (b.ext.top + b.ext.bottom) / 2;
      out.set(n.id, { x: side * stepOut(view, depth, dy), y: dy, side });
      sideOf.set(n.id, side);
      cursor += b.size + gap;
    }
  };

  const topDepth = index.depth.get(topId) ?? 0;
  const mains = kidsOf.get(topId)!;
  if (topId === map.rootId) {
    const right = Math.ceil(mains.length / 2);
    stack(mains.slice(0, right), 1, 1);
    stack(mains.slice(right).reverse(), -1, 1);
  } else {
    stack(mains, hintOf(top, view)?.side === -1 ? -1 : 1, topDepth + 1);
  }
  // Each level is stacked around its parent's exit point, since hints are offsets from it.
  for (let i = 1; i < order.length; i++) {
    const n = order[i]!;
    stack(kidsOf.get(n.id)!, sideOf.get(n.id)!, (index.depth.get(n.id) ?? 0) + 1);
  }
  return out;
}

/** Writes each hint as unpinned with no bend (only the ids in `onlyIds` when given). */
export function applyHints(map: MapRecord, view: ViewId, hints: ReadonlyMap<string, TidyHint>, onlyIds?: Iterable<string> | null): void {
  const only = onlyIds ? new Set(onlyIds) : null;
  for (const [id, h] of hints) {
    if (only && !only.has(id)) continue;
    const node = map.nodes[id];
    if (!node) continue;
    writeUnpinned(node, view, h);
  }
}

/** Writes {x, y, side} as an unpinned hint without bend or rel. */
export function writeUnpinned(node: NodeRecord, view: ViewId, h: TidyHint): ViewHint {
  // Only a field the hint has is cleared: adding and deleting one on each of thousands of
  // fresh hints would leave each in the engines' slow and large dictionary form. An unpinned
  // hint loses `pinned` and `rel` in `writeHint`; only `bend` is left to clear here.
  const patch: Partial<ViewHint> = { x: h.x, y: h.y, side: h.side };
  if (hintOf(node, view)?.pinned !== undefined) patch.pinned = undefined;
  const hint = writeHint(node, view, patch);
  if ("bend" in hint) delete hint.bend;
  return hint;
}
