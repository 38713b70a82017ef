/**
 * Updating a panel in place: the panel builds what it shows afresh (nodes or
 * markup), and the nodes on the page are made equal to it, writing only the
 * texts, attributes and field values that differ. Nodes that stay are kept,
 * so the engine restyles, lays out and repaints only what changed, and a
 * kept field keeps its focus and caret.
 */
import { titleInTip } from "./dom";

/** The key that pairs an old child with a new one wherever it moved (null: paired by place). */
export type KeyOf = (el: Element) => string | null;

/** Elements are paired by their id. */
export const byIdKey: KeyOf = (el) => el.id || null;

function sameKind(a: Node, b: Node): boolean {
  if (a.nodeType !== b.nodeType) return false;
  if (a.nodeType !== Node.ELEMENT_NODE) return true;
  const x = a as Element;
  const y = b as Element;
  return x.localName === y.localName && x.namespaceURI === y.namespaceURI;
}

/**
 * Attributes are read by name (reading `attributes` makes the engine create an object per
 * attribute); a prefixed name (xlink:href) goes through its namespace, which only the
 * attribute object knows. A title the chrome moved into the element's tooltip counts as the
 * same title, and that tooltip stays.
 */
function patchAttributes(el: Element, fresh: Element): void {
  const title = fresh.getAttribute("title");
  const tipped = title !== null && !fresh.hasAttribute("data-tip") && titleInTip(el, title);
  for (const name of fresh.getAttributeNames()) {
    const value = fresh.getAttribute(name) as string;
    if (el.getAttribute(name) === value || (tipped && name === "title")) continue;
    if (name.includes(":")) {
      const attr = fresh.getAttributeNode(name) as Attr;
      el.setAttributeNS(attr.namespaceURI, name, value);
    } else el.setAttribute(name, value);
  }
  for (const name of el.getAttributeNames()) if (!fresh.hasAttribute(name) && !(tipped && name === "data-tip")) el.removeAttribute(name);
}

/** A field's value is a property, not an attribute: the fresh one's value is copied when it differs. */
function patchFieldState(el: Element, fresh: Element): void {
  if (el instanceof HTMLInputElement && fresh instanceof HTMLInputElement) {
    if (el.value !== fresh.value) el.value = fresh.value;
    if (el.checked !== fresh.checked) el.checked = fresh.checked;
  } else if (el instanceof HTMLTextAreaElement && fresh instanceof HTMLTextAreaElement) {
    if (el.value !== fresh.value) el.value = fresh.value;
  }
}

function patchNode(node: Node, fresh: Node, keyOf: KeyOf): void {
  if (node.nodeType !== Node.ELEMENT_NODE) {
    if (node.nodeValue !== fresh.nodeValue) node.nodeValue = fresh.nodeValue;
    return;
  }
  patchAttributes(node as Element, fresh as Element);
  patchFieldState(node as Element, fresh as Element);
  patchChildren(node, fresh, keyOf);
}

/** Whether `node` has no key: only such children are paired by place. */
function unkeyed(node: Node, keyOf: KeyOf): boolean {
  return node.nodeType !== Node.ELEMENT_NODE || keyOf(node as Element) === null;
}

/**
 * Makes the children of `target` equal to those of `fresh` (which gives up
 * the nodes that are new). A keyed child is paired with the old child of the
 * same key and kind wherever that stands; other children are paired in order
 * with old children of the same kind that have no key. An old child without
 * a key that no fresh child still to come could pair with goes at once, so
 * the children after it pair with theirs instead of being built again (the
 * inspector of the root has a row the one of a node lacks, in front of two
 * sections both show). Old children left unpaired are removed.
 */
export function patchChildren(target: Node, fresh: Node, keyOf: KeyOf = byIdKey): void {
  const keyed = new Map<string, Element>();
  for (let c = target.firstChild; c; c = c.nextSibling) {
    const key = c.nodeType === Node.ELEMENT_NODE ? keyOf(c as Element) : null;
    if (key !== null && !keyed.has(key)) keyed.set(key, c as Element);
  }
  const wanted = Array.from(fresh.childNodes);
  let cur = target.firstChild;
  for (let i = 0; i < wanted.length; i++) {
    const want = wanted[i]!;
    const key = want.nodeType === Node.ELEMENT_NODE ? keyOf(want as Element) : null;
    let match: Node | null = null;
    if (key !== null) {
      const old = keyed.get(key);
      keyed.delete(key);
      if (old && sameKind(old, want)) match = old;
    } else {
      while (cur && unkeyed(cur, keyOf) && !sameKind(cur, want) && !pairsLater(cur, wanted, i + 1, keyOf)) {
        const next = cur.nextSibling;
        target.removeChild(cur);
        cur = next;
      }
      if (cur && sameKind(cur, want) && unkeyed(cur, keyOf)) match = cur;
    }
    if (!match) {
      target.insertBefore(want, cur);
      continue;
    }
    if (match === cur) cur = cur.nextSibling;
    else target.insertBefore(match, cur);
    patchNode(match, want, keyOf);
  }
  while (cur) {
    const next = cur.nextSibling;
    target.removeChild(cur);
    cur = next;
  }
}

/** Whether a fresh child from `from` on would pair with the old child `old` (one without a key) by place. */
function pairsLater(old: Node, wanted: readonly Node[], from: number, keyOf: KeyOf): boolean {
  for (let i = from; i < wanted.length; i++) if (sameKind(old, wanted[i]!) && unkeyed(wanted[i]!, keyOf)) return true;
  return false;
}

let parser: HTMLTemplateElement | null = null;

/** Makes element `el` equal to the one element `html` describes (see `patchChildren`). */
export function patchElementMarkup(el: Element, html: string, keyOf: KeyOf = byIdKey): void {
  parser ??= document.createElement("template");
  parser.innerHTML = html;
  const fresh = parser.content.firstElementChild;
  if (fresh && sameKind(el, fresh)) patchNode(el, fresh, keyOf);
  else el.replaceWith(...Array.from(parser.content.childNodes));
  parser.innerHTML = "";
}

/** The markup each element was last made equal to, with its first child then. */
const patched = new WeakMap<Element, { html: string; first: ChildNode | null }>();

/**
 * Makes the content of `target` equal to `html` (see `patchChildren`). Markup equal to what
 * the element was last made equal to is not parsed again, unless its content was replaced
 * meanwhile (its first child differs).
 */
export function patchMarkup(target: Element, html: string, keyOf: KeyOf = byIdKey): void {
  const last = patched.get(target);
  if (last && last.html === html && last.first === target.firstChild) return;
  parser ??= document.createElement("template");
  parser.innerHTML = html;
  patchChildren(target, parser.content, keyOf);
  parser.innerHTML = "";
  patched.set(target, { html, first: target.firstChild });
}
