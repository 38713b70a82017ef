import { describe, expect, it } from "vitest";
import type { ImportTreeNode } from "../../src/import/canonical";
import { parseMarkdown } from "../../src/import/formats/markdown";

/** The tree as nested [text, children] lists; leaves as plain texts. */
type Shape = string | [string, Shape[]];
function shape(nodes: ImportTreeNode[]): Shape[] {
  return nodes.map((n) => (n.children.length ? [n.text, shape(n.children)] : n.text));
}

describe("Markdown outlines", () => {
  const cases: Array<[string, string, Shape[]]> = [
    ["heading with a bullet", "# Import Root\n\n- MD-One", [["Import Root", ["MD-One"]]]],
    ["two level-1 headings are two roots", "# A\n- a1\n# B\n- b1", [["A", ["a1"]], ["B", ["b1"]]]],
    ["headings nest by level and pop to the same level", "# A\n## A1\n### A1a\n## A2\n# B", [["A", [["A1", ["A1a"]], "A2"]], "B"]],
    ["a deeper heading first is still a root", "### Deep\n# Top", ["Deep", "Top"]],
    ["closing hashes stay in the text", "## Title ##  ", ["Title ##"]],
    ["seven hashes are no heading", "####### x\n- y", ["y"]],
    ["= underline makes level 1", "Title\n==\n- child", [["Title", ["child"]]]],
    ["- underline makes level 2", "# Top\nSub\n---\n- child", [["Top", [["Sub", ["child"]]]]]],
    ["a single - is no underline", "Text\n-\n- real", ["real"]],
    ["a bullet followed by --- stays a bullet", "- item\n---", ["item"]],
    ["bullets nest by indentation", "- a\n  - b\n    - c\n  - d\n- e", [["a", [["b", ["c"]], "d"]], "e"]],
    ["a tab counts as two spaces", "- a\n - b\n\t- c", [["a", [["b", ["c"]]]]]],
    ["numbered items nest like bullets", "1. a\n   2. b\n* c\n+ d", [["a", ["b"]], "c", "d"]],
    ["1) items are ignored", "- a\n1) b", ["a"]],
    ["a bullet goes under the nearest heading", "# H\n    - deep\n- shallow", [["H", ["deep", "shallow"]]]],
    ["a heading after bullets closes them", "# A\n- a1\n  - a2\n## B", [["A", [["a1", ["a2"]], "B"]]]],
    ["carriage returns are dropped", "# A\r\n- b\r\n", [["A", ["b"]]]],
    ["paragraphs, quotes and tables are ignored", "text\n> - quoted\n| a | b |\n- kept", ["kept"]],
    ["fenced code adds nothing", "- a\n```js\n# no\n- no\n```\n- b", ["a", "b"]],
    ["a fence of four is not closed by three", "- a\n````\n```\n- no\n````\n- b", ["a", "b"]],
    ["tilde fences close only with tildes", "~~~\n```\n- no\n~~~~ \n- b", ["b"]],
    ["an unclosed fence swallows the rest", "- a\n   ```\n- no", ["a"]],
    ["a fence indented four spaces is a paragraph line", "    ```\n- b", ["b"]],
  ];
  it.each(cases)("%s", (_name, text, want) => {
    const tree = parseMarkdown(text, "Hint");
    expect(tree.title).toBe("Hint");
    expect(shape(tree.roots)).toEqual(want);
  });

  it.each([[""], ["just prose\n\nmore"], ["```\n# inside\n```"]])("refuses %j", (text) => {
    expect(() => parseMarkdown(text, "Hint")).toThrow("Markdown outline has no headings or bullets.");
  });

  it("reads no notes, links, colours or folding", () => {
    const [node] = parseMarkdown("- [a](http://x) #red", "T").roots;
    expect(node).toMatchObject({ text: "a #red", note: "", link: "", color: "", folded: false });
  });

  it("reads a bullet nested 10,000 levels deep, each line one blank deeper", () => {
    const lines = Array.from({ length: 10_000 }, (_, i) => `${" ".repeat(i)}- item ${i}`);
    let node = parseMarkdown(lines.join("\n"), "Deep").roots[0];
    let depth = 1;
    while (node.children.length === 1) (node = node.children[0]), depth++;
    expect([depth, node.text]).toEqual([10_000, "item 9999"]);
  });
});

describe("inline markup in titles", () => {
  const cases: Array<[string, string, string]> = [
    ["strong and emphasis", "**gfm** and *em* and __strong__ and _em_", "gfm and em and strong and em"],
    ["nested emphasis and strikethrough", "***both*** ~~gone~~ ~one~", "both gone one"],
    ["a code span keeps its content as written", "run `npm *install*` now", "run npm *install* now"],
    ["a longer fence around a backtick", "``a ` b`` and ` `` `", "a ` b and ``"],
    ["an unclosed code span stays", "a `b and ``c", "a `b and ``c"],
    ["a link becomes its text", "see [VSCode](https://code.example/x_(y)) docs", "see VSCode docs"],
    ["a link with a title and angle brackets", '[a](<b c> "t") [d](e \'f\')', "a d"],
    ["emphasis inside a link", "[**bold** link](u)", "bold link"],
    ["an image becomes its alt text", "![logo *x*](img.png) text", "logo x text"],
    ["a link inside an image's alt", "![a [b](c) d](e)", "a b d"],
    ["brackets without a destination stay", "[ ] task [x] done [a] (b)", "[ ] task [x] done [a] (b)"],
    ["a destination with a blank and no title stays", "[a](b c)", "[a](b c)"],
    ["an unclosed destination stays", "[a](b", "[a](b"],
    ["snake_case and lone stars stay", "snake_case_name 2 * 3 * 4 a*", "snake_case_name 2 * 3 * 4 a*"],
    ["unmatched delimiters stay", "**open and *half", "**open and *half"],
    ["backslash escapes", "\\*not em\\* \\[x](y) a\\b", "*not em* [x](y) a\\b"],
  ];
  it.each(cases)("%s", (_name, title, want) => {
    expect(parseMarkdown(`- ${title}\n# ${title}`, "T").roots.map((n) => n.text)).toEqual([want, want]);
  });

  it("reads hostile titles of many delimiters in one pass", () => {
    const n = 200_000;
    for (const unit of ["[", "](", "[a](b", "`", "*a", "a*", "_", "![", "\\", "(", "[](<"]) {
      const title = unit.repeat(n);
      expect(parseMarkdown(`- ${title}`, "T").roots[0].text.length).toBeGreaterThan(0);
    }
  });
});
