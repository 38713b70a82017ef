/** Per-drawing placement hints of a node: reading, cleaning and writing them. */
import type { NodeRecord, ViewHint, ViewId } from "./types";
import { VIEWS } from "./vocabulary";
import { noteNodeWrite } from "./node-writes";
import { hasOwn } from "./basics";

/** Bends smaller than this in magnitude are dropped: they draw as straight branches. */
const MIN_BEND = 0.01;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function finite(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

/**
 * A clean copy of a stored hint, or null unless `hint` is an object with
 * finite `x` and `y`. `side` becomes -1 only when exactly -1; `pinned` is
 * kept (as true) when truthy; `rel` only when pinned with finite parts; `bend`
 * only when finite with magnitude 0.01 or more.
 */
export function cleanHint(hint: unknown): ViewHint | null {
  if (!isObject(hint) || !finite(hint.x) || !finite(hint.y)) return null;
  const out: ViewHint = { x: hint.x, y: hint.y, side: hint.side === -1 ? -1 : 1 };
  if (hint.pinned) {
    out.pinned = true;
    const rel = hint.rel;
    if (isObject(rel) && finite(rel.x) && finite(rel.y)) out.rel = { x: rel.x, y: rel.y };
  }
  if (finite(hint.bend) && Math.abs(hint.bend) >= MIN_BEND) out.bend = hint.bend;
  return out;
}

/** A clean `viewHints` object: the clean hints of "classic" and "organic" only. */
export function cleanHints(hints: unknown): Partial<Record<ViewId, ViewHint>> {
  const out: Partial<Record<ViewId, ViewHint>> = {};
  if (!isObject(hints)) return out;
  for (const view of VIEWS) {
    if (!hasOwn(hints, view)) continue;
    const clean = cleanHint(hints[view]);
    if (clean) out[view] = clean;
  }
  return out;
}

/** The node's hint in `view`, or null when it has none. */
export function hintOf(node: NodeRecord | null | undefined, view: ViewId): ViewHint | null {
  const hints = node?.viewHints;
  if (!isObject(hints)) return null;
  const hint = (hints as Partial<Record<ViewId, ViewHint>>)[view];
  return isObject(hint) ? hint : null;
}

/** Whether the node has a hint with finite `x` and `y` in `view`. */
export function hasHint(node: NodeRecord | null | undefined, view: ViewId): boolean {
  const hint = hintOf(node, view);
  return hint !== null && finite(hint.x) && finite(hint.y);
}

/** Whether the node's hint in `view` is pinned (held by `rel`). */
export function isPinned(node: NodeRecord | null | undefined, view: ViewId): boolean {
  return hintOf(node, view)?.pinned === true;
}

/**
 * Merges `patch` into the node's hint in `view` (creating `viewHints` and a
 * hint {x 0, y 0, side 1} when missing) and returns the hint. Afterwards
 * `side` is 1 unless -1; an unpinned hint carries neither `pinned` nor `rel`;
 * `bend` is dropped when not finite or below 0.01 in magnitude.
 */
export function writeHint(node: NodeRecord, view: ViewId, patch: Partial<ViewHint>): ViewHint {
  noteNodeWrite(node.id);
  if (!isObject(node.viewHints)) node.viewHints = {};
  let hint = node.viewHints[view];
  if (!isObject(hint)) {
    hint = { x: 0, y: 0, side: 1 };
    node.viewHints[view] = hint;
  }
  Object.assign(hint, patch);
  hint.side = hint.side === -1 ? -1 : 1;
  if (hint.pinned) {
    hint.pinned = true;
  } else {
    delete hint.pinned;
    delete hint.rel;
  }
  if (hint.bend !== undefined && !(finite(hint.bend) && Math.abs(hint.bend) >= MIN_BEND)) delete hint.bend;
  return hint;
}
