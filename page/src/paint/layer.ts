/**
 * Putting painted elements into a layer. A full paint parses the whole
 * layer's markup in one assignment. An update keeps every element of the
 * same key and shape and rewrites only the attributes and texts that
 * differ (a moved node's transform, a branch's path, a label's position),
 * adds or drops trailing children (a label's lines), passes over elements
 * painted from the very same description (but for their classes, which
 * other code writes too), parses new elements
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

/**
 * Whether the painted element `el` can be updated to `g` in place; then
 * updates it. `touched` says other code may have changed it since it was
 * painted: its own attributes are then compared with the element itself
 * (and its classes put back even when painted from this very description);
 * otherwise they are what it was painted with.
 */
function patchGroup(el: Element, g: PaintedGroup, touched: boolean): boolean {
  const old = painted.get(el);
  if (old === g) {
    if (!touched) return true;
    // Painted from this very description, so only what other code writes
    // on a layer's own elements can differ: its classes (editing, drag).
    const cls = g.attrs.class;
    if (absent(cls)) {
      if (el.hasAttribute("class")) el.removeAttribute("class");
    } else if (el.getAttribute("class") !== String(cls)) el.setAttribute("class", String(cls));
    return true;
  }
  if (!old || old.tag !== g.tag || !sameNames(old.attrs, g.attrs) || !compatible(old.kids, g.kids)) return false;
  if (touched) setGroupAttrs(el, g.attrs, old.attrs);
  else setAttrs(el, g.attrs, old.attrs);
  patchKids(el, old.kids, g.kids);
  painted.set(el, g);
  return true;
}

/**
 * What a layer holds since its last update: its elements by key in the
 * order they were put there, and a watch on what other code does to it.
 * While nobody else moved, added or removed one of its elements, the next
 * update needs no look at the elements that stay as they are.
 */
interface LayerRecord {
  byKey: Map<string, Element>;
  order: Element[];
  watch: MutationObserver;
  /** Elements of the layer other code changed (an attribute or anything inside). */
  touched: Set<Element>;
  /** Other code added, removed or moved an element of the layer. */
  reordered: boolean;
}

const records = new WeakMap<Element, LayerRecord>();

/** Notes in `rec` what the mutations of others did to its layer. */
function noteChanges(layer: Element, rec: LayerRecord, list: MutationRecord[]): void {
  for (const m of list) {
    if (m.target === layer) {
      if (m.type === "childList") rec.reordered = true;
      continue;
    }
    // The layer's own element the change happened in.
    let n: Node | null = m.target;
    while (n && n.parentNode !== layer) n = n.parentNode;
    if (n) rec.touched.add(n as Element);
  }
}

function recordFor(layer: Element): LayerRecord {
  let rec = records.get(layer);
  if (!rec) {
    const made: LayerRecord = {
      byKey: new Map(),
      order: [],
      watch: new MutationObserver((list) => noteChanges(layer, made, list)),
      touched: new Set(),
      reordered: true,
    };
    made.watch.observe(layer, { childList: true, attributes: true, characterData: true, subtree: true });
    records.set(layer, (rec = made));
  }
  return rec;
}

/** Takes in what others did to the layer since it was last seen. */
function catchUp(layer: Element, rec: LayerRecord): void {
  noteChanges(layer, rec, rec.watch.takeRecords());
}

/** Forgets the mutations this module made itself, and starts the record afresh from `order`. */
function settleRecord(rec: LayerRecord, order: Element[], byKey: Map<string, Element>): void {
  rec.watch.takeRecords();
  rec.order = order;
  rec.byKey = byKey;
  rec.touched.clear();
  rec.reordered = false;
}

/**
 * Tells the layer's record that the caller has just put its elements into
 * another order (the hover highlight), without adding or removing any: the
 * next update starts from that order.
 */
export function layerReordered(layer: Element): void {
  const rec = records.get(layer);
  if (!rec) return;
  // The moves are the caller's; changes inside the elements still count.
  noteChanges(layer, rec, rec.watch.takeRecords().filter((m) => m.target !== layer));
  if (rec.reordered) return;
  const kids = Array.from(layer.children);
  const same =
    kids.length === rec.order.length &&
    kids.every((el) => {
      const p = painted.get(el);
      return !!p && rec.byKey.get(p.key) === el;
    });
  if (same) rec.order = kids;
  else rec.reordered = true;
}

