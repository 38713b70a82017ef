/**
 * The import bundle: turns a file of a foreign mind-map format, or a map file
 * of the program's own format, into a map record. Published to the page as
 * `window.OpalwrightImport`; nothing here writes anything.
 */
import { type ImportTree } from "./canonical";
import { IMPORT_ACCEPT, sniffFormat, titleFromName, type ImportFormat, type ZipNameLister } from "./detect";
import { importFileDigest } from "./digest";
import { decodeBytes, toBytes, type ByteInput } from "./text";
import { importTreeToMap, safeColor, type ConversionContext } from "./to-map";
import { parseFreemind } from "./formats/freemind";
import { parseImxFile } from "./formats/imx";
import { parseItmz } from "./formats/itmz";
import { parseMarkdown } from "./formats/markdown";
import { parseMindnode } from "./formats/mindnode";
import { parseOpalwrightJson } from "./formats/opalwright";
import { parseOpml } from "./formats/opml";
import { parseXmind } from "./formats/xmind";
import { inspectZipEntries } from "./zip";
import type { MapRecord } from "../../page/src/model/types";

export type { ImportTree, ImportTreeNode } from "./canonical";
export type { ConversionContext } from "./to-map";
export type { ImportFormat, DetectedFormat, ZipNameLister } from "./detect";

/** One file to import. `text`, when given, is used instead of decoding `bytes`. */
export interface ImportInput {
  /** The file's name, possibly with folders; gives the extension and the title. */
  name?: string;
  bytes?: ByteInput | null;
  text?: string | null;
}

/** A reader of a text format: the decoded text and the title hint in, a tree out; throws a user-facing error. */
export type TextReader = (text: string, hint: string) => ImportTree;

/** A reader of an archive or binary format: the file's bytes and the title hint in, a tree out. */
export type BinaryReader = (bytes: Uint8Array, hint: string) => ImportTree;

/** The formats read from bytes rather than text. */
export type BinaryFormat = "xmind" | "itmz" | "mindnode" | "imx";

/**
 * The archive and binary readers and the zip entry lister. Formats without a
 * reader here are refused with the unsupported-type message.
 */
export interface FormatSupport {
  binary: { [K in BinaryFormat]?: BinaryReader };
  listZipNames?: ZipNameLister | null;
}

/** The readers built into this bundle. */
export const BUILT_IN_SUPPORT: FormatSupport = {
  binary: { xmind: parseXmind, itmz: parseItmz, mindnode: parseMindnode, imx: parseImxFile },
  // Lists the central directory only: detection inflates nothing.
  listZipNames: (bytes) => inspectZipEntries(bytes).map((entry) => entry.name),
};

export const UNSUPPORTED_MESSAGE =
  "Unsupported file type. Try OPML, Markdown, FreeMind, XMind, iThoughts, MindNode, or Opalwright JSON.";

const TEXT_READERS: { [K in ImportFormat]?: TextReader } = {
  opml: parseOpml,
  markdown: parseMarkdown,
  freemind: parseFreemind,
};

const BINARY_ONLY: { [K in BinaryFormat]?: string } = {
  xmind: "XMind files must be read as binary.",
  itmz: "iThoughts files must be read as binary.",
  mindnode: "MindNode files must be read as binary.",
};

/**
 * The tree of one file as its format's reader returns it (not yet reduced to
 * one root), using `support` for the archive formats. Throws an error whose
 * message is meant for the user.
 */
export function parseImportToTreeWith(input: ImportInput, support: FormatSupport): ImportTree {
  const name = input?.name === undefined || input?.name === null ? "" : String(input.name);
  const bytes = input?.bytes !== undefined && input?.bytes !== null ? toBytes(input.bytes) : null;
  let text: string;
  if (input?.text !== undefined && input?.text !== null) text = String(input.text);
  else if (bytes) text = decodeBytes(bytes);
  else text = "";

  const format = sniffFormat(name, bytes, text, support.listZipNames);
  const hint = titleFromName(name);
  if (format === "") throw new Error(UNSUPPORTED_MESSAGE);
  if (format === "json" || format === "opalwright") return parseOpalwrightJson(text);
  const textReader = TEXT_READERS[format];
  if (textReader) return textReader(text, hint);

  const binaryFormat = format as BinaryFormat;
  let data = bytes;
  if (!data) {
    const message = BINARY_ONLY[binaryFormat];
    if (message) throw new Error(message);
    // A plain-text iMindMap outline may come as text alone.
    data = new TextEncoder().encode(text);
  }
  const reader = support.binary[binaryFormat];
  if (!reader) throw new Error(UNSUPPORTED_MESSAGE);
  return reader(data, hint);
}

/** `parseImportToTreeWith` and the bundle's own readers. */
export function parseImportToTree(input: ImportInput): ImportTree {
  return parseImportToTreeWith(input, BUILT_IN_SUPPORT);
}

/** The map record of one file: its tree converted with the page's ids, clock and palette. */
export function parseImportToMap(input: ImportInput, ctx: ConversionContext): MapRecord {
  return importTreeToMap(parseImportToTree(input), ctx);
}

/** What the bundle publishes as `window.OpalwrightImport`. */
export interface OpalwrightImportApi {
  parseImportToTree: (input: ImportInput) => ImportTree;
  parseImportToMap: (input: ImportInput, ctx: ConversionContext) => MapRecord;
  importFileDigest: (bytes: ByteInput) => Promise<string>;
  decodeBytes: (bytes: ByteInput) => string;
  safeColor: (value: unknown) => string | null;
  IMPORT_ACCEPT: string;
}

export const OpalwrightImport: OpalwrightImportApi = Object.freeze({
  parseImportToTree,
  parseImportToMap,
  importFileDigest,
  decodeBytes,
  safeColor,
  IMPORT_ACCEPT,
});

declare global {
  interface Window {
    OpalwrightImport?: OpalwrightImportApi;
  }
}

if (typeof window !== "undefined") window.OpalwrightImport = OpalwrightImport;
