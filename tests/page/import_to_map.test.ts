import { describe, expect, it } from "vitest";
import { importNode, importTree, singleRootTree } from "../../src/import/canonical";
import { importTreeToMap, safeColor, type ConversionContext } from "../../src/import/to-map";

/** A context with counting ids and a fixed clock; `drawn` records every id in order. */
function context(colors?: string[]): ConversionContext & { drawn: string[]; clock: number } {
  let n = 0;
  const ctx = {
    drawn: [] as string[],
    clock: 0,
    uid: (prefix: string) => {
      const id = `${prefix}${++n}`;
      ctx.drawn.push(id);
      return id;
    },
    now: () => {
      ctx.clock++;
      return 1000;
    },
    colors,
  };
  return ctx;
}

describe("tree constructors", () => {
  it("fill every field", () => {
    expect(importNode(null, "not a list", { note: null, color: 12, folded: "yes", floating: true })).toEqual({
      text: "Untitled",
      note: "",
      link: "",
      color: "12",
      folded: true,
      children: [],
      floating: true,
    });
    expect(importNode("", undefined).text).toBe("");
    expect(importNode(0).text).toBe("0");
    expect(importTree("", undefined)).toEqual({ title: "Imported map", roots: [] });
    const one = importNode("a");
    expect(importTree("T", one).roots).toEqual([one]);
  });

  it.each([
    ["no roots", [], ["T"]],
    ["one root", ["A"], ["A"]],
    ["three roots", ["A", "B", "C"], ["T"]],
  ])("reduce %s to one root", (_name, texts, rootTexts) => {
    const tree = singleRootTree(importTree("T", texts.map((t) => importNode(t))));
    expect(tree.title).toBe("T");
    expect(tree.roots.map((r) => r.text)).toEqual(rootTexts);
    if (texts.length > 1) expect(tree.roots[0].children.map((c) => c.text)).toEqual(texts);
  });
});

describe("colour filter", () => {
  it.each([
    ["#abc", "#abc"],
    [" #AABBCCDD ", "#AABBCCDD"],
    ["rgba(1, 2, 3, .5)", "rgba(1, 2, 3, .5)"],
    ["HSL(120 50% 50% / 0.3)", "HSL(120 50% 50% / 0.3)"],
    ["teal", "teal"],
    ["#abcdef012", null],
    ["#ab", null],
    ["url(x)", null],
    ["red;", null],
    ["red\" onload=\"x", null],
    ["rgb(1,2,3);background:url(x)", null],
    ["ab", null],
    ["", null],
    [null, null],
    [undefined, null],
  ])("%j -> %j", (value, want) => {
    expect(safeColor(value)).toBe(want);
  });
});

describe("tree to map", () => {
  it("draws node ids depth first before the map id, with one stamp and sibling orders", () => {
    const tree = importTree("Plan", [
      importNode("Root", [importNode("A", [importNode("A1"), importNode("A2")]), importNode("B")]),
    ]);
    const ctx = context([]);
    const map = importTreeToMap(tree, ctx);
    expect(ctx.clock).toBe(1);
    expect(ctx.drawn).toEqual(["n1", "n2", "n3", "n4", "n5", "m6"]);
    expect(map).toMatchObject({ id: "m6", name: "Plan", rootId: "n1", view: "organic", created: 1000, modified: 1000 });
    expect(map.importDigest).toBeUndefined();
    const rows = Object.values(map.nodes).map((n) => [n.id, n.text, n.parent, n.order]);
    expect(rows).toEqual([
      ["n1", "Root", null, 0],
      ["n2", "A", "n1", 0],
      ["n3", "A1", "n2", 0],
      ["n4", "A2", "n2", 1],
      ["n5", "B", "n1", 1],
    ]);
    for (const n of Object.values(map.nodes)) {
      expect(n).toMatchObject({ shape: null, viewHints: {}, created: 1000, modified: 1000, folded: false });
    }
  });

  it("colours main branches from the palette in order, wrapping after its end", () => {
    const palette = Array.from({ length: 16 }, (_, i) => `#0000${i.toString(16).padStart(2, "0")}`);
    const branches = Array.from({ length: 17 }, (_, i) =>
      importNode(`B${i}`, [importNode("deep")], { color: i === 2 ? "url(x)" : i === 3 ? "teal" : "" }),
    );
    const map = importTreeToMap(importTree("T", [importNode("R", branches, { color: "#abc" })]), context(palette));
    const root = map.nodes[map.rootId];
    expect(root.color).toBe("#abc");
    const main = Object.values(map.nodes).filter((n) => n.parent === map.rootId);
    expect(main.map((n) => n.color)).toEqual([...palette.slice(0, 3), "teal", ...palette.slice(4), palette[0]]);
    const deep = Object.values(map.nodes).filter((n) => n.text === "deep");
    expect(deep.every((n) => n.color === null)).toBe(true);
  });

  it.each([
    ["relative link after a note", "n", "docs/plan.html", "n\nLink: docs/plan.html"],
    ["web link alone", "", "https://example.org/a", "https://example.org/a"],
    ["no link", "just a note", "", "just a note"],
  ])("%s", (_name, note, link, want) => {
    const map = importTreeToMap(importTree("T", [importNode("R", [], { note, link })]), context());
    expect(map.nodes[map.rootId].note).toBe(want);
  });

  it("names empty texts, makes one node of an empty tree and several roots go under the title", () => {
    const empty = importTreeToMap(importTree("Notes", []), context());
    expect(Object.values(empty.nodes).map((n) => n.text)).toEqual(["Notes"]);
    const many = importTreeToMap(importTree("Notes", [importNode(""), importNode("b"), importNode("c")]), context(["#111111"]));
    const root = many.nodes[many.rootId];
    expect(root.text).toBe("Notes");
    const kids = Object.values(many.nodes).filter((n) => n.parent === root.id);
    expect(kids.map((n) => [n.text, n.color, n.order])).toEqual([
      ["Untitled", "#111111", 0],
      ["b", "#111111", 1],
      ["c", "#111111", 2],
    ]);
  });

  it("converts an outline tens of thousands of levels deep without exhausting the stack", () => {
    let node = importNode("leaf");
    for (let i = 0; i < 50_000; i++) node = importNode(`n${i}`, [node]);
    const map = importTreeToMap(importTree("Deep", [node]), context());
    expect(Object.keys(map.nodes)).toHaveLength(50_001);
  });
});
