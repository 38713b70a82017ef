/**
 * The import bundle in Chromium: the XML readers over the browser's own XML
 * parser, its text decoder's labels and its SHA-256 service, all through
 * `window.OpalwrightImport` as the page uses them. The case tables are in
 * import_cases.ts; the WebKitGTK run reads them too.
 */
import { describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { openImportBundlePage, runImportCases, type ServedPage, useBrowserAndPage } from "./harness";
import { IMPORT_CASE_TABLES } from "./import_cases";

let browser: Browser;
let server: ServedPage;
let page: Page;

useBrowserAndPage(async (b, s) => {
  browser = b;
  server = s;
  page = await openImportBundlePage(b, s);
});

for (const table of ["OPML", "FreeMind", "Markdown", "entity declarations"]) {
  describe(table, () => {
    it.each(IMPORT_CASE_TABLES[table])("%s", async (label, name, bytes, want) => {
      expect(await runImportCases(page, [[label, name, bytes, want]])).toEqual([want]);
    });
  });
}

describe("FreeMind conversion", () => {
  it("a colour name gets # and is refused at conversion, the main branch taking its palette colour", async () => {
    const map = await page.evaluate(() => {
      let n = 0;
      const text = `<map><node TEXT="R"><node TEXT="A" COLOR="red"/></node></map>`;
      return window.OpalwrightImport!.parseImportToMap(
        { name: "x.mm", text },
        { uid: (p: string) => `${p}${++n}`, now: () => 1, colors: ["#4C5BD4"] },
      );
    });
    const a = Object.values(map.nodes).find((x) => x.text === "A")!;
    expect(a.color).toBe("#4C5BD4");
  });
});

describe("the browser's decoder and digest", () => {
  it.each([
    ["ISO-8859-1 decodes as windows-1252", "iso-8859-1", [0x80, 0xe9], "€é"],
    ["windows-1250", "windows-1250", [0x8a], "Š"],
    ["Macintosh Roman", "macintosh", [0xa5], "•"],
  ])("%s", async (_name, label, tail, want) => {
    const text = await page.evaluate(
      ({ label, tail }) => {
        const head = Array.from(`<?xml version="1.0" encoding="${label}"?>`, (c) => c.charCodeAt(0));
        return window.OpalwrightImport!.decodeBytes(Uint8Array.from([...head, ...tail]));
      },
      { label, tail },
    );
    expect(text.endsWith(`?>${want}`)).toBe(true);
  });

  it("digests the exact bytes with SHA-256", async () => {
    const got = await page.evaluate(async () => {
      const api = window.OpalwrightImport!;
      return [await api.importFileDigest(new TextEncoder().encode("abc")), await api.importFileDigest([])];
    });
    expect(got).toEqual([
      "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
    ]);
  });

  it("is loaded by the editor page itself", async () => {
    const editor = await browser.newPage();
    await editor.goto(server.url);
    await editor.waitForFunction(() => typeof window.OpalwrightImport?.parseImportToMap === "function");
    const names = await editor.evaluate(() => Object.keys(window.OpalwrightImport!).sort());
    expect(names).toEqual(["IMPORT_ACCEPT", "decodeBytes", "importFileDigest", "parseImportToMap", "parseImportToTree", "safeColor"]);
    await editor.close();
  });

  it("exposes the accept list", async () => {
    expect(await page.evaluate(() => window.OpalwrightImport!.IMPORT_ACCEPT)).toBe(
      ".opml,.md,.markdown,.mm,.xmind,.itmz,.mindnode,.imx,.json,.opalwright,application/json,text/xml,application/xml,.zip,application/zip",
    );
  });
});
