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
 * paint gives. The groups at both ends that are the very ones painted last
 * time, in the same places, are passed over without a look at each, so an
 * edit's update costs what it changed.
 */
import { groupMarkup, layerMarkup, type PaintedGroup } from "./paint";
import type { AttrValue } from "./markup";
import { nodeMarkup, type PaintedNode } from "./vnode";
import { IdTable } from "../model/id-table";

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
  // Untouched content painted from the same children (a node that only moved) or from none (a shell) is as it should be.
  if (touched || (old.kids !== g.kids && (old.kids.length || g.kids.length))) patchKids(el, old.kids, g.kids);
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
  byKey: IdTable<Element>;
  order: Element[];
  /** What each element of `order` was painted from, by position. */
  groups: readonly PaintedGroup[];
  watch: MutationObserver;
  /** Elements of the layer other code changed (an attribute or anything inside). */
  touched: Set<Element>;
  /** Other code added, removed or moved an element of the layer. */
  reordered: boolean;
}

const records = new WeakMap<Element, LayerRecord>();

/** What a layer's watch looks at: every change in it. */
const WATCHED: MutationObserverInit = { childList: true, attributes: true, characterData: true, subtree: true };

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
      byKey: new IdTable(),
      order: [],
      groups: [],
      watch: new MutationObserver((list) => noteChanges(layer, made, list)),
      touched: new Set(),
      reordered: true,
    };
    made.watch.observe(layer, WATCHED);
    records.set(layer, (rec = made));
  }
  return rec;
}

/** Takes in what others did to the layer since it was last seen. */
function catchUp(layer: Element, rec: LayerRecord): void {
  noteChanges(layer, rec, rec.watch.takeRecords());
}

/** Forgets the mutations this module made itself, and starts the record afresh from `order`, painted from `groups`. */
function settleRecord(rec: LayerRecord, order: Element[], groups: readonly PaintedGroup[], byKey: IdTable<Element>): void {
  rec.watch.takeRecords();
  rec.order = order;
  rec.groups = groups;
  rec.byKey = byKey;
  rec.touched.clear();
  // Two elements of one key: the next update reads the layer afresh and keeps one.
  rec.reordered = byKey.size !== order.length;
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
  if (same) {
    rec.order = kids;
    rec.groups = kids.map((el) => painted.get(el) as PaintedGroup);
  } else rec.reordered = true;
}

/**
 * Runs `write`, which changes only attributes of the layer's own elements (not their places,
 * not what they hold) and gives the elements it changed: the record counts those as touched at
 * once instead of its watch taking a note of every change. For a write to many of them (the
 * hover highlight's classes on every branch group), whose notes would cost about as much again
 * as the writes.
 */
export function writeLayerAttributes(layer: Element, write: () => Iterable<Element>): void {
  const rec = records.get(layer);
  if (!rec) {
    for (const _ of write());
    return;
  }
  // What others did before is noted first: the watch forgets it when it stops.
  catchUp(layer, rec);
  rec.watch.disconnect();
  try {
    for (const el of write()) rec.touched.add(el);
  } finally {
    rec.watch.observe(layer, WATCHED);
  }
}

/**
 * `layerReordered` for a caller that moved only `moved`, each just before its next sibling
 * now (or to the end), and knows it: the record learns their places without a look at the
 * other elements. False, with nothing learnt, when the record does not know the layer's order
 * (then `layerReordered` looks at every element).
 */
export function layerMoved(layer: Element, moved: readonly Element[]): boolean {
  const rec = records.get(layer);
  if (!rec) return false;
  noteChanges(layer, rec, rec.watch.takeRecords().filter((m) => m.target !== layer));
  if (rec.reordered) return false;
  const order = rec.order.slice();
  const groups = rec.groups.slice();
  for (const el of moved) {
    const p = painted.get(el);
    const at = order.indexOf(el);
    if (!p || at < 0 || rec.byKey.get(p.key) !== el) return false;
    order.splice(at, 1);
    groups.splice(at, 1);
  }
  // Put back in the order they stand now, each before its next sibling, which is in place.
  const back = moved.slice().sort((a, b) => (a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? 1 : -1));
  for (const el of back) {
    const next = el.nextElementSibling;
    const at = next ? order.indexOf(next) : order.length;
    if (at < 0) return false;
    order.splice(at, 0, el);
    groups.splice(at, 0, painted.get(el) as PaintedGroup);
  }
  rec.order = order;
  rec.groups = groups;
  return true;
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
    const byKey = new IdTable<Element>();
    for (let i = 0; i < groups.length; i++) {
      const el = kids[i];
      if (!el) continue;
      painted.set(el, groups[i]);
      order.push(el);
      byKey.set(groups[i].key, el);
    }
    settleRecord(rec, order, order.length === groups.length ? groups : order.map((el) => painted.get(el) as PaintedGroup), byKey);
    return;
  }
  // Trusted while nobody else added, removed or moved an element; otherwise the layer is read
  // afresh, and every element counts as touched.
  if (rec.reordered) {
    const byKey = new IdTable<Element>();
    const order: Element[] = [];
    for (const el of Array.from(layer.children)) {
      const p = painted.get(el);
      if (p && !byKey.has(p.key)) {
        byKey.set(p.key, el);
        order.push(el);
      } else el.remove(); // not painted here (or a duplicate): the drawing holds only what the scene gives
    }
    rec.byKey = byKey;
    rec.order = order;
    rec.groups = order.map((el) => painted.get(el) as PaintedGroup);
  }
  patchLayer(layer, rec, groups, rec.reordered ? null : rec.touched);
}

