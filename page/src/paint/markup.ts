/** Building SVG and HTML markup as text, with every outside value escaped. */

const ESCAPES: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

/** `value` as text safe inside markup and inside a double- or single-quoted attribute. */
export function esc(value: unknown): string {
  return String(value ?? "").replace(/[&<>"']/g, (c) => ESCAPES[c]);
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
