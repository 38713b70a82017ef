import { describe, expect, it } from "vitest";
import type { ImportTreeNode } from "../../src/import/canonical";
import { parseMindnode, richToText, rtfToText } from "../../src/import/formats/mindnode";
import { bplist, type PValue } from "./helpers/bplist-writer";
import { makeZip } from "./helpers/zip-writer";

/** Headroom for the tests that build 100,000-node files, on a busy machine. */
const HEAVY = 30_000;

type Shape = string | [string, Shape[]];
const shape = (n: ImportTreeNode): Shape => (n.children.length ? [n.text, n.children.map(shape)] : n.text);

describe("rtfToText", () => {
  it.each([
    ["plain paragraphs", "{\\rtf1\\ansi {\\fonttbl\\f0\\fswiss Helvetica;}{\\colortbl;\\red255\\green0\\blue0;}\\pard\\f0\\fs24 One\\par Two}", "One\nTwo"],
    ["nested destination groups", "{\\rtf1{\\*\\expandedcolortbl;{\\csgray\\c100000};}Kept}", "Kept"],
    ["code page 1251 byte escapes", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}", "\u041f\u0440\u0438\u0432\u0435\u0442"],
    ["code page 65001 multi-byte runs", "{\\rtf1\\ansicpg65001 a\\'e2\\'80\\'94b}", "a\u2014b"],
    ["Macintosh Roman", "{\\rtf1\\ansicpg10000 caf\\'8e}", "caf\u00e9"],
    ["an unknown code page falls back to windows-1252", "{\\rtf1\\ansicpg99999 caf\\'e9}", "caf\u00e9"],
    ["a unicode escape drops its fallback", "{\\rtf1 a\\u8212-b}", "a\u2014b"],
    ["uc sets how many fallback characters follow", "{\\rtf1\\uc2 \\u1055\\'cf\\'cfx}", "\u041fx"],
    ["uc0 keeps the next character", "{\\rtf1\\uc0\\u8212 b}", "\u2014b"],
    ["a negative unicode escape", "{\\rtf1 \\u-3913?}", "\uf0b7"],
    ["a unicode escape for a brace stays a brace", "{\\rtf1 \\u123?x}", "{x"],
    ["typographic control words", "{\\rtf1 \\ldblquote q\\rdblquote\\tab t\\emdash\\bullet\\~x}", "\u201cq\u201d t\u2014\u2022\u00a0x"],
    ["escaped braces and backslashes", "{\\rtf1 \\{x\\} \\\\ y}", "{x} \\ y"],
    ["line breaks and spaces around them", "{\\rtf1 a  \\line   b}", "a\nb"],
    ["a backslash before a line end breaks the line", "{\\rtf1\\pard Line one\\\nLine two}", "Line one\nLine two"],
    ["pardirnatural is only a control word", "{\\rtf1\\pardirnatural\\partightenfactor0 Text}", "Text"],
  ])("%s", (_, rtf, expected) => {
    expect(rtfToText(rtf)).toBe(expected);
  });
});

describe("richToText", () => {
  it.each([
    ["null", null, ""],
    ["a plain string, trimmed", "  hello \n", "hello"],
    ["HTML paragraphs", "<p>First</p><p>Second</p>", "First\nSecond"],
    ["an HTML document without its style, head or comments", "<!DOCTYPE html><html><head><title>T</title><style>p{color:red}</style></head><body><!-- c --><p>One</p><script>x()</script><p>Two</p></body></html>", "One\nTwo"],
    ["an RTF string", "  {\\rtf1 Rich}", "Rich"],
    ["a table's htmlText", { htmlText: "<span>In span</span>" }, "In span"],
    ["a table's RTF text when htmlText is empty", { htmlText: "", text: "{\\rtf1 From text}" }, "From text"],
    ["a table's string", { string: "<b>bold</b>" }, "bold"],
    ["text that only looks like a tag", "<notatag> x", "<notatag> x"],
    ["bytes", new Uint8Array([1, 2]), "1,2"],
    ["a number", 42, "42"],
  ])("%s", (_, value, expected) => {
    expect(richToText(value as never)).toBe(expected);
  });
});