/**
 * `patchLayer` for groups of the same keys in the same places as the ones the layer was
 * painted from (a drag step): each element whose group changed is updated where it stands,
 * or painted afresh in its place, and the touched ones get their classes back; nothing is
 * matched by key. False, with nothing changed, when a key is not where it was.
 */
function patchInPlace(layer: Element, rec: LayerRecord, groups: readonly PaintedGroup[], touched: ReadonlySet<Element>): boolean {
  const was = rec.groups;
  if (groups.length !== was.length) return false;
  const changed: number[] = [];
  for (let i = 0; i < groups.length; i++) {
    if (groups[i] === was[i]) continue;
    if (groups[i].key !== was[i].key) return false;
    changed.push(i);
  }
  let order = rec.order;
  for (const i of changed) {
    const el = order[i];
    if (patchGroup(el, groups[i], touched.has(el))) continue;
    const holder = document.createElementNS(SVG_NS, "g");
    holder.innerHTML = groupMarkup(groups[i]);
    const made = holder.firstElementChild as Element;
    if (order === rec.order) order = order.slice();
    layer.replaceChild(made, el);
    order[i] = made;
    painted.set(made, groups[i]);
    rec.byKey.set(groups[i].key, made);
  }
  // A kept element other code touched: painted from this very group, so only its classes can differ.
  for (const el of touched) {
    const p = painted.get(el);
    if (p && el.parentNode === layer) patchGroup(el, p, true);
  }
  settleRecord(rec, order, groups, rec.byKey);
  return true;
}

/**
 * Brings the layer of `rec` from the groups it was painted from to `groups`. `touched`: the
 * elements other code changed since (null: any of them). The groups at the start and at the
 * end that are the very ones the elements there were painted from, in the same places, keep
 * their elements without a look at them, but for touched ones, whose classes are put back;
 * only the groups in between are matched by key with the elements in between. An edit changes
 * a few groups, so an update costs what changed, not the size of the layer.
 */
function patchLayer(layer: Element, rec: LayerRecord, groups: readonly PaintedGroup[], touched: ReadonlySet<Element> | null): void {
  if (touched && patchInPlace(layer, rec, groups, touched)) return;
  const before = rec.order;
  const was = rec.groups;
  const n = Math.min(groups.length, was.length);
  let first = 0;
  while (first < n && groups[first] === was[first]) first++;
  let same = 0;
  while (same < n - first && groups[groups.length - 1 - same] === was[was.length - 1 - same]) same++;
  const oldEnd = before.length - same;
  // The place of each key between the kept ends, made when first asked for.
  let placeOf: Map<string, number> | null = null;
  const middlePlace = (key: string): number | undefined => {
    if (!placeOf) {
      placeOf = new Map();
      for (let j = first; j < oldEnd; j++) placeOf.set(was[j].key, j);
    }
    return placeOf.get(key);
  };
  // A kept element other code touched: painted from this very group, so only its classes can differ.
  if (touched) {
    for (const el of touched) {
      const p = painted.get(el);
      if (!p || el.parentNode !== layer) continue;
      const at = middlePlace(p.key);
      if (at === undefined || before[at] !== el) patchGroup(el, p, true);
    }
  } else {
    for (let i = 0; i < first; i++) patchGroup(before[i], was[i], true);
    for (let i = oldEnd; i < before.length; i++) patchGroup(before[i], was[i], true);
  }
  const middle: Array<Element | null> = [];
  const fresh: number[] = [];
  const taken = new Uint8Array(oldEnd);
  // The old middle is walked along with the new one: a group that is the very one painted at
  // the walk's place keeps that element without a lookup (the groups between two changes).
  let j = first;
  for (let i = first; i < groups.length - same; i++) {
    const g = groups[i];
    while (j < oldEnd && taken[j]) j++;
    if (j < oldEnd && g === was[j]) {
      const el = before[j];
      if (!touched || touched.has(el)) patchGroup(el, g, true);
      taken[j++] = 1;
      middle.push(el);
      continue;
    }
    // A key whose element lies outside the middle holds a group there already: it comes twice.
    const at = middlePlace(g.key);
    if (at !== undefined && !taken[at] && patchGroup(before[at], g, !touched || touched.has(before[at]))) {
      taken[at] = 1;
      middle.push(before[at]);
      // The walk goes on behind it: the elements passed were dropped or moved.
      if (at >= j) j = at + 1;
    } else {
      middle.push(null);
      fresh.push(i);
    }
  }
  const byKey = rec.byKey;
  const kept: Element[] = [];
  for (let k = first; k < oldEnd; k++) {
    if (taken[k]) {
      kept.push(before[k]);
      continue;
    }
    // No group took it: gone from the drawing.
    before[k].remove();
    if (byKey.get(was[k].key) === before[k]) byKey.delete(was[k].key);
  }
  if (fresh.length) {
    const holder = document.createElementNS(SVG_NS, "g");
    holder.innerHTML = fresh.map((i) => groupMarkup(groups[i])).join("");
    const made = Array.from(holder.children);
    fresh.forEach((i, k) => {
      middle[i - first] = made[k];
      painted.set(made[k], groups[i]);
      byKey.set(groups[i].key, made[k]);
    });
  }
  const order = before.slice(0, first).concat(middle as Element[], before.slice(oldEnd));
  putInOrder(layer, order, before.slice(0, first).concat(kept, before.slice(oldEnd)));
  settleRecord(rec, order, groups, byKey);
}
