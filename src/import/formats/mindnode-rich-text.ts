/**
 * Flatteners for the rich text that MindNode stores in titles and notes:
 * RTF, HTML, or plain text, as a string or wrapped in a table.
 */
import { type PlistValue, plistText } from "../plist";
import { htmlStringToText } from "../vendor/mindmap-formats/util/html";

const RTF_SIGNATURE = /^\s*\{\\rtf/;
const HTML_START =
  /^\s*(?:<!doctype html|<(?:p|span|div|br|html|body|b|i|u|strong|em|font|ul|ol|li|h[1-6])(?=[\s>/]))/i;

function isTable(value: unknown): value is { [key: string]: PlistValue } {
  return typeof value === "object" && value !== null && !Array.isArray(value) && !(value instanceof Uint8Array);
}

function isEmpty(value: PlistValue | undefined): boolean {
  return value === undefined || value === null || value === "";
}

/** RTF or HTML markup to text, chosen by the RTF signature. */
function markupToText(text: string): string {
  return RTF_SIGNATURE.test(text) ? rtfToText(text) : htmlToText(text);
}

/**
 * A rich value as plain text. Absent or null gives "". A table uses its
 * non-empty `htmlText`, else `text`, else `string`, read as RTF when it
 * carries the RTF signature and as HTML otherwise. Any other value is turned
 * into text and read as RTF or HTML when it starts like one, else trimmed.
 */
export function richToText(value: PlistValue | undefined): string {
  if (value === undefined || value === null) return "";
  if (isTable(value)) {
    const inner = !isEmpty(value.htmlText) ? value.htmlText : !isEmpty(value.text) ? value.text : value.string;
    return isEmpty(inner) ? "" : markupToText(plistText(inner));
  }
  const text = plistText(value);
  if (RTF_SIGNATURE.test(text)) return rtfToText(text);
  if (HTML_START.test(text)) return htmlToText(text);
  return text.trim();
}

/**
 * Removes every `<name ...>...</name>` element, any case, with its contents.
 * Searches with indexOf so that an element that is never closed costs one
 * scan, not one scan per opening tag.
 */
function removeElements(html: string, name: string): string {
  const lower = html.toLowerCase();
  const opening = new RegExp(`<${name}(?=[\\s>/])`, "g");
  const closing = `</${name}`;
  let out = "";
  let from = 0;
  for (;;) {
    opening.lastIndex = from;
    const open = opening.exec(lower);
    if (!open) break;
    const close = lower.indexOf(closing, open.index);
    if (close < 0) break;
    const end = lower.indexOf(">", close);
    if (end < 0) break;
    out += html.slice(from, open.index);
    from = end + 1;
  }
  return out + html.slice(from);
}

function removeComments(html: string): string {
  let out = "";
  let from = 0;
  for (;;) {
    const open = html.indexOf("<!--", from);
    if (open < 0) break;
    const close = html.indexOf("-->", open + 4);
    if (close < 0) break;
    out += html.slice(from, open);
    from = close + 3;
  }
  return out + html.slice(from);
}

/**
 * HTML to text with one line per block, leaving out comments and the
 * contents of `head`, `style`, `script` and `title`.
 */
export function htmlToText(html: string): string {
  let text = removeComments(html);
  for (const name of ["head", "style", "script", "title"]) text = removeElements(text, name);
  return htmlStringToText(text);
}

// --- RTF -------------------------------------------------------------------

const BACKSLASH = "\u0001";
const OPEN_BRACE = "\u0002";
const CLOSE_BRACE = "\u0003";
const UNICODE_MARK = "\u0004";

const SYMBOL_WORDS: ReadonlyMap<string, string> = new Map([
  ["line", "\n"],
  ["tab", "\t"],
  ["emdash", "\u2014"],
  ["endash", "\u2013"],
  ["bullet", "\u2022"],
  ["lquote", "\u2018"],
  ["rquote", "\u2019"],
  ["ldblquote", "\u201c"],
  ["rdblquote", "\u201d"],
  ["emspace", "\u2003"],
  ["enspace", "\u2002"],
]);

function rtfDecoder(text: string): TextDecoder {
  const match = /\\ansicpg(\d+)/.exec(text);
  const page = match ? Number(match[1]) : 0;
  const label = page === 65001 ? "utf-8" : page === 10000 ? "macintosh" : page === 0 ? "windows-1252" : `windows-${page}`;
  try {
    return new TextDecoder(label);
  } catch {
    // A code page the decoder does not know: the RTF default.
    return new TextDecoder("windows-1252");
  }
}

function placeholderFor(char: string): string {
  return char === "\\" ? BACKSLASH : char === "{" ? OPEN_BRACE : char === "}" ? CLOSE_BRACE : char;
}

/**
 * Replaces `\ucN` and `\uN` escapes, dropping the fallback characters that
 * follow each `\uN` (a hexadecimal byte escape counts as one character).
 */
function replaceUnicodeEscapes(text: string): string {
  const escape = /\\uc(\d+) ?|\\u(-?\d+) ?/g;
  let skip = 1;
  let out = "";
  let from = 0;
  for (let match = escape.exec(text); match; match = escape.exec(text)) {
    out += text.slice(from, match.index);
    let next = match.index + match[0].length;
    if (match[1] !== undefined) {
      skip = Number(match[1]);
      out += UNICODE_MARK;
    } else {
      const unit = ((Number(match[2]) % 65536) + 65536) % 65536;
      out += UNICODE_MARK + placeholderFor(String.fromCharCode(unit));
      for (let n = 0; n < skip && next < text.length; n++) {
        next += /^\\'[0-9a-fA-F]{2}/.test(text.slice(next, next + 4)) ? 4 : 1;
      }
    }
    from = next;
    escape.lastIndex = next;
  }
  return out + text.slice(from);
}

function decodeHexRuns(text: string, decoder: TextDecoder): string {
  return text.replace(/(?:\\'[0-9a-fA-F]{2})+/g, (run) => {
    const bytes = new Uint8Array(run.length / 4);
    for (let i = 0; i < bytes.length; i++) bytes[i] = parseInt(run.slice(i * 4 + 2, i * 4 + 4), 16);
    return decoder.decode(bytes);
  });
}

/**
 * RTF to plain text: paragraphs and line breaks become line breaks, the
 * usual typographic control words their characters, Unicode and
 * hexadecimal escapes are decoded (the latter with the document's code
 * page), font, colour and other destination groups are dropped, and every
 * other control word and brace is removed. The result is trimmed.
 */
export function rtfToText(rtf: string): string {
  const decoder = rtfDecoder(rtf);
  let text = rtf.replace(/\\([\\{}])/g, (_, char: string) => placeholderFor(char));
  text = text.replace(/\{\\(?:fonttbl|colortbl|expandedcolortbl|\*)(?:[^{}]|\{[^{}]*\})*\}/g, "");
  text = replaceUnicodeEscapes(text);
  // A backslash before a line end is a paragraph break in RTF, as writers
  // on the Mac emit for line breaks inside a text.
  text = text.replace(/\\par(d?)(?![a-zA-Z]) ?|\\\r?\n/g, (_, d: string | undefined) => (d ? "" : "\n"));
  text = text.replace(
    /\\(line|tab|emdash|endash|bullet|lquote|rquote|ldblquote|rdblquote|emspace|enspace)(?![a-zA-Z]) ?/g,
    (_, word: string) => SYMBOL_WORDS.get(word) ?? "",
  );
  text = text.replace(/\\~/g, "\u00a0");
  text = decodeHexRuns(text, decoder);
  text = text.replace(/\\[a-zA-Z]+(?:-?\d+)? ?/g, "").replace(/[{}]/g, "");
  text = text.replace(/[ \t]+/g, " ").replace(/ *\n */g, "\n");
  return text
    .replace(/\u0004/g, "")
    .replace(/\u0001/g, "\\")
    .replace(/\u0002/g, "{")
    .replace(/\u0003/g, "}")
    .trim();
}
