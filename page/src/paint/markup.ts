/** Building SVG and HTML markup as text, with every outside value escaped. */

const ESCAPES: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

/** The characters `esc` replaces. */
const UNSAFE = /[&<>"']/;
const UNSAFE_ALL = /[&<>"']/g;

/**
 * `value` as text safe inside markup and inside a double- or single-quoted attribute. Most
 * values the drawing writes (numbers, classes, ids, transforms) hold none of the characters
 * replaced: they are handed back as they are, without a replacement pass over them.
 */
export function esc(value: unknown): string {
  const text = String(value ?? "");
  return UNSAFE.test(text) ? text.replace(UNSAFE_ALL, (c) => ESCAPES[c]) : text;
}

/**
 * The attribute list ` name="value" ...` of `attrs`, every value escaped;
 * null, undefined and false values are left out.
 */
/** An attribute value: left out when null, undefined or false. */
export type AttrValue = string | number | boolean | null | undefined;

export function attrs(list: Record<string, AttrValue>): string {
  let out = "";
  for (const key in list) {
    const v = list[key];
    if (v === null || v === undefined || v === false) continue;
    out += ` ${key}="${esc(v)}"`;
  }
  return out;
}

/** An SVG element of `tag` with attributes and optional inner markup (already escaped). */
export function tag(name: string, list: Record<string, AttrValue>, inner?: string): string {
  return inner === undefined || inner === "" ? `<${name}${attrs(list)}/>` : `<${name}${attrs(list)}>${inner}</${name}>`;
}

/** The markup of an icon: an SVG of class `ic` using the sprite symbol "#i-" + name. */
export function icon(name: string, extra = ""): string {
  return `<svg class="ic${extra ? " " + esc(extra) : ""}" aria-hidden="true"><use href="#i-${esc(name)}"></use></svg>`;
}
