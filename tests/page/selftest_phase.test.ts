import { describe, expect, it } from "vitest";
import { reportText } from "../../page/src/selftest/checks";
import { parsePhase, selfTestPhase, setSelfTestPhase } from "../../page/src/selftest/phase";

const NOW = 1_800_000_000_000;
const reload = {
  phase: "reload",
  at: NOW,
  checks: [{ name: "a", passed: true }],
  mapId: "m",
  word: "w",
  food: "f",
  leaf: "l",
  leafWas: { x: 1, y: 2, side: 1 },
  organic: "k1",
  classic: "k2",
  wordCentre: { x: 1, y: 2 },
  foodCentre: { x: 3, y: 4 },
};

describe("the phase record", () => {
  it.each([
    ["a fresh reload record", reload, "reload"],
    ["a done record", { phase: "done", at: NOW, checks: [] }, "done"],
    ["a record two minutes old", { ...reload, at: NOW - 120_000 }, "reload"],
    ["a record older than two minutes", { ...reload, at: NOW - 120_001 }, null],
    ["a record from a clock more than two minutes ahead", { ...reload, at: NOW + 120_001 }, null],
    ["an unknown phase", { ...reload, phase: "later" }, null],
    ["checks that are not checks", { phase: "done", at: NOW, checks: [{ name: 1, passed: true }] }, null],
    ["a reload record without the dragged centres", { ...reload, wordCentre: null }, null],
    ["no time", { ...reload, at: "now" }, null],
    ["not an object", "reload", null],
  ])("%s reads as %s", (_what, value, phase) => {
    expect(parsePhase(value, NOW)?.phase ?? null).toBe(phase);
  });

  it("round-trips through storage, and unreadable or refused storage reads as absent", () => {
    const items = new Map<string, string>();
    const storage = {
      getItem: (k: string) => items.get(k) ?? null,
      setItem: (k: string, v: string) => void items.set(k, v),
      removeItem: (k: string) => void items.delete(k),
    };
    expect(setSelfTestPhase({ phase: "done", at: NOW, checks: [] }, storage)).toBe(true);
    expect([...items.keys()]).toEqual(["orbitnotes.unified.selftest.phase"]);
    expect(selfTestPhase(storage, NOW)?.phase).toBe("done");
    items.set("orbitnotes.unified.selftest.phase", "{not json");
    expect(selfTestPhase(storage, NOW)).toBeNull();
    const full = { ...storage, setItem: () => { throw new Error("quota"); } };
    expect(setSelfTestPhase({ phase: "done", at: NOW, checks: [] }, full)).toBe(false);
    expect(setSelfTestPhase(null, storage)).toBe(true);
    expect(items.size).toBe(0);
  });
});

describe("the report text", () => {
  it("names the number of checks on a pass and the failed names in run order on a failure", () => {
    expect(reportText([{ name: "a", passed: true }, { name: "b", passed: true }])).toEqual({ title: "SELFTEST PASS: 2 checks", text: "SELFTEST PASS: 2 checks" });
    expect(reportText([{ name: "z", passed: false }, { name: "a", passed: true }, { name: "b", passed: false }])).toEqual({
      title: "SELFTEST FAIL",
      text: "SELFTEST FAIL\nz\nb",
    });
  });
});
