/** Small DOM helpers shared by the page: element lookup, escaping for markup, icon markup. */

/** The element with `id`, or null when the document has none. */
export function $<T extends HTMLElement = HTMLElement>(id: string): T | null {
  return document.getElementById(id) as T | null;
}

/**
 * Sets attribute `name` of `el` to `value` unless it holds that already: panels refreshed after
 * every edit skip the write, which the engine would count as a change of the document.
 */
export function setAttrChanged(el: Element | null, name: string, value: string): void {
  if (el && el.getAttribute(name) !== value) el.setAttribute(name, value);
}

/**
 * Whether the program's chrome moved `title` into the tooltip of `el` (`data-tip`, with the
 * title left blank). Writing the title again would only make the chrome move it once more,
 * which rewrites both attributes to what they were.
 */
export function titleInTip(el: Element, title: string): boolean {
  return title !== "" && el.getAttribute("title") === "" && el.getAttribute("data-tip") === title;
}

/** Sets the title of `el` unless it carries that title already, as its own or in its tooltip. */
export function setTitleChanged(el: Element | null, title: string): void {
  if (el && el.getAttribute("title") !== title && !titleInTip(el, title)) el.setAttribute("title", title);
}

/** True when the element with `id` exists and is not hidden (an overlay or sheet that is shown). */
export function isShown(id: string): boolean {
  const el = document.getElementById(id);
  return !!el && !el.hidden;
}

const ENTITIES: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

/**
 * `value` as text safe inside markup and quoted attributes: null and
 * undefined become ""; & < > " ' become entities.
 */
export function esc(value: unknown): string {
  if (value === null || value === undefined) return "";
  return String(value).replace(/[&<>"']/g, (c) => ENTITIES[c]);
}

/**
 * Markup of an inline icon: an SVG with class `cls` ("ic" by default),
 * hidden from assistive technology, using the sprite symbol "#i-" + `name`.
 */
export function icon(name: string, cls = "ic"): string {
  return `<svg class="${esc(cls)}" aria-hidden="true"><use href="#i-${esc(name)}"></use></svg>`;
}
