/**
 * The table the per-node memos are kept in answers like a Map for any
 * string key: keys an object would take from its prototype or turn into
 * array indexes are plain entries too.
 */
import { describe, expect, it } from "vitest";
import { IdTable } from "../../page/src/model/id-table";

const KEYS = ["n1", "__proto__", "constructor", "toString", "hasOwnProperty", "0", "42", "-1", "", "\u0000find-ring", "a b"];

describe("IdTable", () => {
  it.each(KEYS)("keeps, finds and drops the key %j as a Map does", (key) => {
    const table = new IdTable<number>();
    const map = new Map<string, number>();
    for (const t of [table, map]) {
      expect(t.has(key)).toBe(false);
      expect(t.get(key)).toBeUndefined();
      t.set(key, 1);
      t.set(key, 2);
      t.set("other", 3);
    }
    expect(table.get(key)).toBe(2);
    expect(table.has(key)).toBe(true);
    expect(table.size).toBe(map.size);
    expect(new Map(table.entries())).toEqual(map);
    expect(table.delete(key)).toBe(true);
    expect(table.delete(key)).toBe(false);
    expect(table.has(key)).toBe(false);
    expect(table.size).toBe(1);
    expect(table.keys()).toEqual(["other"]);
  });

  it("counts every key once through sets, deletes and a clear", () => {
    const table = new IdTable<string>();
    for (const k of KEYS) table.set(k, k);
    for (const k of KEYS) table.set(k, k + "!");
    expect(table.size).toBe(KEYS.length);
    expect([...table].map(([k]) => k).sort()).toEqual([...KEYS].sort());
    // Deleting while walking the keys leaves the rest in place.
    for (const k of table.keys()) if (k.startsWith("n") || k === "0") table.delete(k);
    expect(table.size).toBe(KEYS.length - 2);
    expect(table.get("42")).toBe("42!");
    table.clear();
    expect(table.size).toBe(0);
    expect(table.has("__proto__")).toBe(false);
    table.set("__proto__", "again");
    expect(table.get("__proto__")).toBe("again");
    expect(table.size).toBe(1);
  });
});
