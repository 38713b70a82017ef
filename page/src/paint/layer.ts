/**
 * Putting painted elements into a layer. A full paint parses the whole
 * layer's markup in one assignment. An update keeps every element whose
 * content is unchanged and only rewrites the attributes that differ (a
 * moved node's transform, a branch's path), parses the changed elements
 * in one batch, and restores the drawing order; the result is the same
 * drawing a full paint gives, at a fraction of the parsing and styling.
 */
import { groupMarkup, layerMarkup, type PaintedGroup } from "./paint";
import type { AttrValue } from "./markup";

const SVG_NS = "http://www.w3.org/2000/svg";

/** What each element of a layer was painted from. */
const painted = new WeakMap<Element, PaintedGroup>();

function setAttrs(el: Element, next: Record<string, AttrValue>, previous: Record<string, AttrValue> | undefined): void {
  for (const name in next) {
    const v = next[name];
    if (v === null || v === undefined || v === false) {
      if (el.hasAttribute(name)) el.removeAttribute(name);
      continue;
    }
    const text = String(v);
    // Compare with the element itself: other code may have changed a class (the hover highlight).
    if (el.getAttribute(name) !== text) el.setAttribute(name, text);
  }
  if (previous) for (const name in previous) if (!(name in next) && el.hasAttribute(name)) el.removeAttribute(name);
}

/** Whether `old` can be turned into `next` by rewriting attributes only. */
function reusable(old: PaintedGroup, next: PaintedGroup): boolean {
  if (old.tag !== next.tag) return false;
  if (old.inner === next.inner) return true;
  if (!old.parts || !next.parts || old.parts.length !== next.parts.length) return false;
  for (let i = 0; i < old.parts.length; i++) if (old.parts[i].tag !== next.parts[i].tag) return false;
  return true;
}

/** Paints `groups` into `layer`, in order; `full` parses everything afresh. */
export function updateLayer(layer: Element, groups: readonly PaintedGroup[], full: boolean): void {
  if (full || !layer.firstElementChild) {
    layer.innerHTML = layerMarkup(groups);
    const kids = layer.children;
    for (let i = 0; i < groups.length; i++) if (kids[i]) painted.set(kids[i], groups[i]);
    return;
  }
  const byKey = new Map<string, Element>();
  for (const el of Array.from(layer.children)) {
    const p = painted.get(el);
    if (p && !byKey.has(p.key)) byKey.set(p.key, el);
    else el.remove(); // not painted here (or a duplicate): the drawing holds only what the scene gives
  }
  const result: Array<Element | null> = new Array(groups.length).fill(null);
  const fresh: number[] = [];
  for (let i = 0; i < groups.length; i++) {
    const g = groups[i];
    const el = byKey.get(g.key);
    const old = el ? painted.get(el) : undefined;
    if (el && old && reusable(old, g)) {
      setAttrs(el, g.attrs, old.attrs);
      if (old.inner !== g.inner && g.parts) {
        const kids = el.children;
        g.parts.forEach((part, k) => setAttrs(kids[k], part.attrs, old.parts?.[k]?.attrs));
      }
      painted.set(el, g);
      byKey.delete(g.key);
      result[i] = el;
    } else fresh.push(i);
  }
  if (fresh.length) {
    const holder = document.createElementNS(SVG_NS, "g");
    holder.innerHTML = fresh.map((i) => groupMarkup(groups[i])).join("");
    const made = Array.from(holder.children);
    fresh.forEach((i, k) => {
      result[i] = made[k];
      painted.set(made[k], groups[i]);
    });
  }
  for (const el of byKey.values()) el.remove();
  let cursor: ChildNode | null = layer.firstChild;
  for (const el of result) {
    if (!el) continue;
    if (el === cursor) cursor = cursor.nextSibling;
    else layer.insertBefore(el, cursor);
  }
}
