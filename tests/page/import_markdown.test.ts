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
    expect(node).toMatchObject({ text: "[a](http://x) #red", note: "", link: "", color: "", folded: false });
  });
});
