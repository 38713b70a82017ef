import { describe, expect, it } from "vitest";
import { extensionOf, sniffFormat, sniffZip, titleFromName, type ZipNameLister } from "../../src/import/detect";

const enc = (s: string): Uint8Array => new TextEncoder().encode(s);
const PK = Uint8Array.from([0x50, 0x4b, 3, 4, 0, 0, 0, 0]);
const lister = (names: string[]): ZipNameLister => () => names;

describe("extension and title of a name", () => {
  it.each([
    ["Plan.OPML", "opml", "Plan"],
    ["  notes.Md ", "md", "  notes"],
    ["dir.v2/readme", "v2/readme", "readme"],
    ["C:\\maps\\Trip.mm", "mm", "Trip"],
    ["Plan.xmind.zip", "zip", "Plan"],
    ["Photos.zip", "zip", "Photos"],
    ["Plan.txt.zip", "zip", "Plan.txt"],
    [".hidden", "hidden", ".hidden"],
    ["noext", "", "noext"],
    ["folder/", "", "Imported map"],
    ["", "", "Imported map"],
    ["a.b.c", "c", "a.b"],
  ])("%j", (name, ext, title) => {
    expect(extensionOf(name)).toBe(ext);
    expect(titleFromName(name)).toBe(title);
  });
});

describe("format detection", () => {
  const cases: Array<{ name: string; bytes?: Uint8Array; text?: string; zip?: string[]; want: string }> = [
    { name: "Plan.OPML", text: "# not markdown", want: "opml" },
    { name: "a.markdown", text: "<opml/>", want: "markdown" },
    { name: "x.mm", want: "freemind" },
    { name: "x.itmz", want: "itmz" },
    { name: "x.imx", want: "imx" },
    { name: "x.opalwright", want: "opalwright" },
    { name: "Plan.xmind.zip", bytes: PK, zip: ["mapdata.xml"], want: "xmind" },
    { name: "Plan.md.zip", bytes: PK, want: "markdown" },
    { name: "Plan.zip", bytes: PK, zip: ["content.json"], want: "xmind" },
    { name: "Plan.zip", bytes: PK, zip: ["Content.XML"], want: "xmind" },
    { name: "Plan.zip", bytes: PK, zip: ["notes.txt"], want: "" },
    { name: "Plan.zip", text: "# heading", want: "" },
    { name: "notes", bytes: enc("bplist00xxxx"), want: "mindnode" },
    { name: "notes", bytes: PK, zip: ["mapdata.xml", "content.json"], want: "itmz" },
    { name: "notes", bytes: PK, zip: ["data.xml"], want: "imx" },
    { name: "notes", bytes: PK, zip: ["x/y/Map.IMX"], want: "imx" },
    { name: "notes", bytes: PK, zip: ["Doc.mindnode/contents.xml"], want: "mindnode" },
    { name: "notes", bytes: PK, zip: ["sub/content.json"], want: "xmind" },
    { name: "notes", bytes: PK, zip: [], want: "xmind" },
    { name: "notes", text: '  <?xml version="1.0"?>\n<opml version="2.0">', want: "opml" },
    { name: "notes", text: "<?xml version='1.0'?><map version=\"1.0\">", want: "freemind" },
    { name: "notes", text: "<mapping><opmlx/></mapping>", want: "opml" },
    { name: "notes", text: "<html><body/></html>", want: "opml" },
    { name: "notes", text: ' {"map": {}}', want: "json" },
    { name: "notes", text: "[1]", want: "json" },
    { name: "notes", text: "Intro\nmore text\n- a bullet", want: "markdown" },
    { name: "notes", text: "Intro\n## Part", want: "markdown" },
    { name: "notes", text: "  12. item", want: "markdown" },
    { name: "notes", text: "####### seven", want: "" },
    { name: "notes", text: "-\nplain", want: "" },
    { name: "notes", text: "x".repeat(200) + "\n- late bullet", want: "" },
    { name: "notes", text: "plain words", want: "" },
  ];
  for (const c of cases) {
    it(`${c.name} ${JSON.stringify(c.text ?? c.zip ?? "")} -> ${c.want || "(none)"}`, () => {
      const text = c.text ?? (c.bytes ? new TextDecoder().decode(c.bytes) : "");
      expect(sniffFormat(c.name, c.bytes ?? null, text, c.zip ? lister(c.zip) : null)).toBe(c.want);
    });
  }

  it("an archive that cannot be listed, is too large or lists too many entries is not recognised", () => {
    const failing: ZipNameLister = () => {
      throw new Error("Invalid ZIP: end of central directory not found");
    };
    expect(sniffZip(PK, failing)).toBe("");
    expect(sniffFormat("notes", PK, "PK", failing)).toBe("xmind");
    const many = Array.from({ length: 4097 }, (_, i) => (i === 0 ? "content.json" : `f${i}`));
    expect(sniffZip(PK, lister(many))).toBe("");
    expect(sniffZip(PK, lister(many.slice(0, 4096)))).toBe("xmind");
    const huge = { length: 64 * 1024 * 1024 + 1 } as unknown as Uint8Array;
    let listed = false;
    expect(sniffZip(huge, () => ((listed = true), ["content.json"]))).toBe("");
    expect(listed).toBe(false);
  });
});
