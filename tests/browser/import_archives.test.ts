/**
 * The archive and property-list readers in Chromium, through
 * `window.OpalwrightImport` as the page uses them: the paths that need the
 * browser's XML parser, and format detection of archives by their entries.
 * Fixtures are written here by the test helpers.
 */
import { describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { openImportBundlePage, type ServedPage, useBrowserAndPage } from "./harness";
import { bplist, marker, rawBplist } from "../page/helpers/bplist-writer";
import { makeZip, type TestZipEntry } from "../page/helpers/zip-writer";

let browser: Browser;
let server: ServedPage;
let page: Page;

useBrowserAndPage(async (b, s) => {
  browser = b;
  server = s;
  page = await openImportBundlePage(b, s);
});

/** [text, children] for nodes with children; plain text for leaves; note, colour, link, folding and floating when set. */
type Shape = string | [string, Shape[]] | Record<string, unknown>;

const zip = (entries: TestZipEntry[]) => makeZip(entries);
const utf8 = (text: string) => new TextEncoder().encode(text);

/** Runs parseImportToTree in the page; returns the tree's shape or the error message. */
async function tree(name: string, bytes: Uint8Array): Promise<{ title?: string; roots?: Shape[]; error?: string }> {
  return page.evaluate(
    ({ name, bytes }) => {
      type N = { text: string; note: string; link: string; color: string; folded: boolean; floating?: boolean; children: N[] };
      const shape = (n: N): unknown => {
        const extra: Record<string, unknown> = {};
        if (n.note) extra.note = n.note;
        if (n.link) extra.link = n.link;
        if (n.color) extra.color = n.color;
        if (n.folded) extra.folded = true;
        if (n.floating) extra.floating = true;
        const kids = n.children.map(shape);
        if (Object.keys(extra).length) return { text: n.text, ...extra, ...(kids.length ? { kids } : {}) };
        return kids.length ? [n.text, kids] : n.text;
      };
      try {
        const t = window.OpalwrightImport!.parseImportToTree({ name, bytes });
        return { title: t.title, roots: t.roots.map((r) => shape(r as N)) as never };
      } catch (e) {
        return { error: (e as Error).message };
      }
    },
    { name, bytes: Array.from(bytes) },
  );
}

describe("XMind content.xml", () => {
  const content = (sheets: string) =>
    `<?xml version="1.0" encoding="UTF-8"?><xmap-content xmlns="urn:xmind:xmap:xmlns:content:2.0" xmlns:xlink="http://www.w3.org/1999/xlink">${sheets}</xmap-content>`;
  const styles = `<xmap-styles><styles>
      <style id="s1" type="topic"><topic-properties line-color="#AA0000" fill="#00FF00"/></style>
      <style id="s2"><topic-properties svg:fill="#0000BB" xmlns:svg="urn:svg"/></style>
    </styles></xmap-styles>`;
  const sheet = `<sheet><topic style-id="s1" xlink:href=" https://example.org "><title> Central </title>
      <notes><plain><content>Plain note</content></plain></notes>
      <children>
        <topics type="attached"><topic style-id="s2"><title>A</title><children><topics type="attached"><topic><title>A1</title></topic></topics></children></topic></topics>
        <topics type="detached"><topic style-id="missing"><title>Detached</title><notes><html><xhtml:p xmlns:xhtml="urn:x">One</xhtml:p><xhtml:p xmlns:xhtml="urn:x"> </xhtml:p><xhtml:p xmlns:xhtml="urn:x">Two</xhtml:p></html></notes></topic></topics>
      </children></topic></sheet>`;
  const cases: Array<[string, TestZipEntry[], Shape[] | string]> = [
    [
      "topics with styles, notes and links",
      [{ name: "content.xml", data: content(sheet) }, { name: "styles.xml", data: styles }],
      [{ text: "Central", note: "Plain note", link: "https://example.org", color: "#AA0000", kids: [{ text: "A", color: "#0000BB", kids: ["A1"] }, { text: "Detached", note: "One\nTwo" }] }],
    ],
    ["two sheets are two roots", [{ name: "content.xml", data: content(`<sheet><topic><title>S1</title></topic></sheet><sheet><topic title="S2"/></sheet>`) }], ["S1", "S2"]],
    ["a topic anywhere when there are no sheets", [{ name: "content.xml", data: `<doc><wrap><topic><title>Loose</title></topic></wrap></doc>` }], ["Loose"]],
    ["a broken styles.xml costs only the colours", [{ name: "content.xml", data: content(sheet) }, { name: "styles.xml", data: "<styles><style" }], [{ text: "Central", note: "Plain note", link: "https://example.org", kids: [["A", ["A1"]], { text: "Detached", note: "One\nTwo" }] }]],
    ["content.json wins over content.xml", [{ name: "content.json", data: `[{"rootTopic":{"title":"From JSON"}}]` }, { name: "content.xml", data: content(sheet) }], ["From JSON"]],
    ["an empty content.json falls back to content.xml", [{ name: "content.json", data: "" }, { name: "content.xml", data: content(`<sheet><topic><title>From XML</title></topic></sheet>`) }], ["From XML"]],
    ["a note's content child", [{ name: "content.xml", data: content(`<sheet><topic><title>T</title><notes><content>Inner</content></notes></topic></sheet>`) }], [{ text: "T", note: "Inner" }]],
    ["no topic at all", [{ name: "content.xml", data: content(`<sheet/>`) }], "XMind XML has no root topic."],
    ["content.xml that is not well formed", [{ name: "content.xml", data: "<xmap-content><sheet>" }], "Invalid XML in file."],
  ];
  it.each(cases)("%s", async (_name, entries, want) => {
    const got = await tree("Plan.xmind", zip(entries));
    if (typeof want === "string") expect(got).toEqual({ error: want });
    else expect(got).toEqual({ title: "Plan", roots: want });
  });
});

describe("iThoughts", () => {
  const mapdata = (topics: string) => `<?xml version="1.0"?><iThoughts><topics>${topics}</topics><relationships/></iThoughts>`;
  const cases: Array<[string, string, Shape[] | string]> = [
    [
      "the first non-floating top topic is the root, floating ones follow its children",
      mapdata(`<topic floating="1"/><topic text="Main" note=" n " hyperlink="https://x" color="FF00AA11"><topic text="Child" color="abc"/></topic><topic floating="1" text="Aside"/><topic text="Second main"/>`),
      [{ text: "Main", note: "n", link: "https://x", color: "#00AA11", kids: ["Child", { text: "Floating topic", floating: true }, { text: "Aside", floating: true }, "Second main"] }],
    ],
    ["every top topic floating: the first is the root", mapdata(`<topic floating="1" text="F1"/><topic floating="1" text="F2"/>`), [["F1", [{ text: "F2", floating: true }]]]],
    ["a link attribute when there is no hyperlink", mapdata(`<topic text="T" link=" l "/>`), [{ text: "T", link: "l" }]],
    ["no topics element", `<iThoughts><other/></iThoughts>`, "iThoughts file has no topics."],
    ["an empty topics element", mapdata(""), "iThoughts file is empty."],
    ["mapdata.xml that is not well formed", "<iThoughts><topics>", "Invalid XML in file."],
  ];
  it.each(cases)("%s", async (_name, xml, want) => {
    const got = await tree("Ideas.itmz", zip([{ name: "mapdata.xml", data: xml }]));
    if (typeof want === "string") expect(got).toEqual({ error: want });
    else expect(got).toEqual({ title: "Ideas", roots: want });
  });

  it("needs mapdata.xml", async () => {
    expect(await tree("Ideas.itmz", zip([{ name: "other.xml", data: "<x/>" }]))).toEqual({ error: "iThoughts file is missing mapdata.xml." });
  });
});

describe("MindNode XML property lists", () => {
  const plist = (body: string) => `<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">${body}</plist>`;
  const node = (title: string, extra = "") => `<dict><key>title</key><string>${title}</string>${extra}</dict>`;
  const cases: Array<[string, string, Shape[] | string]> = [
    [
      "main nodes with subnodes, folding and notes",
      plist(`<dict><key>mindMap</key><dict><key>mainNodes</key><array>${node("Root", `<key>note</key><string>&lt;p&gt;N&lt;/p&gt;</string><key>hasFoldedSubnodes</key><true/><key>subnodes</key><array>${node("Child")}</array>`)}</array></dict></dict>`),
      [{ text: "Root", note: "N", folded: true, kids: ["Child"] }],
    ],
    [
      "a stray element drops itself and the key after it",
      plist(`<dict><key>root</key>${node("Kept")}<stray/><key>ignored</key><dict/></dict>`),
      ["Kept"],
    ],
    [
      "a stray element shifting the pairing hides what follows",
      plist(`<dict><stray/><key>root</key>${node("Lost")}</dict>`),
      "MindNode file has no root node.",
    ],
    ["an empty property list", plist(""), "MindNode contents.xml could not be read: Property list is empty."],
    ["a property list that is not well formed", "<plist><dict>", "MindNode contents.xml could not be read: Invalid XML in file."],
  ];
  it.each(cases)("%s", async (_name, xml, want) => {
    const got = await tree("Mind.mindnode", zip([{ name: "Mind.mindnode/contents.xml", data: xml }]));
    if (typeof want === "string") expect(got).toEqual({ error: want });
    else expect(got).toEqual({ title: "Mind", roots: want });
  });
});

describe("MindNode rich text with the browser's decoders", () => {
  const cocoa = String.raw`{\rtf1\ansi\ansicpg1252\cocoartf2761
\cocoatextscaling0\cocoaplatform0{\fonttbl\f0\fswiss\fcharset0 Helvetica;}
{\colortbl;\red255\green255\blue255;}
{\*\expandedcolortbl;;}
\pard\tx560\tx1120\pardirnatural\partightenfactor0

\f0\fs24 \cf0 Caf\'e9 \'96 na\'efve\
second line}`;
  it.each([
    ["a Cocoa RTF title in windows-1252", cocoa, "Caf\u00e9 \u2013 na\u00efve\nsecond line"],
    ["a Macintosh Roman title", "{\\rtf1\\ansicpg10000 \\'d0 \\'a5}", "\u2013 \u2022"],
  ])("%s", async (_name, title, want) => {
    expect(await tree("m", bplist({ root: { title } }))).toEqual({ title: "m", roots: [want] });
  });

  it("decodes one-byte string objects as windows-1252", async () => {
    const ascii = (text: string) => [...marker(5, text.length), ...Array.from(text, (c) => c.charCodeAt(0))];
    const bytes = rawBplist([[0xd1, 1, 2], ascii("root"), [0xd1, 3, 4], ascii("title"), [...marker(5, 6), 0x80, 0x20, 0x65, 0x75, 0x72, 0x6f]]);
    expect(await tree("m", bytes)).toEqual({ title: "m", roots: ["\u20ac euro"] });
  });
});

describe("iMindMap plain XML outlines", () => {
  const cases: Array<[string, string, Uint8Array, { title: string; roots: Shape[] } | string]> = [
    ["a map of nodes, named by its root", "Any.imx", utf8(`<map><node text="IMX Root"><node TEXT="IMX-Twig" note="n" link="l" color="#123456"/></node></map>`), { title: "IMX Root", roots: [["IMX Root", [{ text: "IMX-Twig", note: "n", link: "l", color: "#123456" }]]] }],
    ["grouped children, nodes before topics", "Any.imx", utf8(`<mindmap><topic><title>R</title><children><topic name="T"/><node label="N"/></children><branch><text>B</text></branch></topic></mindmap>`), { title: "R", roots: [["R", ["N", "T", "B"]]] }],
    ["an outline inside an archive under a known name", "Any.imx", zip([{ name: "document.xml", data: `<map><node text="Doc"/></map>` }]), { title: "Doc", roots: ["Doc"] }],
    ["the first XML entry with a topic tree", "Any.imx", zip([{ name: "a.xml", data: "<other/>" }, { name: "b.XML", data: `<root><topic text="From b"/></root>` }]), { title: "From b", roots: ["From b"] }],
    ["no topic tree", "Any.imx", utf8(`<map><other/></map>`), "iMindMap file has no recognizable topic tree."],
    ["not well formed", "Any.imx", utf8(`<map><node>`), "Invalid XML in file."],
  ];
  it.each(cases)("%s", async (_name, name, bytes, want) => {
    const got = await tree(name, bytes);
    if (typeof want === "string") expect(got).toEqual({ error: want });
    else expect(got).toEqual(want);
  });

  it("walks an outline nested deeper than the call stack", async () => {
    const depth = 5000;
    const xml = `<map>${'<node text="n">'.repeat(depth)}${"</node>".repeat(depth)}</map>`;
    const got = await page.evaluate((text) => {
      try {
        let node = window.OpalwrightImport!.parseImportToTree({ name: "deep.imx", text }).roots[0];
        let levels = 1;
        while (node.children.length) {
          node = node.children[0];
          levels++;
        }
        return levels;
      } catch (e) {
        // The browser's XML parser may refuse such depth; it must still be a message.
        return (e as Error).message;
      }
    }, xml);
    expect([depth, "Invalid XML in file."]).toContain(got);
  });
});

describe("detecting archives by their entries", () => {
  const xmindZip = zip([{ name: "content.json", data: `{"rootTopic":{"title":"X"}}` }]);
  const cases: Array<[string, string, Uint8Array, { title: string; roots: Shape[] } | string]> = [
    ["Plan.zip holding content.json is XMind", "Plan.zip", xmindZip, { title: "Plan", roots: ["X"] }],
    ["Plan.xmind.zip is XMind", "Plan.xmind.zip", xmindZip, { title: "Plan", roots: ["X"] }],
    ["Plan.zip holding only a text file is refused", "Plan.zip", zip([{ name: "notes.txt", data: "hi" }]), "Unsupported file type. Try OPML, Markdown, FreeMind, XMind, iThoughts, MindNode, or Opalwright JSON."],
    ["no extension, PK and mapdata.xml is iThoughts", "ideas", zip([{ name: "mapdata.xml", data: `<i><topics><topic text="I"/></topics></i>` }]), { title: "ideas", roots: ["I"] }],
    ["no extension, PK and data.xml is iMindMap", "graph", zip([{ name: "data.xml", data: `<mmGraphModel><root><floatingIdea id="1"/></root></mmGraphModel>` }]), { title: "graph", roots: ["graph"] }],
    ["no extension, PK and a package's contents.xml is MindNode", "mind", zip([{ name: "Mind.mindnode/contents.xml", data: bplist({ root: { title: "M" } }) }]), { title: "mind", roots: ["M"] }],
    ["no extension and bplist00 is MindNode", "mind", bplist({ root: { title: "Bare" } }), { title: "mind", roots: ["Bare"] }],
    ["no extension, PK and no known entry goes to XMind", "archive", zip([{ name: "readme.txt", data: "x" }]), "Unrecognized XMind file (expected content.json or content.xml)."],
  ];
  it.each(cases)("%s", async (_name, name, bytes, want) => {
    const got = await tree(name, bytes);
    if (typeof want === "string") expect(got).toEqual({ error: want });
    else expect(got).toEqual(want);
  });

  it("converts an archive into a map record", async () => {
    const bytes = zip([{ name: "mapdata.xml", data: `<i><topics><topic text="Main"><topic text="A" color="FF336699"/><topic text="B"/></topic></topics></i>` }]);
    const map = await page.evaluate((bytes) => {
      let n = 0;
      return window.OpalwrightImport!.parseImportToMap(
        { name: "Ideas.itmz", bytes },
        { uid: (p: string) => `${p}${++n}`, now: () => 5, colors: ["#111111", "#222222"] },
      );
    }, Array.from(bytes));
    expect(map.name).toBe("Ideas");
    const byText = Object.fromEntries(Object.values(map.nodes).map((node) => [node.text, node]));
    expect(byText.A.color).toBe("#336699");
    expect(byText.B.color).toBe("#222222");
    expect(byText.Main.parent).toBeNull();
  });
});
