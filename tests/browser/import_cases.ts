/**
 * The importers' case tables, shared by the Chromium tests and the WebKitGTK
 * run: each case is a file (name and bytes) and the tree it must give, or the
 * message it must fail with. `IMPORT_CASE_RUNNER` is the in-page function
 * that runs a list of cases through `window.OpalwrightImport`.
 */
import { bplist, marker, rawBplist } from "../page/helpers/bplist-writer";
import { makeZip, type TestZipEntry } from "../page/helpers/zip-writer";

/** [text, children] for nodes with children; plain text for leaves; note, colour, link, folding and floating when set. */
export type Shape = string | [string, Shape[]] | Record<string, unknown>;

/** What a file gives: its title and roots, or an error message. */
export type Outcome = { title: string; roots: Shape[] } | { error: string };

/** One case: label, file name, file bytes, and the outcome. */
export type ImportCase = [label: string, name: string, bytes: Uint8Array, want: Outcome];

const zip = (entries: TestZipEntry[]) => makeZip(entries);
const utf8 = (text: string) => new TextEncoder().encode(text);

/** Cases of one reader whose files share a name; a string `want` is the error message. */
function group(name: string, title: string, list: Array<[string, Uint8Array, Shape[] | string]>): ImportCase[] {
  return list.map(([label, bytes, want]) => [label, name, bytes, typeof want === "string" ? { error: want } : { title, roots: want }]);
}
const texts = (list: Array<[string, string, Shape[] | string]>): Array<[string, Uint8Array, Shape[] | string]> =>
  list.map(([label, text, want]) => [label, utf8(text), want]);
const withOutcome = (list: Array<[string, string, Uint8Array, { title: string; roots: Shape[] } | string]>): ImportCase[] =>
  list.map(([label, name, bytes, want]) => [label, name, bytes, typeof want === "string" ? { error: want } : want]);

/** A document type declaring ten entities, each the one before ten times ("&a9;" is 10^9 "lol"). */
export const NESTED_ENTITIES = (() => {
  let dtd = '<!ENTITY a0 "lol">';
  for (let i = 1; i < 10; i++) dtd += `<!ENTITY a${i} "${`&a${i - 1};`.repeat(10)}">`;
  return dtd;
})();

export const OPML_CASES: ImportCase[] = [
  ...group("Plan.opml", "Plan", texts([
    ["one top-level outline", `<opml><head><title>Inner</title></head><body><outline text="Import Root"><outline text="OPML-A"/></outline></body></opml>`, [["Import Root", ["OPML-A"]]]],
    ["two top-level outlines", `<opml><body><outline text="A"/><outline title="B"/></body></opml>`, ["A", "B"]],
    ["text before title, trimmed", `<opml><body><outline text="  T  " title="X"/><outline text="" title=" Y "/></body></opml>`, ["T", "Y"]],
    ["no text or title gives the text content, else Untitled", `<opml><body><outline>  loose  </outline><outline/></body></opml>`, ["loose", "Untitled"]],
    ["notes from _note, else note", `<opml><body><outline text="a" _note=" n1 " note="n2"/><outline text="b" note="n3"/></body></opml>`, [{ text: "a", note: "n1" }, { text: "b", note: "n3" }]],
    ["no link, colour or folding", `<opml><body><outline text="a" url="http://x" color="#f00" _status="collapsed"/></body></opml>`, ["a"]],
    ["body found anywhere, outlines only as direct children", `<x:opml xmlns:x="urn:x"><wrap><x:body><group><outline text="hidden"/></group><x:outline text="Kept"/></x:body></wrap></x:opml>`, ["Kept"]],
    ["no body", `<opml><head/></opml>`, "OPML has no body."],
    ["empty body", `<opml><body><note/></body></opml>`, "OPML contains no outlines."],
    ["not well formed", `<opml><body><outline text="a"></body></opml>`, "Invalid XML in file."],
    ["a parsererror element in the file", `<opml><body><parsererror/><outline text="a"/></body></opml>`, "Invalid XML in file."],
  ])),
  ["a file without extension starting with any other element goes to OPML", "notes", utf8("<?xml version='1.0'?><outline/>"), { error: "OPML has no body." }],
];

