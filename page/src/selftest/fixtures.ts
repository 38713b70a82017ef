/**
 * The self-test's import fixtures: seven small files, one per importer, each
 * with a text the imported map must keep and the fewest nodes it must have.
 * The archive fixtures are zip files (deflate) written out as base64.
 */

export interface ImportFixture {
  /** The short name the check names carry ("import " + name + ...). */
  name: string;
  fileName: string;
  /** The file's text, or its bytes as base64 when `base64` is set. */
  content: string;
  base64: boolean;
  /** A node text that must survive the import. */
  keeps: string;
  /** The fewest nodes the imported map may have. */
  atLeast: number;
}

export const IMPORT_FIXTURES: readonly ImportFixture[] = Object.freeze([
  {
    name: "opml",
    fileName: "t.opml",
    content: '<?xml version="1.0"?><opml version="2.0"><head><title>t</title></head><body><outline text="Import Root"><outline text="OPML-A"/></outline></body></opml>',
    base64: false,
    keeps: "OPML-A",
    atLeast: 2,
  },
  { name: "markdown", fileName: "t.md", content: "# Import Root\n\n- MD-One\n", base64: false, keeps: "MD-One", atLeast: 2 },
  {
    name: "freemind",
    fileName: "t.mm",
    content: '<map version="1.0.1"><node TEXT="MM Root"><node TEXT="MM-Branch"/></node></map>',
    base64: false,
    keeps: "MM-Branch",
    atLeast: 2,
  },
  {
    name: "imx",
    fileName: "t.imx",
    content: '<?xml version="1.0"?><map><node text="IMX Root"><node text="IMX-Twig"/></node></map>',
    base64: false,
    keeps: "IMX-Twig",
    atLeast: 2,
  },
  // content.json: one sheet whose root topic has the attached children "Left" and "Right" (with a plain-text note).
  { name: "xmind", fileName: "t.xmind", content: "UEsDBBQAAAAIAAAAIVwNZ1lnfAAAAMsAAAAMAAAAY29udGVudC5qc29uTYyxDsIwDER/JfLchbXfAEthQKoYosQQS5FTtbeh/DtxaaUMHu787s1fkkgjbYkZNBAEmVu+W3aX1qyl4FEWCTQerDUd+ryJRjf9y5Akx5XVYA/4kLhN5mOZu9mV36A6nM7uM8knmUsLeDPRkr3sxlAUrDgZZwTVWl92P1BLAQIUAxQAAAAIAAAAIVwNZ1lnfAAAAMsAAAAMAAAAAAAAAAAAAACAAQAAAABjb250ZW50Lmpzb25QSwUGAAAAAAEAAQA6AAAApgAAAAAA", base64: true, keeps: "Left", atLeast: 3 },
  // contents.xml: an XML property list whose root has a title and the children "One" and "Two" (with a note).
  { name: "mindnode", fileName: "t.mindnode", content: "UEsDBBQAAAAIAAAAIVxhpNwLlAAAAEYBAAAMAAAAY29udGVudHMueG1shZBNCgIxDIWvUrrX6s5Fp7Nzp4KMBximQYM1kTb4c3u1U9FR0FWSx3tfQmx9OQR1gpiQqdLT8UQroI490rbSm2Y+muna2WPAJEObsx47cXYPVxeZxZpH9yYKSoCiJol3oFsg+SV7UOscKGp2dzsMPgKVQBtj+4+2IngxTG/9GWjOPFxKLN8W1asfYFMueo6l5Me4G1BLAQIUAxQAAAAIAAAAIVxhpNwLlAAAAEYBAAAMAAAAAAAAAAAAAACAAQAAAABjb250ZW50cy54bWxQSwUGAAAAAAEAAQA6AAAAvgAAAAAA", base64: true, keeps: "One", atLeast: 3 },
  // mapdata.xml: an iThoughts 4.0 document with one root topic and its child "Kid".
  { name: "itmz", fileName: "t.itmz", content: "UEsDBBQAAAAIAAAAIVwUG7MGbwAAAKgAAAALAAAAbWFwZGF0YS54bWyzsa/IzVEoSy0qzszPs1Uy1DNQUkjNS85PycxLt1UKDXHTtVCyt7PJDMnIL03PKClGKDUBKrWzKckvyEwuhtIKpaWZKbZKJYZKCiWpFSW2SghtQfn5JUpoyoxgyrwzU5T07Wz0wbIwGmioPly/HQBQSwECFAMUAAAACAAAACFcFBuzBm8AAACoAAAACwAAAAAAAAAAAAAAgAEAAAAAbWFwZGF0YS54bWxQSwUGAAAAAAEAAQA5AAAAmAAAAAAA", base64: true, keeps: "Kid", atLeast: 2 },
] as ImportFixture[]);

/** The import input of a fixture: its name with its text, or with its decoded bytes. */
export function fixtureInput(f: ImportFixture): { name: string; text?: string; bytes?: Uint8Array } {
  if (!f.base64) return { name: f.fileName, text: f.content };
  const raw = atob(f.content);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return { name: f.fileName, bytes };
}
