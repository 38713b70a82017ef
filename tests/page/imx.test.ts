import { describe, expect, it } from "vitest";
import type { ImportTreeNode } from "../../src/import/canonical";
import { documentToTree, parseImxFile } from "../../src/import/formats/imx";
import { DEFAULT_IMX_LIMITS } from "../../src/import/vendor/mindmap-formats/formats/imx/limits";
import { parseImx, type GraphNode } from "../../src/import/vendor/mindmap-formats/formats/imx/parse";
import { extractCellProperties } from "../../src/import/vendor/mindmap-formats/formats/imx/properties";
import { normalizeColor, parseStyleString } from "../../src/import/vendor/mindmap-formats/util/style";
import { makeZip, type TestZipEntry } from "./helpers/zip-writer";
import { NESTED_ENTITIES } from "../browser/import_cases";

type Shape = string | [string, Shape[]];
const shape = (n: ImportTreeNode): Shape => (n.children.length ? [n.text, n.children.map(shape)] : n.text);

const TEXT = "com.thinkbuzan.gaia.cell.text";
const ORDER = "com.thinkbuzan.gaia.cell.order";
const props = (entries: Record<string, string>) =>
  `<properties>${Object.entries(entries)
    .map(([key, value]) => `<property key="${key}">${value}</property>`)
    .join("")}</properties>`;
const idea = (id: string, text?: string) => `<floatingIdea id="${id}">${text ? props({ [TEXT]: text }) : ""}</floatingIdea>`;
const end = (id: string, tag = "branchNode", extra = "") => `<${tag} id="${id}" ${extra}/>`;
const branch = (id: string, source: string, target: string, label = "", order?: number, attrs = 'edge="1"') =>
  `<branch id="${id}" ${attrs} source="${source}" target="${target}">${props({
    ...(label ? { [TEXT]: label } : {}),
    ...(order !== undefined ? { [ORDER]: String(order) } : {}),
  })}</branch>`;
const graph = (...cells: string[]) => `<?xml version="1.0"?><mmGraphModel><root>${cells.join("")}</root></mmGraphModel>`;
const archive = (dataXml: string, more: TestZipEntry[] = []) => makeZip([{ name: "data.xml", data: dataXml }, ...more]);

function read(bytes: Uint8Array, hint = "Hint") {
  try {
    const tree = parseImxFile(bytes, hint);
    return { title: tree.title, roots: tree.roots.map(shape), nodes: tree.roots };
  } catch (error) {
    return { error: (error as Error).message };
  }
}

