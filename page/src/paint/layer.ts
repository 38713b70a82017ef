/**
 * Putting painted elements into a layer. A full paint parses the whole
 * layer's markup in one assignment. An update keeps every element of the
 * same key and shape and rewrites only the attributes and texts that
 * differ (a moved node's transform, a branch's path, a label's position),
 * adds or drops trailing children (a label's lines), parses new elements
 * and those whose structure changed in one batch,
 * and restores the drawing order; the result is the same drawing a full
 * paint gives.
 */
import { groupMarkup, layerMarkup, type PaintedGroup } from "./paint";
import type { AttrValue } from "./markup";
import { nodeMarkup, type PaintedNode } from "./vnode";

const SVG_NS = "http://www.w3.org/2000/svg";

/** What each element of a layer was painted from. */
const painted = new WeakMap<Element, PaintedGroup>();

function absent(v: AttrValue): boolean {
  return v === null || v === undefined || v === false;
}

/**
 * Writes the attributes of a layer's own element, compared with the element
 * itself: other code may have changed a class there (hover highlight, drag).
 */
function setGroupAttrs(el: Element, next: Record<string, AttrValue>, previous: Record<string, AttrValue> | undefined): void {
  for (const name in next) {
    const v = next[name];
    if (absent(v)) {
      if (el.hasAttribute(name)) el.removeAttribute(name);
      continue;
    }
    const text = String(v);
    if (el.getAttribute(name) !== text) el.setAttribute(name, text);
  }
  if (previous) for (const name in previous) if (!(name in next) && el.hasAttribute(name)) el.removeAttribute(name);
}

/** Writes the attributes of an inner element that differ from what it was painted with. */
function setAttrs(el: Element, next: Record<string, AttrValue>, previous: Record<string, AttrValue>): void {
  for (const name in next) {
    const v = next[name];
    const old = previous[name];
    if (v === old) continue;
    if (absent(v)) {
      if (!absent(old)) el.removeAttribute(name);
    } else if (absent(old) || String(v) !== String(old)) el.setAttribute(name, String(v));
  }
  for (const name in previous) if (!(name in next) && !absent(previous[name])) el.removeAttribute(name);
}

/**
 * Whether rewriting the attributes of an element painted with `old` gives
 * the markup a fresh paint of `next` gives: dropped attributes may be
 * anywhere, added ones (set last) only after every kept one, and the kept
 * ones in the same order.
 */
function sameNames(old: Record<string, AttrValue>, next: Record<string, AttrValue>): boolean {
  const kept: string[] = [];
  for (const k in old) if (!absent(old[k]) && !absent(next[k])) kept.push(k);
  let i = 0;
  for (const k in next) {
    if (absent(next[k])) continue;
    if (i < kept.length) {
      if (kept[i] !== k) return false;
      i++;
    } else if (!absent(old[k])) return false;
  }
  return i === kept.length;
}

/**
 * Whether `old` can become `next` by rewriting attribute values and texts
 * and adding or dropping trailing children (a label's lines): the same tags and the same present attributes in the same order
 * for every child both have, all the way down.
 */
function compatible(old: readonly PaintedNode[], next: readonly PaintedNode[]): boolean {
  const n = Math.min(old.length, next.length);
  for (let i = 0; i < n; i++) {
    const a = old[i];
    const b = next[i];
    if (a === b) continue;
    if (a.tag !== b.tag || (a.text === null) !== (b.text === null) || !sameNames(a.attrs, b.attrs)) return false;
    if (a.text === null && !compatible(a.kids, b.kids)) return false;
  }
  return true;
}

/** Brings the children of `parent` from `old` to `next` (which `compatible` accepted). */
function patchKids(parent: Element, old: readonly PaintedNode[], next: readonly PaintedNode[]): void {
  const kids = parent.children;
  if (kids.length !== old.length) {
    // The element does not hold what it was painted with: paint its content afresh.
    let markup = "";
    for (const k of next) markup += nodeMarkup(k);
    parent.innerHTML = markup;
    return;
  }
  const n = Math.min(old.length, next.length);
  for (let i = 0; i < n; i++) {
    const a = old[i];
    const b = next[i];
    if (a === b) continue;
    const el = kids[i];
    setAttrs(el, b.attrs, a.attrs);
    if (b.text !== null) {
      if (b.text !== a.text || el.childElementCount) el.textContent = b.text;
    } else patchKids(el, a.kids, b.kids);
  }
  while (parent.children.length > next.length) parent.lastElementChild?.remove();
  if (next.length > n) {
    let markup = "";
    for (let i = n; i < next.length; i++) markup += nodeMarkup(next[i]);
    parent.insertAdjacentHTML("beforeend", markup);
  }
}

/** Whether the painted element `el` can be updated to `g` in place; then updates it. */
function patchGroup(el: Element, g: PaintedGroup): boolean {
  const old = painted.get(el);
  if (!old || old.tag !== g.tag || !sameNames(old.attrs, g.attrs) || !compatible(old.kids, g.kids)) return false;
  setGroupAttrs(el, g.attrs, old.attrs);
  patchKids(el, old.kids, g.kids);
  painted.set(el, g);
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
    if (el && patchGroup(el, g)) {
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