const mm = (inner: string) => `<map version="1.0.1">${inner}</map>`;
export const FREEMIND_CASES: ImportCase[] = group("Brain.mm", "Brain", texts([
  ["nested nodes in order", mm(`<node TEXT="Root"><node TEXT="A"><node TEXT="A1"/></node><node text="B"/></node>`), [["Root", [["A", ["A1"]], "B"]]]],
  ["only the first root node", mm(`<node TEXT="One"/><node TEXT="Two"/>`), ["One"]],
  ["rich text paragraphs", mm(`<node><richcontent TYPE="NODE"><html><body><p>a</p><p>  b </p></body></html></richcontent></node>`), ["a\nb"]],
  ["rich text with br before and a block break after, lower-case type", mm(`<node><richcontent type="node"><html><body>x<br/>y<div>z</div></body></html></richcontent></node>`), ["x\nyz"]],
  ["image node", mm(`<node><hook NAME="ExternalObject" URI="a.png"/></node>`), ["(image)"]],
  ["a different hook is no image", mm(`<node><hook NAME="externalobject"/></node>`), ["Untitled"]],
  ["note from details and the NOTE attribute", mm(`<node TEXT="a" NOTE="plain"><richcontent TYPE="DETAILS"><html><body><p>det</p></body></html></richcontent></node>`), [{ text: "a", note: "det\nplain" }]],
  ["note from a note child", mm(`<node TEXT="a"><note>  child note </note></node>`), [{ text: "a", note: "child note" }]],
  ["note from rich content", mm(`<node TEXT="a"><richcontent TYPE="NOTE"><html><body><p>r1</p>  <p>r2</p></body></html></richcontent></node>`), [{ text: "a", note: "r1\nr2" }]],
  ["link, colour with # added, folding", mm(`<node TEXT="a" LINK=" http://x " COLOR="ff0000" FOLDED="true"/>`), [{ text: "a", link: "http://x", color: "#ff0000", folded: true }]],
  [
    "Freeplane's HTML in TEXT becomes its body's text",
    mm(`<node TEXT="&lt;html&gt;
  &lt;head&gt;
  &lt;style type=&quot;text/css&quot;&gt;p { margin: 0 }&lt;/style&gt;
  &lt;/head&gt;
  &lt;body&gt;
  &lt;p&gt;
    First &amp;amp; &lt;b&gt;bold&lt;/b&gt;
  &lt;/p&gt;
  &lt;p&gt;second&lt;br&gt;third&lt;/p&gt;
  &lt;/body&gt;
&lt;/html&gt;"><node TEXT="&lt;html&gt;&lt;body&gt;&lt;/body&gt;&lt;/html&gt;"><richcontent TYPE="NODE"><html><body><p>rich</p></body></html></richcontent></node><node TEXT="&lt;b&gt;not a document&lt;/b&gt;"/></node>`),
    [["First & bold\nsecond\nthird", ["rich", "<b>not a document</b>"]]],
  ],
  ["FOLDED in capitals does not fold; a hex colour stays", mm(`<node TEXT="a" FOLDED="TRUE" COLOR="#00ff00"/>`), [{ text: "a", color: "#00ff00" }]],
  ["no root node", `<map><topic/></map>`, "FreeMind file has no root node."],
  ["no map element", `<node TEXT="x"/>`, "FreeMind file has no root node."],
  ["not well formed", `<map><node TEXT="a"></map>`, "Invalid XML in file."],
]));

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
export const XMIND_XML_CASES: ImportCase[] = group("Plan.xmind", "Plan", (
  [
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
  ] as Array<[string, TestZipEntry[], Shape[] | string]>
).map(([label, entries, want]) => [label, zip(entries), want]));