describe("iMindMap graph archives", () => {
  it("orders branch-ended ideas by their branches' order and labels them from the branches", () => {
    const result = read(
      archive(
        graph(
          idea("1", "Central"),
          end("2"),
          end("3"),
          branch("b1", "1", "2", "Second", 2).replace('edge="1"', 'edge="1" style="rounded=1;strokeColor=FF112233;dashed"'),
          branch("b2", "1", "3", "First", 1),
        ),
      ),
    );
    expect(result.title).toBe("Hint");
    expect(result.roots).toEqual([["Central", ["First", "Second"]]]);
    expect(result.nodes![0].children[1].color).toBe("#112233");
  });

  it.each([
    ["a branch without edge 1 joins nothing", [idea("1", "C"), end("2"), branch("b", "1", "2", "x", 0, 'edge="0"')], ["C"]],
    ["a branch to a missing target adds nothing", [idea("1", "C"), branch("b", "1", "nope", "x")], ["C"]],
    ["two branches to one node show it once, under the first parent", [idea("1", "C"), end("2"), end("3"), branch("a", "1", "2", "A", 1), branch("b", "1", "3", "B", 2), branch("c", "2", "3", "B again")], [["C", [["A", ["B again"]]]]]],
    ["a cycle is cut", [idea("1", "C"), end("2"), branch("a", "1", "2", "A"), branch("b", "2", "1", "back")], [["C", ["A"]]]],
    ["an image without text under a branch", [idea("1", "C"), `<image id="2"/>`, branch("a", "1", "2")], [["C", ["(image)"]]]],
    ["a cell whose style names an image", [idea("1", "C"), `<mxCell id="2" style="image=pic.png"/>`, branch("a", "1", "2")], [["C", ["(image)"]]]],
    ["a root without text takes the title hint", [idea("1")], ["Hint"]],
    ["a box keeps its branch label", [idea("1", "C"), end("2", "branchBox"), branch("a", "1", "2", "Boxed")], [["C", ["Boxed"]]]],
    ["an idea's own text wins over its branch label", [idea("1", "C"), idea("2", "Own"), branch("a", "1", "2", "Label")], [["C", ["Own"]]]],
    ["several central ideas are several roots", [idea("1", "One"), idea("2", "Two")], ["One", "Two"]],
    ["ids that look like prototype keys are plain ids", [idea("__proto__", "P"), end("constructor"), branch("a", "__proto__", "constructor", "K")], [["P", ["K"]]]],
  ])("%s", (_, cells, roots) => {
    expect(read(archive(graph(...cells))).roots).toEqual(roots);
  });

  it("walks a chain of 50,000 ideas without recursion", () => {
    // Far deeper than a recursive walk could go on the default stack.
    const nodes = new Map<string, GraphNode>();
    const depth = 50_000;
    for (let i = 0; i <= depth; i++) {
      nodes.set(`${i}`, {
        id: `${i}`,
        tag: i === 0 ? "floatingIdea" : "branchNode",
        kind: i === 0 ? "central" : "branch-end",
        text: `n${i}`,
        hyperlinks: [],
        parentId: i === 0 ? undefined : `${i - 1}`,
        childIds: i < depth ? [`${i + 1}`] : [],
      });
    }
    let node = documentToTree({ rootIds: ["0"], nodes }, "Hint").roots[0];
    let levels = 0;
    while (node.children.length === 1) {
      node = node.children[0];
      levels++;
    }
    expect(levels).toBe(depth);
    expect(node.text).toBe(`n${depth}`);
  }, 30_000);

  it("links a chain of ideas from data.xml", () => {
    const cells = [idea("0", "Start")];
    for (let i = 1; i <= 300; i++) cells.push(end(`${i}`), branch(`b${i}`, `${i - 1}`, `${i}`, `n${i}`));
    const doc = parseImx(archive(graph(cells.join(""))));
    expect(doc.nodes.get("299")?.childIds).toEqual(["300"]);
    expect(doc.nodes.get("300")?.parentId).toBe("299");
  });

  it("takes notes, links and HTML labels from properties", () => {
    const data = graph(
      `<floatingIdea id="1"><HTMLLabel>&lt;p&gt;Rich &amp;amp; bold&lt;/p&gt;</HTMLLabel></floatingIdea>`,
      end("2"),
      `<branch id="b" edge="1" source="1" target="2"><properties>
         <property key="${TEXT}">Linked</property>
         <property key="com.thinkbuzan.gaia.cell.notes"><Notes>&lt;p&gt;A&lt;/p&gt; &lt;p&gt;note&lt;/p&gt;</Notes></property>
         <property key="cell.hyperlinks"><Hyperlink url=" https://example.org/a " title="A"/><Hyperlink url="https://example.org/b"/></property>
       </properties></branch>`,
    );
    const [root] = read(archive(data)).nodes!;
    expect(root.text).toBe("Rich & bold");
    expect(root.children[0]).toMatchObject({ text: "Linked", note: "A note", link: "https://example.org/a" });
  });

  it("names a root without text from the map metadata", () => {
    const meta = `<?xml version="1.0"?><MapMeta><Title value="  Meta Title  "/></MapMeta>`;
    expect(read(archive(graph(idea("1")), [{ name: "mapmeta.xml", data: meta }])).roots).toEqual(["Meta Title"]);
    const plain = `<MapMeta><Title>2024</Title></MapMeta>`;
    expect(read(archive(graph(idea("1")), [{ name: "mapappmeta.xml", data: plain }])).roots).toEqual(["2024"]);
  });

  it("reads a graph wrapped in one inner archive, and refuses a second level", () => {
    const inner = archive(graph(idea("1", "Inner")));
    expect(read(makeZip([{ name: "Map.IMX", data: inner }])).roots).toEqual(["Inner"]);
    const twice = makeZip([{ name: "outer.imx", data: makeZip([{ name: "inner.imx", data: inner }]) }]);
    expect(read(twice).error).toBe("iMindMap .imx nesting depth exceeds limit (2)");
  });

  it.each([
    ["an inner archive without data.xml", makeZip([{ name: "a.imx", data: makeZip([{ name: "readme.txt", data: "x" }]) }]), "Not an iMindMap .imx archive: missing data.xml"],
    ["a damaged inner archive, with the reader's own message", makeZip([{ name: "a.imx", data: makeZip([{ name: "data.xml", data: "x", method: 12 }]) }]), 'Unsupported ZIP compression method 12 for "data.xml"'],
    ["an empty data.xml", archive(""), "Missing data.xml in .imx"],
    ["a data.xml without a graph root", archive("<mmGraphModel><other/></mmGraphModel>"), "Invalid imx data.xml: missing mmGraphModel/root"],
    ["a graph without central ideas", archive(graph(end("2"))), "iMindMap file has no topics."],
    ["a damaged outer archive", makeZip([{ name: "data.xml", data: "x", method: 12 }]), "Could not import archive \u2014 it is too large or damaged."],
    ["bytes that are neither an archive nor XML", new TextEncoder().encode("plain words"), "Unsupported iMindMap (.imx) file. Export as OPML or XMind to import."],
    ["an archive with neither graph nor outline", makeZip([{ name: "notes.txt", data: "hello" }]), "Unsupported iMindMap (.imx) file. Export as OPML or XMind to import."],
  ])("fails on %s", (_, bytes, message) => {
    expect(read(bytes).error).toBe(message);
  });

  it("refuses data.xml above its size limit and XML nested past the parser's limit", () => {
    const bytes = archive(graph(idea("1", "C")));
    expect(() => parseImx(bytes, { ...DEFAULT_IMX_LIMITS, maxDataXmlChars: 20 })).toThrow(
      /^data\.xml exceeds max size \(\d+ > 20\)$/,
    );
    const deep = graph(idea("1", "C") + "<x>".repeat(150) + "</x>".repeat(150));
    expect(read(archive(deep)).error).toMatch(/./);
  });
});

