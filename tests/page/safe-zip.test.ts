import { describe, expect, it } from "vitest";
import {
  DEFAULT_ZIP_LIMITS,
  inflateWithBudget,
  inspectZipEntries,
  safeUnzipSync,
  ZipLimitError,
  type ZipLimits,
} from "../../src/import/vendor/mindmap-formats/util/safe-zip";
import { deflateRaw, makeZip, type TestZipEntry } from "./helpers/zip-writer";

const text = (bytes: Uint8Array | undefined) => (bytes ? new TextDecoder().decode(bytes) : undefined);

function concat(...parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

/** Pseudo-random bytes that DEFLATE cannot shrink. */
function noise(length: number, seed = 1): Uint8Array {
  const out = new Uint8Array(length);
  let x = seed;
  for (let i = 0; i < length; i++) {
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    out[i] = x >>> 24;
  }
  return out;
}

describe("listing the central directory", () => {
  it("lists names, methods, sizes and data offsets in directory order", () => {
    const zip = makeZip([
      { name: "a.txt", data: "alpha alpha alpha" },
      { name: "dir/", method: 0 },
      { name: "b.bin", data: "beta", method: 0 },
    ]);
    const entries = inspectZipEntries(zip);
    expect(entries.map((e) => [e.name, e.compression, e.uncompressedSize])).toEqual([
      ["a.txt", 8, 17],
      ["dir/", 0, 0],
      ["b.bin", 0, 4],
    ]);
    const stored = entries[2];
    expect(text(zip.subarray(stored.dataOffset, stored.dataOffset + stored.compressedSize))).toBe("beta");
  });

  it("decodes names one character per byte whatever the UTF-8 flag says", () => {
    const zip = makeZip([{ name: "caf\u00c3\u00a9.txt", data: "x" }]);
    expect(inspectZipEntries(zip)[0].name).toBe("caf\u00c3\u00a9.txt");
  });

  it("reads ZIP64 end records and extra fields", () => {
    const zip = makeZip(
      [
        { name: "one.txt", data: "first", zip64: true },
        { name: "two.txt", data: "second", method: 0, zip64: true },
      ],
      { zip64End: true },
    );
    const entries = inspectZipEntries(zip);
    expect(entries.map((e) => [e.name, e.uncompressedSize])).toEqual([
      ["one.txt", 5],
      ["two.txt", 6],
    ]);
    const table = safeUnzipSync(zip);
    expect(text(table.get("one.txt"))).toBe("first");
    expect(text(table.get("two.txt"))).toBe("second");
  });

  it("finds the end record behind the longest comment and no further", () => {
    const archive = makeZip([{ name: "a.txt", data: "a" }]);
    expect(inspectZipEntries(makeZip([{ name: "a.txt", data: "a" }], { comment: "c".repeat(65_535) }))).toHaveLength(1);
    // The record may start at most 65,559 bytes before the end.
    expect(inspectZipEntries(concat(archive, new Uint8Array(65_537)))).toHaveLength(1);
    expect(() => inspectZipEntries(concat(archive, new Uint8Array(65_538)))).toThrow(
      "Invalid ZIP: end of central directory not found",
    );
  });

  it("lists an archive of 4,097 entries: the entry limit belongs to extraction", () => {
    const entries: TestZipEntry[] = Array.from({ length: 4097 }, (_, i) => ({ name: `f${i}`, method: 0 }));
    const zip = makeZip(entries);
    expect(inspectZipEntries(zip)).toHaveLength(4097);
    expect(() => safeUnzipSync(zip)).toThrow(new ZipLimitError("ZIP exceeds max entry count (4096)"));
  }, 30_000);

  const good = makeZip([{ name: "a.txt", data: "hello" }]);
  const endAt = good.length - 22;
  const withByte = (pos: number, value: number) => {
    const copy = good.slice();
    copy[pos] = value;
    return copy;
  };
  const tooLarge64 = (() => {
    const zip = makeZip([{ name: "a.txt", data: "hello", zip64: true }]);
    const entry = inspectZipEntries(zip)[0];
    // The ZIP64 extra block follows the name in the central record; make the
    // uncompressed size's high word 0x00200000 (2^53 and more).
    const centralName = zip.length - 22 - (46 + 5 + 28) + 46;
    const valueAt = centralName + 5 + 4;
    zip[valueAt + 6] = 0x20;
    return { zip, entry };
  })();
  it.each([
    ["a buffer shorter than an end record", new Uint8Array(21), "Invalid ZIP: end of central directory not found"],
    ["no end record at all", new Uint8Array(100), "Invalid ZIP: end of central directory not found"],
    ["an entry count that cannot fit", makeZip([{ name: "a", data: "a" }], { declaredCount: 60 }), "Invalid ZIP: declared entry count does not fit the archive"],
    ["a damaged central signature", withByte(endAt - 51, 0), "ZIP central directory signature mismatch"],
    ["a damaged local signature", withByte(0, 0), "ZIP local header signature mismatch"],
    ["a ZIP64 value beyond 2^53 - 1", tooLarge64.zip, "ZIP zip64 size exceeds safe integer range"],
  ])("refuses %s", (_, zip, message) => {
    let error: unknown;
    try {
      inspectZipEntries(zip);
    } catch (e) {
      error = e;
    }
    expect(error).toBeInstanceOf(ZipLimitError);
    expect((error as Error).name).toBe("ZipLimitError");
    expect((error as Error).message).toBe(message);
  });
});

describe("extracting", () => {
  it("extracts stored and deflated entries, ignores CRCs, leaves out directories", () => {
    const zip = makeZip([
      { name: "dir/", method: 0 },
      { name: "dir/deflated.txt", data: "deflated text ".repeat(20) },
      { name: "stored.txt", data: "stored", method: 0, crc: 0x12345678 },
      { name: "empty.txt", method: 0 },
    ]);
    const table = safeUnzipSync(zip);
    expect([...table.keys()]).toEqual(["dir/deflated.txt", "stored.txt", "empty.txt"]);
    expect(text(table.get("dir/deflated.txt"))).toBe("deflated text ".repeat(20));
    expect(text(table.get("stored.txt"))).toBe("stored");
    expect(table.get("empty.txt")).toEqual(new Uint8Array(0));
  });

  it("keeps the last of two entries with the same name, and names that look like prototype keys are plain keys", () => {
    const zip = makeZip([
      { name: "__proto__", data: "first" },
      { name: "constructor", data: "c" },
      { name: "__proto__", data: "second" },
    ]);
    const table = safeUnzipSync(zip);
    expect(text(table.get("__proto__"))).toBe("second");
    expect([...table.keys()]).toEqual(["__proto__", "constructor"]);
    expect(Object.getPrototypeOf({})).toBe(Object.prototype);
  });

  it("takes a stored entry declaring 0 bytes with its data, and a deflated one declaring 0 as empty", () => {
    const zip = makeZip([
      { name: "stored", data: "kept", method: 0, uncompressedSize: 0 },
      { name: "deflated", data: "dropped", uncompressedSize: 0 },
    ]);
    const table = safeUnzipSync(zip);
    expect(text(table.get("stored"))).toBe("kept");
    expect(table.get("deflated")).toEqual(new Uint8Array(0));
  });

  it("accepts output shorter than declared", () => {
    const zip = makeZip([{ name: "short", data: "abc", uncompressedSize: 10 }]);
    expect(text(safeUnzipSync(zip).get("short"))).toBe("abc");
  });

  it("inflates entries larger than one 16 KiB slice", () => {
    const big = noise(40_000);
    const table = safeUnzipSync(makeZip([{ name: "noise", data: big }]));
    // Buffer comparison: a deep equality over 40,000 elements is slow.
    expect(Buffer.from(table.get("noise")!).equals(Buffer.from(big))).toBe(true);
  });

  const bomb = deflateRaw(new Uint8Array(1_000_000));
  const small = (limits: Partial<ZipLimits>): ZipLimits => ({ ...DEFAULT_ZIP_LIMITS, ...limits });
  it.each([
    [
      "a declared ratio bomb, before inflating",
      makeZip([{ name: "bomb", payload: bomb.subarray(0, 100), uncompressedSize: 1_000_000 }]),
      DEFAULT_ZIP_LIMITS,
      "ZIP compression ratio 10000.0 exceeds limit (200)",
    ],
    [
      "an entry that inflates past its declared size",
      makeZip([{ name: "liar", payload: bomb, uncompressedSize: 100 }]),
      small({ maxCompressionRatio: 1e9 }),
      /^ZIP entry exceeded allowed uncompressed size during inflate \((\d+) > 100\)$/,
    ],
    [
      "a compressed total of 0 with data declared",
      makeZip([{ name: "nothing", payload: new Uint8Array(0), uncompressedSize: 5 }]),
      DEFAULT_ZIP_LIMITS,
      "ZIP compression ratio Infinity exceeds limit (200)",
    ],
    [
      "method 12",
      makeZip([{ name: "x.bz2", data: "abc", method: 12 }]),
      DEFAULT_ZIP_LIMITS,
      'Unsupported ZIP compression method 12 for "x.bz2"',
    ],
    [
      "a declared total above the limit",
      makeZip([
        { name: "a", data: noise(600), method: 0 },
        { name: "b", data: noise(600), method: 0 },
      ]),
      small({ maxUncompressedBytes: 1000 }),
      "ZIP declared uncompressed total exceeds limit (1200 > 1000)",
    ],
    [
      "a payload past the archive end",
      makeZip([{ name: "long", data: "abc", method: 0, compressedSize: 5000 }]),
      DEFAULT_ZIP_LIMITS,
      'ZIP entry "long" payload extends past archive end',
    ],
    [
      "an archive above the compressed limit",
      makeZip([{ name: "a", data: "a" }]),
      small({ maxCompressedBytes: 10 }),
      /^ZIP archive exceeds max compressed size \(\d+ > 10\)$/,
    ],
    [
      "a stored entry longer than the space left",
      makeZip([{ name: "s", data: "0123456789", method: 0, uncompressedSize: 4 }]),
      DEFAULT_ZIP_LIMITS,
      'ZIP stored entry "s" exceeds allowed size (10 > 4)',
    ],
  ])("refuses %s", (_, zip, limits, message) => {
    expect(() => safeUnzipSync(zip, limits)).toThrow(ZipLimitError);
    expect(() => safeUnzipSync(zip, limits)).toThrow(message);
  });

  it("cuts a lying entry off within one slice's output", () => {
    // Incompressible data: each 16 KiB slice inflates to about 16 KiB.
    const zip = makeZip([{ name: "liar", data: noise(200_000), uncompressedSize: 100 }]);
    try {
      safeUnzipSync(zip, { ...DEFAULT_ZIP_LIMITS, maxCompressionRatio: 1e9 });
      expect.unreachable();
    } catch (error) {
      const produced = Number(/\((\d+) > 100\)$/.exec((error as Error).message)?.[1]);
      expect(produced).toBeGreaterThan(100);
      expect(produced).toBeLessThanOrEqual(2 * 16_384);
    }
  });

  it("passes the inflater's own error for damaged data and refuses an unfinished stream", () => {
    const data = deflateRaw(noise(5000));
    const damaged = makeZip([{ name: "d", payload: new Uint8Array([0xff, 0xff, 0xff]), uncompressedSize: 10 }]);
    let error: unknown;
    try {
      safeUnzipSync(damaged, { ...DEFAULT_ZIP_LIMITS, maxCompressionRatio: 1e9 });
    } catch (e) {
      error = e;
    }
    expect(error).toBeInstanceOf(Error);
    expect(error).not.toBeInstanceOf(ZipLimitError);
    // Truncated data: fflate reports an unexpected end when told the slice was the last.
    expect(() => inflateWithBudget(data.subarray(0, 100), 5000)).toThrow();
    expect(() => inflateWithBudget(data, 0)).toThrow("ZIP inflate budget exhausted");
    expect(inflateWithBudget(new Uint8Array(0), 10)).toEqual(new Uint8Array(0));
    expect(inflateWithBudget(data, 5000)).toEqual(noise(5000));
  });
});
