import { describe, expect, it } from "vitest";
import { parseImportToTree } from "../../src/import/index";
import { bplist } from "./helpers/bplist-writer";
import { makeZip } from "./helpers/zip-writer";

const UNSUPPORTED = "Unsupported file type. Try OPML, Markdown, FreeMind, XMind, iThoughts, MindNode, or Opalwright JSON.";
const xmind = makeZip([{ name: "content.json", data: `{"rootTopic":{"title":"X"}}` }]);
const crowded = makeZip([{ name: "content.json", data: `{"rootTopic":{"title":"X"}}` }, ...Array.from({ length: 4096 }, (_, i) => ({ name: `f${i}`, method: 0 }))]);

function read(name: string, bytes: Uint8Array) {
  try {
    const tree = parseImportToTree({ name, bytes });
    return { title: tree.title, roots: tree.roots.map((r) => r.text) };
  } catch (error) {
    return { error: (error as Error).message };
  }
}

describe("the archive readers in the import bundle", () => {
  it.each([
    ["a .zip is sniffed by its entries", "Plan.zip", xmind, { title: "Plan", roots: ["X"] }],
    ["an archive without extension is sniffed too", "Plan", xmind, { title: "Plan", roots: ["X"] }],
    ["a binary property list without extension goes to MindNode", "notes", bplist({ root: { title: "M" } }), { title: "notes", roots: ["M"] }],
    ["a .zip of more than 4,096 entries is not recognised", "Plan.zip", crowded, { error: UNSUPPORTED }],
    ["an archive of more than 4,096 entries without extension fails in the XMind reader", "Plan", crowded, { error: "Could not import archive \u2014 it is too large or damaged." }],
    ["a MindNode file given as text only", "m.mindnode", null, { error: "MindNode files must be read as binary." }],
  ])("%s", (_, name, bytes, expected) => {
    if (bytes) expect(read(name, bytes)).toEqual(expected);
    else expect(() => parseImportToTree({ name, text: "x" })).toThrow(expected.error);
  });
});