const mapdata = (topics: string) => `<?xml version="1.0"?><iThoughts><topics>${topics}</topics><relationships/></iThoughts>`;
export const ITHOUGHTS_CASES: ImportCase[] = [
  ...group("Ideas.itmz", "Ideas", (
    [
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
    ] as Array<[string, string, Shape[] | string]>
  ).map(([label, xml, want]) => [label, zip([{ name: "mapdata.xml", data: xml }]), want])),
  ["needs mapdata.xml", "Ideas.itmz", zip([{ name: "other.xml", data: "<x/>" }]), { error: "iThoughts file is missing mapdata.xml." }],
];

const plist = (body: string) => `<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">${body}</plist>`;
const node = (title: string, extra = "") => `<dict><key>title</key><string>${title}</string>${extra}</dict>`;
export const MINDNODE_XML_CASES: ImportCase[] = group("Mind.mindnode", "Mind", (
  [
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
  ] as Array<[string, string, Shape[] | string]>
).map(([label, xml, want]) => [label, zip([{ name: "Mind.mindnode/contents.xml", data: xml }]), want]));

const cocoa = String.raw`{\rtf1\ansi\ansicpg1252\cocoartf2761
\cocoatextscaling0\cocoaplatform0{\fonttbl\f0\fswiss\fcharset0 Helvetica;}
{\colortbl;\red255\green255\blue255;}
{\*\expandedcolortbl;;}
\pard\tx560\tx1120\pardirnatural\partightenfactor0

\f0\fs24 \cf0 Caf\'e9 \'96 na\'efve\
second line}`;
const ascii = (text: string) => [...marker(5, text.length), ...Array.from(text, (c) => c.charCodeAt(0))];
export const MINDNODE_RICH_TEXT_CASES: ImportCase[] = group("m", "m", [
  ...(
    [
    ["a Cocoa RTF title in windows-1252", cocoa, "Caf\u00e9 \u2013 na\u00efve\nsecond line"],
    ["a Macintosh Roman title", "{\\rtf1\\ansicpg10000 \\'d0 \\'a5}", "\u2013 \u2022"],
    ] as Array<[string, string, string]>
  ).map(([label, title, want]): [string, Uint8Array, Shape[]] => [label, bplist({ root: { title } }), [want]]),
  [
    "decodes one-byte string objects as windows-1252",
    rawBplist([[0xd1, 1, 2], ascii("root"), [0xd1, 3, 4], ascii("title"), [...marker(5, 6), 0x80, 0x20, 0x65, 0x75, 0x72, 0x6f]]),
    ["\u20ac euro"],
  ],
]);

export const IMX_OUTLINE_CASES: ImportCase[] = withOutcome([
  ["a map of nodes, named by its root", "Any.imx", utf8(`<map><node text="IMX Root"><node TEXT="IMX-Twig" note="n" link="l" color="#123456"/></node></map>`), { title: "IMX Root", roots: [["IMX Root", [{ text: "IMX-Twig", note: "n", link: "l", color: "#123456" }]]] }],
  ["grouped children, nodes before topics", "Any.imx", utf8(`<mindmap><topic><title>R</title><children><topic name="T"/><node label="N"/></children><branch><text>B</text></branch></topic></mindmap>`), { title: "R", roots: [["R", ["N", "T", "B"]]] }],
  ["an outline inside an archive under a known name", "Any.imx", zip([{ name: "document.xml", data: `<map><node text="Doc"/></map>` }]), { title: "Doc", roots: ["Doc"] }],
  ["the first XML entry with a topic tree", "Any.imx", zip([{ name: "a.xml", data: "<other/>" }, { name: "b.XML", data: `<root><topic text="From b"/></root>` }]), { title: "From b", roots: ["From b"] }],
  ["no topic tree", "Any.imx", utf8(`<map><other/></map>`), "iMindMap file has no recognizable topic tree."],
  ["not well formed", "Any.imx", utf8(`<map><node>`), "Invalid XML in file."],
]);

