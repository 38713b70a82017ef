import { describe, expect, it } from "vitest";
import { cleanHint, cleanHints, hasHint, hintOf, isPinned, writeHint } from "../../page/src/model/hints";
import { mapOf } from "./model_fixtures";

describe("view hints", () => {
  it.each([
    { name: "not an object", hint: 5, want: null },
    { name: "missing y", hint: { x: 1 }, want: null },
    { name: "infinite x", hint: { x: Infinity, y: 0 }, want: null },
    { name: "string coordinates", hint: { x: "1", y: "2" }, want: null },
    { name: "falsy extras are dropped", hint: { x: 1, y: 2, side: 0, pinned: 0, rel: { x: 1, y: 1 }, bend: 0.005 }, want: { x: 1, y: 2, side: 1 } },
    { name: "left side and a real bend", hint: { x: 1, y: 2, side: -1, bend: -0.5 }, want: { x: 1, y: 2, side: -1, bend: -0.5 } },
    { name: "pinned with rel", hint: { x: 0, y: 0, pinned: "yes", rel: { x: 3, y: 4 } }, want: { x: 0, y: 0, side: 1, pinned: true, rel: { x: 3, y: 4 } } },
    { name: "pinned with a broken rel", hint: { x: 0, y: 0, pinned: true, rel: { x: 3 } }, want: { x: 0, y: 0, side: 1, pinned: true } },
    { name: "rel without pinned", hint: { x: 0, y: 0, rel: { x: 3, y: 4 } }, want: { x: 0, y: 0, side: 1 } },
    { name: "non-finite bend", hint: { x: 0, y: 0, bend: NaN }, want: { x: 0, y: 0, side: 1 } },
  ])("cleanHint: $name", ({ hint, want }) => {
    expect(cleanHint(hint)).toEqual(want);
  });

  it("keeps only the clean hints of the two drawings", () => {
    expect(cleanHints({ classic: { x: 1, y: 1 }, organic: { x: 1 }, outline: { x: 2, y: 2 } })).toEqual({
      classic: { x: 1, y: 1, side: 1 },
    });
    expect(cleanHints(null)).toEqual({});
    expect(cleanHints([{ x: 1, y: 1 }])).toEqual({});
  });

  it("reads hints per drawing", () => {
    const map = mapOf([
      ["r", null],
      ["a", "r", "a", { viewHints: { classic: { x: 1, y: 2, side: 1, pinned: true, rel: { x: 0, y: 0 } } } }],
      ["b", "r", "b", { viewHints: { organic: { x: NaN, y: 2, side: 1 } } }],
    ]);
    const a = map.nodes.a;
    const b = map.nodes.b;
    expect(hintOf(a, "classic")?.x).toBe(1);
    expect(hintOf(a, "organic")).toBeNull();
    expect([hasHint(a, "classic"), hasHint(a, "organic"), hasHint(b, "organic")]).toEqual([true, false, false]);
    expect([isPinned(a, "classic"), isPinned(a, "organic"), isPinned(undefined, "classic")]).toEqual([true, false, false]);
  });

  it("writes hints and keeps them clean", () => {
    const node = mapOf([["r", null]]).nodes.r;
    (node as { viewHints: unknown }).viewHints = undefined;
    expect(writeHint(node, "organic", { y: 5 })).toEqual({ x: 0, y: 5, side: 1 });
    expect(writeHint(node, "organic", { side: 0 as never, bend: 0.004 })).toEqual({ x: 0, y: 5, side: 1 });
    expect(writeHint(node, "organic", { pinned: true, rel: { x: 1, y: 2 }, bend: 2 })).toEqual({
      x: 0, y: 5, side: 1, pinned: true, rel: { x: 1, y: 2 }, bend: 2,
    });
    expect(writeHint(node, "organic", { pinned: undefined, side: -1, bend: NaN })).toEqual({ x: 0, y: 5, side: -1 });
    expect(node.viewHints.classic).toBeUndefined();
    expect(writeHint(node, "organic", {})).toBe(node.viewHints.organic);
  });
});
