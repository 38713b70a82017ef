#!/usr/bin/env node
// Writes page/src/selftest/import-fixtures.ts: the seven small files the page
// self-test imports, one per supported format. The archives are built here
// with fflate (deflate) and stored as base64, so the page carries them as
// plain text. Run it again after changing a fixture: node scripts/make-import-fixtures.mjs
import { writeFileSync } from "node:fs";
import { strToU8, zipSync } from "fflate";

const OUT = new URL("../page/src/selftest/import-fixtures.ts", import.meta.url);

const opml = `<?xml version="1.0" encoding="UTF-8"?>
<opml version="2.0"><head><title>Import Root</title></head><body><outline text="Import Root"><outline text="OPML-A"/></outline></body></opml>
`;
const markdown = "# Import Root\n\n- MD-One\n";
const freemind = `<map version="1.0.1"><node TEXT="MM Root"><node TEXT="MM-Branch"/></node></map>
`;
const imx = `<?xml version="1.0" encoding="UTF-8"?>
<map><node text="IMX Root"><node text="IMX-Twig"/></node></map>
`;
const xmindContent = JSON.stringify([
  {
    id: "sheet-1",
    class: "sheet",
    title: "Sheet 1",
    rootTopic: {
      id: "topic-root",
      title: "XMind Root",
      children: {
        attached: [
          { id: "topic-left", title: "Left" },
          { id: "topic-right", title: "Right", notes: { plain: { content: "A note on the right." } } },
        ],
      },
    },
  },
]);
const mindnodeContents = `<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>root</key>
  <dict>
    <key>title</key><string>MindNode Root</string>
    <key>children</key>
    <array>
      <dict><key>title</key><string>One</string></dict>
      <dict><key>title</key><string>Two</string><key>note</key><string>A note on two.</string></dict>
    </array>
  </dict>
</dict>
</plist>
`;
const itmzMapdata = `<?xml version="1.0" encoding="UTF-8"?>
<iThoughts version="4.0"><topics><topic uuid="A1" text="Thoughts Root"><topic uuid="A2" text="Kid"/></topic></topics></iThoughts>
`;

/** A deflated zip of one entry, as base64; a fixed time keeps the bytes the same on every run. */
function zipBase64(name, text) {
  const bytes = zipSync({ [name]: [strToU8(text), { level: 9, mtime: new Date(Date.UTC(2024, 0, 1)) }] });
  return Buffer.from(bytes).toString("base64");
}

const fixtures = [
  { name: "opml", file: "t.opml", text: opml, keeps: "OPML-A", min: 2 },
  { name: "markdown", file: "t.md", text: markdown, keeps: "MD-One", min: 2 },
  { name: "freemind", file: "t.mm", text: freemind, keeps: "MM-Branch", min: 2 },
  { name: "imx", file: "t.imx", text: imx, keeps: "IMX-Twig", min: 2 },
  { name: "xmind", file: "t.xmind", base64: zipBase64("content.json", xmindContent), keeps: "Left", min: 3 },
  { name: "mindnode", file: "t.mindnode", base64: zipBase64("contents.xml", mindnodeContents), keeps: "One", min: 3 },
  { name: "itmz", file: "t.itmz", base64: zipBase64("mapdata.xml", itmzMapdata), keeps: "Kid", min: 2 },
];

const lines = [
  "/**",
  " * The seven small files the self-test imports, one per format the page reads.",
  " * Written by scripts/make-import-fixtures.mjs; archives are base64 of a",
  " * deflated zip. `keeps` is a text that must survive the import, `min` the",
  " * fewest nodes the imported map may have.",
  " */",
  "",
  "export interface ImportFixture {",
  "  /** The short name used in the check names. */",
  "  name: string;",
  "  /** The file name handed to the importer (its extension picks the format). */",
  "  file: string;",
  "  /** The file's text, for text formats. */",
  "  text?: string;",
  "  /** The file's bytes as base64, for archives. */",
  "  base64?: string;",
  "  keeps: string;",
  "  min: number;",
  "}",
  "",
  "export const IMPORT_FIXTURES: readonly ImportFixture[] = [",
  ...fixtures.map((f) => `  ${JSON.stringify(f)},`),
  "];",
  "",
];
writeFileSync(OUT, lines.join("\n"));