const xmindZip = zip([{ name: "content.json", data: `{"rootTopic":{"title":"X"}}` }]);
export const ARCHIVE_DETECTION_CASES: ImportCase[] = withOutcome([
  ["Plan.zip holding content.json is XMind", "Plan.zip", xmindZip, { title: "Plan", roots: ["X"] }],
  ["Plan.xmind.zip is XMind", "Plan.xmind.zip", xmindZip, { title: "Plan", roots: ["X"] }],
  ["Plan.zip holding only a text file is refused", "Plan.zip", zip([{ name: "notes.txt", data: "hi" }]), "Unsupported file type. Try OPML, Markdown, FreeMind, XMind, iThoughts, MindNode, or Opalwright JSON."],
  ["no extension, PK and mapdata.xml is iThoughts", "ideas", zip([{ name: "mapdata.xml", data: `<i><topics><topic text="I"/></topics></i>` }]), { title: "ideas", roots: ["I"] }],
  ["no extension, PK and data.xml is iMindMap", "graph", zip([{ name: "data.xml", data: `<mmGraphModel><root><floatingIdea id="1"/></root></mmGraphModel>` }]), { title: "graph", roots: ["graph"] }],
  ["no extension, PK and a package's contents.xml is MindNode", "mind", zip([{ name: "Mind.mindnode/contents.xml", data: bplist({ root: { title: "M" } }) }]), { title: "mind", roots: ["M"] }],
  ["no extension and bplist00 is MindNode", "mind", bplist({ root: { title: "Bare" } }), { title: "mind", roots: ["Bare"] }],
  ["no extension, PK and no known entry goes to XMind", "archive", zip([{ name: "readme.txt", data: "x" }]), "Unrecognized XMind file (expected content.json or content.xml)."],
]);

export const MARKDOWN_CASES: ImportCase[] = group("Notes.md", "Notes", texts([
  ["inline markup leaves titles", "# **gfm** and `code`\n- [VSCode](https://code.example/a_(b)) and ![logo](x.png)\n  - *em* _em_ ~~gone~~ snake_case", [["gfm and code", [["VSCode and logo", ["em em gone snake_case"]]]]]],
  ["a code span keeps its markup", "- `**not bold**` \\*escaped\\*", ["**not bold** *escaped*"]],
]));

const ENTITY_MESSAGE = "The file declares XML entities, which are not imported.";

/**
 * Entity declarations on every path XML takes, each refused before parsing:
 * the text formats, XML inside archives, property lists and both iMindMap
 * forms. `dtdBody` declares the entities and `ref` uses them.
 */
export function entityCases(dtdBody: string, ref: string, kind: string): ImportCase[] {
  // Stored entries: a deflated run of references would trip the archive reader's ratio limit first.
  const zip = (entries: TestZipEntry[]) => makeZip(entries.map((entry) => ({ ...entry, method: 0 })));
  const doctype = (root: string) => `<?xml version="1.0"?><!DOCTYPE ${root} [${dtdBody}]>`;
  const refused = { error: ENTITY_MESSAGE };
  const mindnodeError = { error: `MindNode contents.xml could not be read: ${ENTITY_MESSAGE}` };
  const imxGraph = (meta: string, data: string) => zip([{ name: "data.xml", data }, { name: "mapmeta.xml", data: meta }]);
  const plist = `${doctype("plist")}<plist version="1.0"><dict><key>root</key><dict><key>title</key><string>${ref}</string></dict></dict></plist>`;
  const list: Array<[string, string, Uint8Array, Outcome]> = [
    ["OPML", "Bomb.opml", utf8(`${doctype("opml")}<opml><body><outline text="${ref}"/></body></opml>`), refused],
    ["FreeMind", "Bomb.mm", utf8(`${doctype("map")}<map><node TEXT="${ref}"/></map>`), refused],
    ["an unnamed XML file", "bomb", utf8(`${doctype("x")}<x>${ref}</x>`), refused],
    ["XMind content.xml", "Bomb.xmind", zip([{ name: "content.xml", data: `${doctype("xmap-content")}<xmap-content><sheet><topic><title>${ref}</title></topic></sheet></xmap-content>` }]), refused],
    ["XMind styles.xml (costs only the colours)", "Bomb.xmind", zip([{ name: "content.xml", data: "<xmap-content><sheet><topic><title>T</title></topic></sheet></xmap-content>" }, { name: "styles.xml", data: `${doctype("xmap-styles")}<xmap-styles>${ref}</xmap-styles>` }]), { title: "Bomb", roots: ["T"] }],
    ["iThoughts mapdata.xml", "Bomb.itmz", zip([{ name: "mapdata.xml", data: `${doctype("iThoughts")}<iThoughts><topics><topic text="${ref}"/></topics></iThoughts>` }]), refused],
    ["a MindNode XML property list", "Bomb.mindnode", utf8(plist), mindnodeError],
    ["a MindNode package's contents.xml", "Bomb.mindnode", zip([{ name: "Bomb.mindnode/contents.xml", data: plist }]), mindnodeError],
    ["an iMindMap outline", "Bomb.imx", utf8(`${doctype("map")}<map><node text="${ref}"/></map>`), refused],
    ["an iMindMap outline in an archive", "Bomb.imx", zip([{ name: "document.xml", data: `${doctype("map")}<map><node text="${ref}"/></map>` }]), refused],
    ["iMindMap data.xml", "Bomb.imx", imxGraph("<MapMeta/>", `${doctype("mmGraphModel")}<mmGraphModel><root><floatingIdea id="1"/></root></mmGraphModel>`), refused],
    ["iMindMap mapmeta.xml", "Bomb.imx", imxGraph(`${doctype("MapMeta")}<MapMeta><Title value="${ref}"/></MapMeta>`, '<mmGraphModel><root><floatingIdea id="1"/></root></mmGraphModel>'), refused],
  ];
  return list.map(([label, name, bytes, want]) => [`${kind} in ${label}`, name, bytes, want]);
}

