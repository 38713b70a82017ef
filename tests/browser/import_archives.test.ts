/**
 * The archive and property-list readers in Chromium, through
 * `window.OpalwrightImport` as the page uses them: the paths that need the
 * browser's XML parser, and format detection of archives by their entries.
 * The case tables are in import_cases.ts; the WebKitGTK run reads them too.
 */
import { describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { openImportBundlePage, runImportCases, type ServedPage, useBrowserAndPage } from "./harness";
import { IMPORT_CASE_TABLES } from "./import_cases";
import { makeZip } from "../page/helpers/zip-writer";

let browser: Browser;
let server: ServedPage;
let page: Page;

useBrowserAndPage(async (b, s) => {
  browser = b;
  server = s;
  page = await openImportBundlePage(b, s);
});

const TABLES = [
  "XMind content.xml",
  "iThoughts",
  "MindNode XML property lists",
  "MindNode rich text with the browser's decoders",
  "iMindMap plain XML outlines",
  "detecting archives by their entries",
];
for (const table of TABLES) {
  describe(table, () => {
    it.each(IMPORT_CASE_TABLES[table])("%s", async (label, name, bytes, want) => {
      expect(await runImportCases(page, [[label, name, bytes, want]])).toEqual([want]);
    });
  });
}

describe("iMindMap plain XML outlines, deep", () => {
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

describe("archive conversion", () => {
  it("converts an archive into a map record", async () => {
    const bytes = makeZip([{ name: "mapdata.xml", data: `<i><topics><topic text="Main"><topic text="A" color="FF336699"/><topic text="B"/></topic></topics></i>` }]);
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
