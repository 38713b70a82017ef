import { describe, expect, it } from "vitest";
import { MAX_OBJECTS, parseBinaryPlist, parsePlist, plistText } from "../../src/import/plist";
import { AppleDate, bplist, marker, PSet, rawBplist, Real, Uid, Utf16 } from "./helpers/bplist-writer";

const DAMAGED = "Binary property list is damaged.";

describe("binary property lists", () => {
  it("decodes every kind of value", () => {
    const value = parsePlist(
      bplist({
        yes: true,
        no: false,
        nothing: null,
        small: 7,
        large: 2 ** 40,
        negative: -5,
        real: new Real(2.5),
        date: new AppleDate(0),
        data: new Uint8Array([1, 2, 3]),
        ascii: "plain text",
        accents: "caf\u00e9 \u2014 \u041c\u0438\u0440",
        wide: new Utf16("\ufeffBOM kept"),
        list: [1, "two"],
        set: new PSet(["only"]),
        uid: new Uid(9),
        long: "x".repeat(300),
      }),
    );
    expect(value).toEqual({
      yes: true,
      no: false,
      nothing: null,
      small: 7,
      large: 2 ** 40,
      negative: -5,
      real: 2.5,
      date: "2001-01-01T00:00:00.000Z",
      data: new Uint8Array([1, 2, 3]),
      ascii: "plain text",
      accents: "caf\u00e9 \u2014 \u041c\u0438\u0440",
      wide: "\ufeffBOM kept",
      list: [1, "two"],
      set: ["only"],
      uid: { UID: 9 },
      long: "x".repeat(300),
    });
  });

  it("decodes a shared table once and hands out the same value", () => {
    const shared = { title: "twice" };
    const value = parsePlist(bplist([shared, shared])) as unknown[];
    expect(value).toHaveLength(2);
    expect(value[0]).toBe(value[1]);
  });

  it("keeps prototype-like keys as plain keys", () => {
    const value = parsePlist(bplist(JSON.parse('{"__proto__": {"polluted": true}, "constructor": 1}'))) as Record<string, unknown>;
    expect(Object.getPrototypeOf(value)).toBeNull();
    expect(Object.keys(value)).toEqual(["__proto__", "constructor"]);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it("decodes nesting far deeper than the call stack", () => {
    const depth = 50_000;
    // Object i is a one-element array holding object i + 1; the last is empty.
    const objects: number[][] = [];
    for (let i = 0; i < depth - 1; i++) objects.push([0xa1, ...[(i + 1) >>> 24, ((i + 1) >>> 16) & 255, ((i + 1) >>> 8) & 255, (i + 1) & 255]]);
    objects.push([0xa0]);
    let value = parseBinaryPlist(rawBplist(objects, 0, { refSize: 4, offsetSize: 4 })) as unknown;
    let levels = 1;
    while (Array.isArray(value) && value.length === 1) {
      value = value[0];
      levels++;
    }
    expect(levels).toBe(depth);
  }, 30_000);

  it("refuses objects that overlap, which would multiply the decoding work", () => {
    const long = [...marker(5, 5000), ...new Array(5000).fill(0x41)];
    // One string object and a hundred more whose offsets all point at it.
    const objects = [[...marker(10, 101), ...Array.from({ length: 101 }, (_, i) => i + 1)], long];
    const buf = rawBplist(objects, 0, { offsetSize: 2, count: 102 });
    // rawBplist wrote two offsets; append the rest by rewriting the table.
    const table = buf.length - 32 - 4;
    const stringOffset = (buf[table + 2] << 8) | buf[table + 3];
    const rebuilt = new Uint8Array(table + 102 * 2 + 32);
    rebuilt.set(buf.subarray(0, table + 4));
    for (let i = 2; i < 102; i++) {
      rebuilt[table + i * 2] = stringOffset >> 8;
      rebuilt[table + i * 2 + 1] = stringOffset & 0xff;
    }
    rebuilt.set(buf.subarray(buf.length - 32), table + 102 * 2);
    expect(() => parseBinaryPlist(rebuilt)).toThrow(DAMAGED);
    // The same string referenced 101 times from one object is decoded once.
    const shared = rawBplist([[...marker(10, 101), ...new Array(101).fill(1)], long]);
    expect((parseBinaryPlist(shared) as string[]).every((item) => item.length === 5000)).toBe(true);
  });

  it("reads a marker byte outside the buffer as null", () => {
    const buf = rawBplist([[0xa1, 1], [0x09]]);
    // Point object 1's offset far past the end of the file.
    const table = buf.length - 32 - 2;
    buf[table + 1] = 250;
    expect(parseBinaryPlist(buf)).toEqual([null]);
  });

  const selfRef: Record<string, unknown> = {};
  selfRef.self = selfRef;
  const valid = rawBplist([[...marker(5, 2), 0x68, 0x69]]);
  it.each([
    ["a file shorter than 40 bytes", new Uint8Array([..."bplist00"].map((c) => c.charCodeAt(0))), "Binary property list is truncated."],
    ["a table that refers to itself", bplist(selfRef as never), DAMAGED],
    ["an offset size of 0", rawBplist([[0x09]], 0, { offsetSize: 0 }), DAMAGED],
    ["a reference size of 0", rawBplist([[0x09]], 0, { refSize: 0 }), DAMAGED],
    ["2,000,001 declared objects", rawBplist([[0x09]], 0, { count: MAX_OBJECTS + 1 }), DAMAGED],
    ["an offset table outside the file", rawBplist([[0x09]], 0, { tableOffset: 10_000 }), DAMAGED],
    ["an offset table running past the end", rawBplist([[0x09]], 0, { count: 40 }), DAMAGED],
    ["a top reference past the object count", rawBplist([[0x09]], 0, { top: 1 }), DAMAGED],
    ["a reference past the object count", rawBplist([[0xa1, 5]]), DAMAGED],
    ["a string longer than the file", rawBplist([[...marker(5, 200), 0x41]]), DAMAGED],
    ["an integer longer than the file", rawBplist([[0x1f]]), DAMAGED],
    ["an element run past the end", rawBplist([[...marker(10, 100), 0]]), DAMAGED],
  ])("refuses %s", (_, bytes, message) => {
    expect(() => parsePlist(bytes)).toThrow(message);
  });

  it("accepts the control case of the damaged ones", () => {
    expect(parsePlist(valid)).toBe("hi");
  });
});

describe("plistText", () => {
  it.each([
    ["a string", "s", "s"],
    ["null", null, "null"],
    ["bytes", new Uint8Array([1, 2]), "1,2"],
    ["a table", Object.create(null), "[object Object]"],
    ["a nested list with empty items", [1, [2, [3]], null, "x"], "1,2,3,,x"],
  ])("writes %s like String would", (_, value, expected) => {
    expect(plistText(value as never)).toBe(expected);
  });

  it("cuts the text of a list that shares one sublist at every level", () => {
    let list: unknown[] = ["leaf"];
    for (let i = 0; i < 60; i++) list = [list, list];
    expect(plistText(list as never).length).toBe(1 << 20);
  });
});
