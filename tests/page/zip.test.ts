import { describe, expect, it } from "vitest";
import { readZip, zipText } from "../../src/import/zip";
import { deflateRaw, makeZip } from "./helpers/zip-writer";

const TOO_LARGE = "Could not import archive \u2014 it is too large or damaged.";
const NOT_VALID = "Could not read archive \u2014 file is not a valid ZIP.";

describe("readZip", () => {
  const good = makeZip([{ name: "content.json", data: "x".repeat(5000) + "{}" }]);
  it.each([
    ["the reader's own checks", good.subarray(0, good.length - 30), TOO_LARGE],
    ["an unsupported method", makeZip([{ name: "a", data: "a", method: 12 }]), TOO_LARGE],
    ["not an archive at all", new TextEncoder().encode("PK but nothing more"), TOO_LARGE],
    ["damaged DEFLATE data, found by the inflater", makeZip([{ name: "a", payload: new Uint8Array([0xff, 0xff, 0xff, 0xff]), uncompressedSize: 4 }]), NOT_VALID],
  ])("turns a failure of %s into one message", (_, bytes, message) => {
    expect(() => readZip(bytes)).toThrow(new Error(message));
  });

  it("gives the second message when truncated DEFLATE data ends early", () => {
    let x = 7;
    const data = Uint8Array.from({ length: 5000 }, () => (x = (Math.imul(x, 1103515245) + 12345) >>> 0) >>> 24);
    const payload = deflateRaw(data);
    const zip = makeZip([{ name: "a.bin", payload: payload.subarray(0, payload.length >> 1), uncompressedSize: data.length }]);
    expect(() => readZip(zip)).toThrow(new Error(NOT_VALID));
  });
});

describe("zipText", () => {
  const table = readZip(
    makeZip([
      { name: "Content.JSON", data: "first" },
      { name: "content.Json", data: "second" },
      { name: "exact.xml", data: "exact" },
      { name: "empty.xml", data: "" },
      { name: "latin.xml", data: new Uint8Array([0x3c, 0x3f, 0x78, 0x6d, 0x6c, 0x20, ...new TextEncoder().encode('encoding="iso-8859-1"?>'), 0xe9]) },
    ]),
  );
  it.each([
    ["an exact name", ["exact.xml"], "exact"],
    ["the first given name that exists", ["missing.xml", "exact.xml"], "exact"],
    ["a name differing in case, the later key winning", ["content.json"], "second"],
    ["an empty entry as empty text", ["empty.xml"], ""],
    ["nothing", ["missing.xml"], null],
  ])("finds %s", (_, names, expected) => {
    expect(zipText(table, ...names)).toBe(expected);
  });

  it("decodes the entry like any imported text", () => {
    expect(zipText(table, "latin.xml")?.endsWith("\u00e9")).toBe(true);
  });
});