/**
 * The element the last update painted for `key`, or null when it painted
 * none; undefined when the layer is not known as painted (other code moved
 * or removed its elements since), so that the caller looks for itself.
 */
export function paintedElement(layer: Element, key: string): Element | null | undefined {
  const rec = records.get(layer);
  if (!rec) return undefined;
  catchUp(layer, rec);
  if (rec.reordered) return undefined;
  return rec.byKey.get(key) ?? null;
}

/** Puts the elements of `result` into the layer in that order, moving only those out of place. */
function putInOrder(layer: Element, result: readonly Element[], before: readonly Element[]): void {
  // `before` is the layer's order now: the elements of `result` kept from it
  // are in it in that order, the new ones are not in the layer yet.
  let first = 0;
  const n = Math.min(result.length, before.length);
  while (first < n && result[first] === before[first]) first++;
  if (first === result.length && first === before.length) return;
  let same = 0;
  while (same < n - first && result[result.length - 1 - same] === before[before.length - 1 - same]) same++;
  let cursor: ChildNode | null = first < before.length ? before[first] : null;
  for (let i = first; i < result.length - same; i++) {
    const el = result[i];
    if (el === cursor) cursor = cursor.nextSibling;
    else layer.insertBefore(el, cursor);
  }
}

/** Paints `groups` into `layer`, in order; `full` parses everything afresh. */
export function updateLayer(layer: Element, groups: readonly PaintedGroup[], full: boolean): void {
  const rec = recordFor(layer);
  catchUp(layer, rec);
  if (full || !layer.firstElementChild) {
    layer.innerHTML = layerMarkup(groups);
    const kids = layer.children;
    const order: Element[] = [];
    const byKey = new Map<string, Element>();
    for (let i = 0; i < groups.length; i++) {
      const el = kids[i];
      if (!el) continue;
      painted.set(el, groups[i]);
      order.push(el);
      byKey.set(groups[i].key, el);
    }
    settleRecord(rec, order, byKey);
    // Two groups of one key: the next update reads the layer afresh and keeps one.
    if (byKey.size !== order.length) rec.reordered = true;
    return;
  }
  // Trusted while nobody else added, removed or moved an element; otherwise the layer is read afresh.
  let byKey = rec.byKey;
  let before = rec.order;
  if (rec.reordered) {
    byKey = new Map();
    before = [];
    for (const el of Array.from(layer.children)) {
      const p = painted.get(el);
      if (p && !byKey.has(p.key)) {
        byKey.set(p.key, el);
        before.push(el);
      } else el.remove(); // not painted here (or a duplicate): the drawing holds only what the scene gives
    }
  }
  const touched = rec.reordered ? null : rec.touched;
  const result: Array<Element | null> = new Array(groups.length).fill(null);
  const fresh: number[] = [];
  const taken = new Set<string>();
  for (let i = 0; i < groups.length; i++) {
    const g = groups[i];
    const el = taken.has(g.key) ? undefined : byKey.get(g.key);
    if (el && patchGroup(el, g, !touched || touched.has(el))) {
      taken.add(g.key);
      result[i] = el;
    } else fresh.push(i);
  }
  if (taken.size < byKey.size) {
    // Elements no group took: gone from the drawing.
    const gone: string[] = [];
    for (const [key, el] of byKey) {
      if (taken.has(key)) continue;
      el.remove();
      gone.push(key);
    }
    for (const key of gone) byKey.delete(key);
    before = before.filter((el) => el.parentNode === layer);
  }
  if (fresh.length) {
    const holder = document.createElementNS(SVG_NS, "g");
    holder.innerHTML = fresh.map((i) => groupMarkup(groups[i])).join("");
    const made = Array.from(holder.children);
    fresh.forEach((i, k) => {
      result[i] = made[k];
      painted.set(made[k], groups[i]);
      byKey.set(groups[i].key, made[k]);
    });
  }
  const order = result as Element[];
  putInOrder(layer, order, before);
  settleRecord(rec, order, byKey);
}
