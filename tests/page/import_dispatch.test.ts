import { describe, expect, it } from "vitest";
import { importNode, importTree } from "../../src/import/canonical";
import { parseOpalwrightJson } from "../../src/import/formats/opalwright";
import { parseImportToMap, parseImportToTree, parseImportToTreeWith, UNSUPPORTED_MESSAGE, type FormatSupport } from "../../src/import/index";

const enc = (s: string): Uint8Array => new TextEncoder().encode(s);

function storedMap(extra: Record<string, unknown> = {}) {
  return {
    id: "m-old",
    name: "Stored",
    rootId: "r",
    view: "classic",
    nodes: {
      r: { id: "r", text: "Root", note: "", parent: null, color: "#abc", folded: false, order: 0, viewHints: { organic: { x: 1, y: 2, side: 1 } } },
      b: { id: "b", text: "Second", note: "nb", parent: "r", color: null, folded: true, order: 2 },
      a: { id: "a", text: "First", note: "", parent: "r", color: null, folded: false, order: 1, shape: "oval" },
      c: { id: "c", text: "Tie", note: "", parent: "r", color: null, folded: false },
      z: { id: "z", text: "Zero", note: "", parent: "r", color: null, folded: false, order: 0 },
    },
    ...extra,
  };
}

describe("own map JSON", () => {
  it("rebuilds the tree from the wrapper or a bare map, children by order with ties in nodes order", () => {
    for (const text of [JSON.stringify({ version: 1, map: storedMap() }), JSON.stringify(storedMap())]) {
      const tree = parseOpalwrightJson(text);
      expect(tree.title).toBe("Stored");
      expect(tree.roots).toHaveLength(1);
      const [root] = tree.roots;
      expect(root).toMatchObject({ text: "Root", color: "#abc", link: "" });
      expect(root.children.map((c) => [c.text, c.note, c.folded])).toEqual([
        ["Tie", "", false],
        ["Zero", "", false],
        ["First", "", false],
        ["Second", "nb", true],
      ]);
    }
  });

  it.each([
    ["a name", { name: "" }, "Root"],
    ["a name or a root text", { name: "", nodes: { r: { parent: null } } }, "Imported map"],
  ])("titles a map without %s", (_n, extra, title) => {
    expect(parseOpalwrightJson(JSON.stringify(storedMap(extra))).title).toBe(title);
  });

  it.each([
    ["not JSON", "{oops", "Could not parse JSON."],
    ["no rootId", JSON.stringify({ nodes: {} }), "Invalid Opalwright map file."],
    ["rootId naming no node", JSON.stringify({ rootId: "x", nodes: { y: {} } }), "Invalid Opalwright map file."],
    ["rootId inherited from the prototype", JSON.stringify({ rootId: "constructor", nodes: {} }), "Invalid Opalwright map file."],
    ["a list", "[1,2]", "Invalid Opalwright map file."],
    ["wrapper with null map", JSON.stringify({ version: 1, map: null }), "Invalid Opalwright map file."],
  ])("refuses %s", (_name, text, message) => {
    expect(() => parseOpalwrightJson(text)).toThrow(message);
  });

  it("ends the walk when the root's parent is one of its descendants", () => {
    const map = {
      name: "Loop",
      rootId: "r",
      nodes: {
        r: { text: "R", parent: "b" },
        a: { text: "A", parent: "r" },
        b: { text: "B", parent: "a" },
        x: { text: "X", parent: "y" },
        y: { text: "Y", parent: "x" },
      },
    };
    const [root] = parseOpalwrightJson(JSON.stringify(map)).roots;
    expect(root.text).toBe("R");
    expect(root.children.map((c) => c.text)).toEqual(["A"]);
    expect(root.children[0].children.map((c) => c.text)).toEqual(["B"]);
    expect(root.children[0].children[0].children).toEqual([]);
  });
});

describe("dispatch", () => {
  const ctx = () => {
    let n = 0;
    return { uid: (p: string) => `${p}${++n}`, now: () => 5, colors: ["#111111", "#222222"] };
  };

  it("reads Markdown from bytes and titles the tree from the file name", () => {
    const tree = parseImportToTree({ name: "docs/Plan.md", bytes: Array.from(enc("# Root\n- a")) });
    expect(tree.title).toBe("Plan");
    expect(tree.roots[0].children[0].text).toBe("a");
  });

  it("prefers the given text over the bytes", () => {
    const tree = parseImportToTree({ name: "x.md", bytes: enc("# From bytes"), text: "# From text" });
    expect(tree.roots[0].text).toBe("From text");
  });

  it("reads own JSON found by content with new ids and the stored name", () => {
    const map = parseImportToMap({ name: "export", bytes: enc(JSON.stringify({ version: 1, map: storedMap() })) }, ctx());
    expect(map.name).toBe("Stored");
    expect(map.id).not.toBe("m-old");
    expect(map.view).toBe("organic");
    expect(Object.keys(map.nodes)).not.toContain("r");
    for (const node of Object.values(map.nodes)) {
      expect(node.viewHints).toEqual({});
      expect(node.shape).toBeNull();
    }
  });

  it.each([
    ["an unknown file", { name: "notes.txt", text: "plain words" }, UNSUPPORTED_MESSAGE],
    ["a zip of a text file", { name: "Plan.zip", bytes: Uint8Array.from([0x50, 0x4b, 3, 4]) }, UNSUPPORTED_MESSAGE],
    ["XMind without bytes", { name: "a.xmind", text: "x" }, "XMind files must be read as binary."],
    ["iThoughts without bytes", { name: "a.itmz", text: "x" }, "iThoughts files must be read as binary."],
    ["MindNode without bytes", { name: "a.mindnode" }, "MindNode files must be read as binary."],
    ["a .json name holding no JSON", { name: "a.json", text: "# heading" }, "Could not parse JSON."],
  ])("refuses %s", (_name, input, message) => {
    expect(() => parseImportToTree(input)).toThrow(message);
  });

  it("hands archive formats their bytes and the hint; iMindMap text is passed as UTF-8 bytes", () => {
    const seen: Array<[string, number[], string]> = [];
    const support: FormatSupport = {
      binary: {
        xmind: (bytes, hint) => (seen.push(["xmind", Array.from(bytes), hint]), importTree(hint, importNode("x"))),
        imx: (bytes, hint) => (seen.push(["imx", Array.from(bytes), hint]), importTree(hint, importNode("i"))),
      },
      listZipNames: () => ["content.json"],
    };
    parseImportToTreeWith({ name: "Trip.zip", bytes: [0x50, 0x4b] }, support);
    parseImportToTreeWith({ name: "Talk.imx", text: "é" }, support);
    expect(seen).toEqual([
      ["xmind", [0x50, 0x4b], "Trip"],
      ["imx", [0xc3, 0xa9], "Talk"],
    ]);
    expect(() => parseImportToTreeWith({ name: "a.itmz", bytes: [1] }, support)).toThrow(UNSUPPORTED_MESSAGE);
  });
});
