/** Recognising a file's format from its name, magic bytes, text head and archive entries. */
import { DEFAULT_TITLE } from "./canonical";

/** The formats the importers read; "" means none was recognised. */
export type ImportFormat = "opml" | "markdown" | "freemind" | "xmind" | "itmz" | "mindnode" | "imx" | "json" | "opalwright";
export type DetectedFormat = ImportFormat | "";

/** Formats by lower-cased file extension. */
export const EXT: Readonly<Record<string, ImportFormat>> = Object.freeze({
  opml: "opml",
  md: "markdown",
  markdown: "markdown",
  mm: "freemind",
  xmind: "xmind",
  itmz: "itmz",
  mindnode: "mindnode",
  imx: "imx",
  json: "json",
  opalwright: "opalwright",
});

export { IMPORT_ACCEPT } from "./accept";

/** Largest archive whose entries are listed (the archive reader's own limit). */
export const ZIP_SNIFF_MAX_BYTES = 64 * 1024 * 1024;
/** Most entries an archive may list to be recognised. */
export const ZIP_SNIFF_MAX_ENTRIES = 4096;

/**
 * Lists the entry names of a zip archive from its central directory without
 * inflating anything; throws when the archive cannot be listed.
 */
export type ZipNameLister = (bytes: Uint8Array) => string[];

const hasOwn = (obj: object, key: string): boolean => Object.prototype.hasOwnProperty.call(obj, key);

/** The format `EXT` gives an extension, or "". */
export function formatOfExtension(ext: string): DetectedFormat {
  return hasOwn(EXT, ext) ? EXT[ext] : "";
}

/**
 * The lower-cased text after the last "." of the trimmed name ("" without a
 * dot). Folders are not removed first: a dot in a folder name counts.
 */
export function extensionOf(name: string): string {
  const trimmed = String(name ?? "").trim().toLowerCase();
  const dot = trimmed.lastIndexOf(".");
  return dot < 0 ? "" : trimmed.slice(dot + 1);
}

/** The last path segment of a name (after the last "/" or "\"). */
export function lastPathSegment(name: string): string {
  const text = String(name ?? "");
  return text.slice(Math.max(text.lastIndexOf("/"), text.lastIndexOf("\\")) + 1);
}

/**
 * The title hint for a file: its last path segment, without ".zip" when the
 * part before it has a known extension, cut at its last dot unless that dot
 * is the first character. Never empty.
 */
export function titleFromName(name: string): string {
  let segment = lastPathSegment(name);
  if (segment === "") return DEFAULT_TITLE;
  if (segment.toLowerCase().endsWith(".zip")) {
    const inner = segment.slice(0, -4);
    if (formatOfExtension(extensionOf(inner)) !== "") segment = inner;
  }
  const dot = segment.lastIndexOf(".");
  const cut = dot > 0 ? segment.slice(0, dot) : segment;
  return cut === "" ? DEFAULT_TITLE : cut;
}

/**
 * The format an archive's entry names point to, or "" when the archive is too
 * large, cannot be listed, lists too many entries, or names nothing known.
 * Names compare without regard to case; only the MindNode rule looks inside
 * folders.
 */
export function sniffZip(bytes: Uint8Array, listZipNames: ZipNameLister | null | undefined): DetectedFormat {
  if (!listZipNames || bytes.length > ZIP_SNIFF_MAX_BYTES) return "";
  let names: string[];
  try {
    names = listZipNames(bytes);
  } catch {
    // Detection never fails: an unreadable archive is just not recognised.
    return "";
  }
  if (!Array.isArray(names) || names.length > ZIP_SNIFF_MAX_ENTRIES) return "";
  const lower = names.map((n) => String(n).toLowerCase());
  if (lower.includes("mapdata.xml")) return "itmz";
  if (lower.includes("content.json") || lower.includes("content.xml")) return "xmind";
  if (lower.some((n) => n === "data.xml" || n.endsWith(".imx"))) return "imx";
  if (lower.some((n) => n === "contents.xml" || n.endsWith("/contents.xml"))) return "mindnode";
  return "";
}

const BPLIST_MAGIC = "bplist00";
const HEAD_LENGTH = 200;
const OPML_TAG = /<opml(?![A-Za-z0-9_])/i;
const MAP_TAG = /<map(?![A-Za-z0-9_])/i;
// White space here stays within the line ([^\S\n]), so a marker alone on its
// line does not borrow the line break.
const MARKDOWN_LINE = /^(?:#{1,6}[^\S\n]|[^\S\n]*(?:[-*+]|\d+\.)[^\S\n])/m;

function startsWithMagic(bytes: Uint8Array, magic: string): boolean {
  if (bytes.length < magic.length) return false;
  for (let i = 0; i < magic.length; i++) if (bytes[i] !== magic.charCodeAt(i)) return false;
  return true;
}

/**
 * The format of a file, first match wins: a ".zip" name (its inner extension,
 * else its entries), a known extension, a binary property list, the head of
 * the text (XML, JSON, Markdown lines), a "PK" archive (its entries, else
 * XMind). Returns "" when nothing matches; never throws.
 */
export function sniffFormat(
  name: string,
  bytes: Uint8Array | null | undefined,
  text: string,
  listZipNames?: ZipNameLister | null,
): DetectedFormat {
  const ext = extensionOf(name);
  if (ext === "zip") {
    const inner = formatOfExtension(extensionOf(String(name ?? "").trim().slice(0, -4)));
    if (inner !== "") return inner;
    return bytes ? sniffZip(bytes, listZipNames) : "";
  }
  const byExt = formatOfExtension(ext);
  if (byExt !== "") return byExt;
  if (bytes && startsWithMagic(bytes, BPLIST_MAGIC)) return "mindnode";
  const head = String(text ?? "").replace(/^\s+/, "").slice(0, HEAD_LENGTH);
  if (head.startsWith("<")) {
    if (OPML_TAG.test(head)) return "opml";
    if (MAP_TAG.test(head)) return "freemind";
    return "opml";
  }
  if (head.startsWith("{") || head.startsWith("[")) return "json";
  if (MARKDOWN_LINE.test(head)) return "markdown";
  if (bytes && bytes.length >= 2 && bytes[0] === 0x50 && bytes[1] === 0x4b) {
    return sniffZip(bytes, listZipNames) || "xmind";
  }
  return "";
}
