/**
 * The seed documents the robustness run mutates: small but complete files
 * of every format, written here and by the test helpers.
 */
import { AppleDate, bplist, PSet, Real, Uid, Utf16, type PValue } from "../../tests/page/helpers/bplist-writer";
import { makeZip } from "../../tests/page/helpers/zip-writer";

/** One seed: the file name that routes it to its reader, and its bytes. */
export interface Seed {
  format: "opml" | "freemind" | "markdown" | "opalwright" | "xmind" | "itmz" | "mindnode" | "imx";
  name: string;
  bytes: Uint8Array;
}

const xmindJson = JSON.stringify([
  {
    rootTopic: {
      title: "Central",
      style: { properties: { "line-color": "#336699" } },
      notes: { realHTML: { content: "<p>One &amp; two</p><p>&#x41;</p>" } },
      children: {
        attached: [
          { title: "A", href: "https://example.org", children: { attached: [{ title: "A1" }, { title: "A2" }] } },
          { title: "", attributedTitle: "B", notes: { plain: { content: "note" } } },
        ],
        detached: [{ title: "Floating" }],
        callout: [{ title: "Call" }],
      },
    },
  },
  { rootTopic: { title: "Second sheet" } },
]);

const xmindXml = `<?xml version="1.0" encoding="UTF-8"?><xmap-content xmlns:xlink="http://www.w3.org/1999/xlink"><sheet><topic style-id="s1" xlink:href="https://x"><title>Central</title><notes><plain><content>Plain</content></plain></notes><children><topics type="attached"><topic><title>A</title><notes><html><p>x</p><p>y</p></html></notes><children><topics type="attached"><topic><title>A1</title></topic></topics></children></topic></topics><topics type="detached"><topic title="D"/></topics></children></topic></sheet></xmap-content>`;
const xmindStyles = `<xmap-styles><styles><style id="s1"><topic-properties line-color="#AA0000"/></style></styles></xmap-styles>`;

const itmzXml = `<?xml version="1.0"?><iThoughts><topics><topic floating="1" text="Aside"/><topic text="Main" note="n" color="FF00AA11" hyperlink="https://x"><topic text="Child"><topic text="Grandchild" color="123456"/></topic><topic text="Second"/></topic><topic floating="1"/></topics></iThoughts>`;

const mindnodeValue: PValue = {
  canvas: {
    mindMaps: [
      {
        mainNode: {
          title: { htmlText: "<p>Root</p>" },
          note: "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8 \\u8212-\\par x}",
          hasFoldedSubnodes: false,
          subnodes: [
            { title: "Plain child", hasFoldedSubnodes: true, subnodes: [{ title: new Utf16("\u041c\u0438\u0440") }] },
            { title: { text: "{\\rtf1 rich}" }, created: new AppleDate(700_000_000), weight: new Real(1.5), ref: new Uid(3) },
            { title: "<b>bold</b>", tags: new PSet(["a", "b"]), blob: new Uint8Array([1, 2, 3]) },
          ],
        },
      },
    ],
  },
};
const mindnodeXml = `<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>mindMap</key><dict><key>mainNodes</key><array><dict><key>title</key><string>Root</string><key>subnodes</key><array><dict><key>title</key><string>&lt;p&gt;Child&lt;/p&gt;</string><key>hasFoldedSubnodes</key><true/><key>n</key><integer>3</integer><key>r</key><real>1.5</real></dict></array></dict></array></dict></dict></plist>`;

const TEXT = "com.thinkbuzan.gaia.cell.text";
const ORDER = "com.thinkbuzan.gaia.cell.order";
const prop = (key: string, value: string) => `<property key="${key}">${value}</property>`;
const imxData = `<?xml version="1.0" encoding="UTF-8"?><mmGraphModel><root>
<floatingIdea id="1"><properties>${prop(TEXT, "Central")}</properties></floatingIdea>
<branchNode id="2"/><branchNode id="3"/><branchBox id="4"/><image id="5" style="image=pic.png"/>
<branch id="b1" edge="1" source="1" target="2" style="strokeColor=FF112233"><properties>${prop(TEXT, "Second")}${prop(ORDER, "2")}<property key="com.thinkbuzan.gaia.cell.notes"><Notes>&lt;p&gt;note&lt;/p&gt;</Notes></property></properties></branch>
<branch id="b2" edge="1" source="1" target="3"><properties>${prop(TEXT, "First")}${prop(ORDER, "1")}<property key="cell.hyperlinks"><Hyperlink url="https://x" title="x"/></property></properties></branch>
<branch id="b3" edge="1" source="3" target="4"><HTMLLabel>&lt;b&gt;Boxed&lt;/b&gt;</HTMLLabel></branch>
<branch id="b4" edge="1" source="4" target="5"/>
<arrow id="a1" source="2" target="3"/>
</root></mmGraphModel>`;
const imxMeta = `<?xml version="1.0"?><MapMeta><Title value="Meta title"/><Color>1</Color></MapMeta>`;
const imxOutline = `<?xml version="1.0"?><map><node text="Outline root" note="n"><node TEXT="Child" link="l" color="#123456"/><children><topic name="T"/><node label="N"/></children></node></map>`;

