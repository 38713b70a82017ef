/** Node metrics of either drawing, memoised per node record while its inputs stay the same. */
import type { NodeRecord, ViewId } from "../model/types";
import { classicMetrics } from "./classic";
import { organicMetrics } from "./organic";
import type { LayoutEnv, NodeMetrics, TreeIndex } from "./scene-types";
import type { TextGeometry } from "./text";

/**
 * A layout environment with a metrics memo: scenes are rebuilt on every animation frame and
 * placement trial, and most nodes keep their text, shape, depth and colour between builds.
 */
export function createLayoutEnv(text: TextGeometry, crisp: boolean): LayoutEnv {
  return { text, crisp, metricsMemo: new WeakMap() };
}

/** `NodeMetrics` of `node` in `view`; reused from the env's memo when nothing they depend on changed. */
export function metricsFor(node: NodeRecord, idx: TreeIndex, view: ViewId, env: LayoutEnv): NodeMetrics {
  const memo = env.metricsMemo;
  if (!memo) return view === "organic" ? organicMetrics(node, idx, env) : classicMetrics(node, idx, env);
  const depth = idx.depth.get(node.id) ?? 0;
  const color = idx.color.get(node.id) ?? "";
  const hit = memo.get(node);
  if (
    hit &&
    hit.view === view &&
    hit.depth === depth &&
    hit.crisp === env.crisp &&
    hit.shape === node.shape &&
    hit.color === color &&
    hit.id === node.id &&
    hit.text === node.text
  ) {
    return hit.m;
  }
  const m = view === "organic" ? organicMetrics(node, idx, env) : classicMetrics(node, idx, env);
  memo.set(node, { view, depth, crisp: env.crisp, shape: node.shape, color, id: node.id, text: node.text, m });
  return m;
}
