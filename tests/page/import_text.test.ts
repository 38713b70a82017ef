import { describe, expect, it } from "vitest";
import { decodeBytes, encodingLabel } from "../../src/import/text";

const bytes = (...b: number[]): Uint8Array => Uint8Array.from(b);
const ascii = (s: string): number[] => Array.from(s, (c) => c.charCodeAt(0));
function utf16(s: string, le: boolean, bom: boolean): Uint8Array {
  const out: number[] = bom ? (le ? [0xff, 0xfe] : [0xfe, 0xff]) : [];
  for (const ch of s) {
    const c = ch.charCodeAt(0);
    out.push(...(le ? [c & 0xff, c >> 8] : [c >> 8, c & 0xff]));
  }
  return Uint8Array.from(out);
}

describe("decoding bytes", () => {
  const cases: Array<[string, Uint8Array | number[], string, string]> = [
    ["UTF-16 LE with mark", utf16("<opml>é</opml>", true, true), "utf-16le", "<opml>é</opml>"],
    ["UTF-16 BE with mark", utf16("# Ünïcode", false, true), "utf-16be", "# Ünïcode"],
    ["UTF-16 LE without mark, starting with <", utf16("<map/>", true, false), "utf-16le", "<map/>"],
    ["UTF-16 BE without mark, starting with <", utf16("<map/>", false, false), "utf-16be", "<map/>"],
    ["UTF-8 with mark", bytes(0xef, 0xbb, 0xbf, 0xc3, 0xa9), "utf-8", "é"],
    ["plain UTF-8", new TextEncoder().encode("- Brücke"), "utf-8", "- Brücke"],
    ["declared single-byte encoding", bytes(...ascii("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>"), 0xe9, ...ascii("</a>")), "iso-8859-1", '<?xml version="1.0" encoding="ISO-8859-1"?><a>é</a>'],
    ["declared in single quotes after white space", bytes(...ascii("\n <?xml version='1.0' encoding='windows-1252'?>"), 0xe9), "windows-1252", "\n <?xml version='1.0' encoding='windows-1252'?>é"],
    ["Macintosh Roman", bytes(...ascii('<?xml version="1.0" encoding="macintosh"?>'), 0x8e), "macintosh", '<?xml version="1.0" encoding="macintosh"?>é'],
    ["unknown declared encoding decodes as UTF-8", bytes(...ascii('<?xml version="1.0" encoding="x-no-such"?>'), 0xc3, 0xa9), "x-no-such", '<?xml version="1.0" encoding="x-no-such"?>é'],
    ["declaration without encoding", ascii('<?xml version="1.0"?><a/>'), "utf-8", '<?xml version="1.0"?><a/>'],
    ["malformed UTF-8 is replaced", bytes(0x61, 0xff, 0x62), "utf-8", "a\ufffdb"],
    ["empty", bytes(), "utf-8", ""],
  ];
  it.each(cases)("%s", (_name, input, label, text) => {
    const data = input instanceof Uint8Array ? input : Uint8Array.from(input);
    expect(encodingLabel(data)).toBe(label);
    expect(decodeBytes(input)).toBe(text);
  });
});