const opml = `<?xml version="1.0" encoding="UTF-8"?><opml version="2.0"><head><title>Plan</title></head><body><outline text="Root" _note="note &amp; more"><outline text="A"><outline title="A1"/></outline><outline>loose text</outline></outline><outline text="Second"/></body></opml>`;
const freemind = `<map version="1.0.1"><node TEXT="Root" COLOR="#336699" LINK="https://x"><node TEXT="&lt;html&gt;&lt;head&gt;&lt;/head&gt;&lt;body&gt;&lt;p&gt;Rich &amp;amp; &lt;b&gt;bold&lt;/b&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;" FOLDED="true"><node><richcontent TYPE="NODE"><html><body><p>a</p><br/><div>b</div></body></html></richcontent></node></node><node TEXT="B" NOTE="n"><richcontent TYPE="DETAILS"><html><body><p>d</p></body></html></richcontent><hook NAME="ExternalObject"/></node></node></map>`;
const markdown = "# **Plan** `v1`\n\nIntro text\n\n- [Link](https://x.example/a_(b)) and ![alt](i.png)\n  - *em* _em_ ~~gone~~\n    1. numbered\n\tTitle\n===\n```\n- fenced\n```\n## Sub\n+ plus \\*esc\\*\n";
const opalwright = JSON.stringify({ id: "m1", name: "Own", rootId: "n1", nodes: { n1: { id: "n1", text: "Root", parent: null }, n2: { id: "n2", text: "Child", parent: "n1", color: "#ff0000", note: "x" } } });

/** Every seed, with at least one per format and each of its paths. */
export function seeds(): Seed[] {
  const graph = makeZip([
    { name: "data.xml", data: imxData },
    { name: "mapmeta.xml", data: imxMeta },
  ]);
  const utf8 = (text: string) => new TextEncoder().encode(text);
  return [
    { format: "opml", name: "Plan.opml", bytes: utf8(opml) },
    { format: "freemind", name: "Brain.mm", bytes: utf8(freemind) },
    { format: "markdown", name: "Notes.md", bytes: utf8(markdown) },
    { format: "opalwright", name: "Own.opalwright", bytes: utf8(opalwright) },
    { format: "xmind", name: "Plan.xmind", bytes: makeZip([{ name: "content.json", data: xmindJson }, { name: "metadata.json", data: "{}" }]) },
    { format: "xmind", name: "Plan.xmind", bytes: makeZip([{ name: "content.xml", data: xmindXml }, { name: "styles.xml", data: xmindStyles, method: 0 }]) },
    {
      format: "xmind",
      name: "Plan.xmind",
      bytes: makeZip([{ name: "content.json", data: xmindJson, zip64: true }, { name: "Thumbnails/", method: 0 }], { zip64End: true, comment: "archive comment" }),
    },
    { format: "itmz", name: "Ideas.itmz", bytes: makeZip([{ name: "mapdata.xml", data: itmzXml }]) },
    { format: "itmz", name: "Ideas.itmz", bytes: makeZip([{ name: "mapdata.xml", data: itmzXml, method: 0 }]) },
    { format: "mindnode", name: "Mind.mindnode", bytes: makeZip([{ name: "Mind.mindnode/contents.xml", data: bplist(mindnodeValue) }, { name: "Mind.mindnode/QuickLook/x.txt", data: "x" }]) },
    { format: "mindnode", name: "Mind.mindnode", bytes: bplist(mindnodeValue) },
    { format: "mindnode", name: "Mind.mindnode", bytes: new TextEncoder().encode(mindnodeXml) },
    { format: "imx", name: "Graph.imx", bytes: graph },
    { format: "imx", name: "Graph.imx", bytes: makeZip([{ name: "inner.imx", data: graph, method: 0 }]) },
    { format: "imx", name: "Graph.imx", bytes: new TextEncoder().encode(imxOutline) },
    { format: "imx", name: "Graph.imx", bytes: makeZip([{ name: "document.xml", data: imxOutline }]) },
  ];
}