describe("parseMindnode", () => {
  const doc = (top: PValue) => bplist(top, 4);
  const read = (bytes: Uint8Array) => {
    try {
      const tree = parseMindnode(bytes, "Hint");
      return { title: tree.title, roots: tree.roots.map(shape), nodes: tree.roots };
    } catch (error) {
      return { error: (error as Error).message };
    }
  };

  it("reads titles, notes and folding from the main nodes", () => {
    const result = read(
      doc({
        mindMap: {
          mainNodes: [
            {
              title: { htmlText: "<p>Root</p>" },
              note: "{\\rtf1 A note}",
              subnodes: [{ title: "Child", hasFoldedSubnodes: true, subnodes: [{ title: "" }, 5, { title: "Leaf" }] }],
            },
          ],
        },
      }),
    );
    expect(result.title).toBe("Hint");
    expect(result.roots).toEqual([["Root", [["Child", ["Untitled", "Leaf"]]]]]);
    const [root] = result.nodes!;
    expect(root.note).toBe("A note");
    expect(root.children[0].folded).toBe(true);
    expect(root.folded).toBe(false);
  });

  it.each([
    ["canvas maps, skipping a map without a main node", { canvas: { mindMaps: [{ other: 1 }, { mainNode: { title: "A" } }, { mainNode: { title: "B", children: [{ title: "c" }] } }] } }, ["A", ["B", ["c"]]]],
    ["a single root", { root: { title: "Only" } }, ["Only"]],
  ])("finds the main nodes in %s", (_, top, roots) => {
    expect(read(doc(top as PValue)).roots).toEqual(roots);
  });

  const chain = (levels: number): PValue => {
    let node: PValue = { title: "deepest" };
    for (let i = 1; i < levels; i++) node = { title: "n", subnodes: [node] };
    return { root: node };
  };
  const wide = (leaves: number): PValue => {
    const leaf = { title: "leaf" };
    return { root: { title: "root", subnodes: Array.from({ length: leaves }, () => leaf) } };
  };
  const selfRef: Record<string, PValue> = {};
  selfRef.root = selfRef;

  it.each([
    ["501 levels (main node at level 0) are read", chain(501), undefined],
    ["a node 501 levels deep", chain(502), "MindNode map is nested too deeply to import."],
    ["100,000 nodes, one leaf shared by all, are read", wide(99_999), undefined],
    ["100,001 nodes", wide(100_000), "MindNode file has too many topics to import."],
    ["no main node", { mindMap: { mainNodes: ["not a table"] } }, "MindNode file has no root node."],
  ])(
    "limits: %s",
    (_, top, error) => {
      expect(read(doc(top)).error).toBe(error);
    },
    HEAVY,
  );

  it("flattens a title shared by many nodes once", () => {
    // Without the memo each of the 100,000 nodes would flatten 1 MB of HTML.
    const leaf = { title: `<p>${"word ".repeat(200_000)}</p>` };
    const result = read(doc({ root: { title: "root", subnodes: Array.from({ length: 99_999 }, () => leaf) } }));
    expect(result.nodes?.[0].children).toHaveLength(99_999);
    expect(result.nodes?.[0].children[99_998].text).toHaveLength(200_000 * 5 - 1);
  }, HEAVY);

  it.each([
    ["a damaged binary list", bplist(selfRef), "MindNode contents.xml could not be read: Binary property list is damaged."],
    ["a truncated binary list", new TextEncoder().encode("bplist00 short"), "MindNode contents.xml could not be read: Binary property list is truncated."],
    ["a package without contents.xml", makeZip([{ name: "Map.mindnode/QuickLook/Preview.jpg", data: "jpg" }]), "MindNode package is missing contents.xml."],
    ["a damaged archive", makeZip([{ name: "contents.xml", data: "x", method: 12 }]), "Could not import archive \u2014 it is too large or damaged."],
  ])("fails on %s", (_, bytes, message) => {
    expect(read(bytes).error).toBe(message);
  });

  it("takes the package's own contents.xml, not a style's or a resource fork's", () => {
    const zip = makeZip([
      { name: "__MACOSX/Map.mindnode/._contents.xml", data: bplist({ root: { title: "Resource fork" } }) },
      { name: "Map.mindnode/Styles/Custom.mindnodestyle/contents.xml", data: bplist({ root: { title: "Style" } }) },
      { name: "Map.mindnode/contents.xml", data: bplist({ root: { title: "Package" } }) },
    ]);
    expect(read(zip).roots).toEqual(["Package"]);
    const bare = makeZip([
      { name: "Map.mindnode/contents.xml", data: bplist({ root: { title: "Nested" } }) },
      { name: "contents.xml", data: bplist({ root: { title: "Top level" } }) },
    ]);
    expect(read(bare).roots).toEqual(["Top level"]);
  });
});