/**
 * Every table, by reader. Entity declarations come twice: nested ("billion
 * laughs") and one 8 KB entity referred to 20,000 times (quadratic growth).
 */
export const IMPORT_CASE_TABLES: Record<string, ImportCase[]> = {
  OPML: OPML_CASES,
  FreeMind: FREEMIND_CASES,
  Markdown: MARKDOWN_CASES,
  "XMind content.xml": XMIND_XML_CASES,
  iThoughts: ITHOUGHTS_CASES,
  "MindNode XML property lists": MINDNODE_XML_CASES,
  "MindNode rich text with the browser's decoders": MINDNODE_RICH_TEXT_CASES,
  "iMindMap plain XML outlines": IMX_OUTLINE_CASES,
  "detecting archives by their entries": ARCHIVE_DETECTION_CASES,
  "entity declarations": [
    ...entityCases(NESTED_ENTITIES, "&a9;", "nested entities"),
    ...entityCases(`<!ENTITY big "${"x".repeat(8192)}">`, "&big;".repeat(20_000), "one large entity"),
  ],
};

/**
 * The in-page runner, as source: `(cases) => outcomes`, where each case is
 * `{ name, bytes: number[] }` and each outcome the tree's shape or the error
 * message, in order.
 */
export const IMPORT_CASE_RUNNER = `(cases) => {
  const shape = (n) => {
    const extra = {};
    if (n.note) extra.note = n.note;
    if (n.link) extra.link = n.link;
    if (n.color) extra.color = n.color;
    if (n.folded) extra.folded = true;
    if (n.floating) extra.floating = true;
    const kids = n.children.map(shape);
    if (Object.keys(extra).length) return { text: n.text, ...extra, ...(kids.length ? { kids } : {}) };
    return kids.length ? [n.text, kids] : n.text;
  };
  return cases.map(({ name, bytes }) => {
    try {
      const t = window.OpalwrightImport.parseImportToTree({ name, bytes: Uint8Array.from(bytes) });
      return { title: t.title, roots: t.roots.map(shape) };
    } catch (e) {
      return { error: e.message };
    }
  });
}`;

/** The runner's input for `cases`. */
export function runnerInput(cases: ImportCase[]): Array<{ name: string; bytes: number[] }> {
  return cases.map(([, name, bytes]) => ({ name, bytes: Array.from(bytes) }));
}
