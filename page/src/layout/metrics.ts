/** Node metrics of either drawing, memoised per node record while its inputs stay the same. */
import type { NodeRecord, ViewId } from "../model/types";
import { classicMetrics } from "./classic";
import { organicMetrics } from "./organic";
import type { LayoutEnv, MetricsMemoEntry, NodeMetrics, TreeIndex } from "./scene-types";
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
  return metricsEntry(node, idx, view, env, idx.depth.get(node.id) ?? 0)?.m ?? (view === "organic" ? organicMetrics(node, idx, env) : classicMetrics(node, idx, env));
}

/** Whether the metrics of memo entry `hit` are those of `node` in `view` at `depth`, drawn in `color`, with `crisp`. */
export function metricsStillHold(hit: MetricsMemoEntry, node: NodeRecord, view: ViewId, depth: number, color: string, crisp: boolean): boolean {
  return (
    hit.view === view &&
    hit.depth === depth &&
    hit.crisp === crisp &&
    hit.shape === node.shape &&
    hit.color === color &&
    hit.id === node.id &&
    hit.text === node.text
  );
}

/**
 * The env's memo entry holding the metrics of `node` in `view` (`depth`: the index's depth of
 * the node), made now when the one kept no longer holds; null when the env has no memo. A
 * caller may keep the entry and, while `metricsStillHold` says so, take its metrics without
 * asking again: metrics follow from what the entry records.
 */
export function metricsEntry(node: NodeRecord, idx: TreeIndex, view: ViewId, env: LayoutEnv, depth: number): MetricsMemoEntry | null {
  const memo = env.metricsMemo;
  if (!memo) return null;
  const color = idx.color.get(node.id) ?? "";
  const hit = memo.get(node);
  if (hit && metricsStillHold(hit, node, view, depth, color, env.crisp)) return hit;
  const m = view === "organic" ? organicMetrics(node, idx, env) : classicMetrics(node, idx, env);
  const entry: MetricsMemoEntry = { view, depth, crisp: env.crisp, shape: node.shape, color, id: node.id, text: node.text, m };
  memo.set(node, entry);
  return entry;
}
