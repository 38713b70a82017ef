/**
 * HTML-to-text functions shared by the readers whose formats store notes or
 * labels as HTML fragments. They work on the text with regular expressions,
 * never through a DOM, so nothing in the fragment is ever loaded or run.
 */

const REFERENCE = /&(#x[0-9a-fA-F]+|#[0-9]+|[A-Za-z0-9_]+);/g;
const NAMED: ReadonlyMap<string, string> = new Map([
  ["amp", "&"],
  ["lt", "<"],
  ["gt", ">"],
  ["quot", '"'],
  ["apos", "'"],
  ["nbsp", "\u00a0"],
]);
const REPLACEMENT = "\ufffd";
/** Line-break tags and the end tags of blocks: where one line ends. */
const LINE_END = /<\s*br\s*\/?\s*>|<\s*\/\s*(?:p|div|li|h[1-6])\s*>/gi;

/**
 * Replaces every tag (a "<", one or more characters other than ">", and a
 * ">") by `by`. A linear scan rather than a regular expression: with many
 * "<" and no ">" a backtracking match would take quadratic time.
 */
function replaceTags(text: string, by: string): string {
  let out = "";
  let from = 0;
  let open = text.indexOf("<");
  while (open >= 0) {
    const close = text.indexOf(">", open + 1);
    // No ">" after this "<" means none after any later "<" either.
    if (close < 0) break;
    if (close === open + 1) {
      open = text.indexOf("<", open + 1);
      continue;
    }
    out += text.slice(from, open) + by;
    from = close + 1;
    open = text.indexOf("<", from);
  }
  return out + text.slice(from);
}

function fromCodePoint(code: number): string {
  if (!Number.isInteger(code) || code < 0 || code > 0x10ffff) return REPLACEMENT;
  return String.fromCodePoint(code);
}

/** Replaces the character references this reader knows; any other name stays as written. */
function decodeReferences(text: string): string {
  return text.replace(REFERENCE, (whole, body: string) => {
    if (body.startsWith("#x")) return fromCodePoint(parseInt(body.slice(2), 16));
    if (body.startsWith("#")) return fromCodePoint(parseInt(body.slice(1), 10));
    return NAMED.get(body) ?? whole;
  });
}

/**
 * HTML to one line of plain text: every tag becomes a space, the numeric
 * references and the six named references amp, lt, gt, quot, apos and nbsp
 * are decoded (a numeric reference outside the Unicode range gives U+FFFD),
 * white space runs collapse to one space and the ends are trimmed.
 */
export function stripHtml(html: string): string {
  return decodeReferences(replaceTags(String(html), " "))
    .replace(/\s+/g, " ")
    .trim();
}

/**
 * HTML to plain text with one line per block: the text is split at line
 * breaks and at the end tags of paragraphs, divisions, list items and
 * headings; each part loses its tags and goes through `stripHtml`; empty
 * parts are dropped. An absent value gives the empty string.
 */
export function htmlStringToText(html: unknown): string {
  if (html === undefined || html === null) return "";
  return String(html)
    .split(LINE_END)
    .map((part) => stripHtml(replaceTags(part, "")))
    .filter((line) => line !== "")
    .join("\n");
}