describe("XML entities", () => {
  const dtd = `<!DOCTYPE r [${NESTED_ENTITIES}]>`;
  const meta = (title: string) => ({ name: "mapmeta.xml", data: `<?xml version="1.0"?>${dtd}<MapMeta><Title value="${title}"/></MapMeta>` });
  it.each([
    ["data.xml", archive(`<?xml version="1.0"?>${dtd}<mmGraphModel><root>${idea("1", "&a9;")}</root></mmGraphModel>`)],
    ["mapmeta.xml", archive(graph(idea("1")), [meta("&a9;")])],
    ["data.xml of an inner archive", makeZip([{ name: "inner.imx", data: archive(`${dtd}<mmGraphModel><root/></mmGraphModel>`), method: 0 }])],
  ])("refuses entity declarations in %s before converting it", (_, bytes) => {
    expect(read(bytes).error).toBe("The file declares XML entities, which are not imported.");
  });
});

describe("cell properties and style text", () => {
  it("reads orders, the later order key winning, and ignores non-finite orders", () => {
    const cell = {
      properties: [
        { property: [{ key: ORDER, "#text": "3" }, { key: "com.thinkbuzan.gaia.cell.creation.order", "#text": "7" }] },
        { property: [{ key: ORDER, "#text": "soon" }] },
      ],
      value: { property: [{ key: TEXT, "#text": "  From value  " }] },
    };
    expect(extractCellProperties(cell)).toEqual({ order: 7, text: "From value" });
  });

  it.each([
    ["rounded=1;strokeColor=#ff0000;;dashed", { rounded: "1", strokeColor: "#ff0000", dashed: "true" }],
    ["image=data:a=b", { image: "data:a=b" }],
    ["__proto__=x;constructor", { ["__proto__"]: "x", constructor: "true" }],
    [undefined, {}],
  ])("parseStyleString(%j)", (style, expected) => {
    expect({ ...parseStyleString(style) }).toEqual(expected);
  });

  it.each([
    ["#A1B2C3", "#A1B2C3"],
    ["80A1B2C3", "#A1B2C3"],
    ["a1b2c3", "#a1b2c3"],
    ["red", "red"],
    ["", undefined],
  ])("normalizeColor(%j)", (value, expected) => {
    expect(normalizeColor(value)).toBe(expected);
  });
});
