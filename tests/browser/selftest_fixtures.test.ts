/** The self-test's import fixtures read by the real importer bundle in Chromium. */
import { describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { IMPORT_FIXTURES, type ImportFixture } from "../../page/src/selftest/import-fixtures";
import { openImportBundlePage, type ServedPage, useBrowserAndPage } from "./harness";

let browser: Browser;
let server: ServedPage;
let page: Page;

useBrowserAndPage(async (b, s) => {
  browser = b;
  server = s;
  page = await openImportBundlePage(b, s, "fixtures");
});

describe("self-test import fixtures", () => {
  it.each(IMPORT_FIXTURES.map((f) => [f.name, f] as const))("%s imports with its text and enough nodes", async (_name, fixture: ImportFixture) => {
    const got = await page.evaluate((f) => {
      let bytes: Uint8Array | undefined;
      if (f.base64) bytes = Uint8Array.from(atob(f.base64), (ch) => ch.charCodeAt(0));
      let n = 0;
      const map = window.OpalwrightImport!.parseImportToMap(f.base64 ? { name: f.file, bytes } : { name: f.file, text: f.text }, {
        uid: (p: string) => `${p}${++n}`,
        now: () => 1,
        colors: ["#4C5BD4"],
      });
      return Object.values(map.nodes).map((node) => node.text);
    }, fixture);
    expect(got.length).toBeGreaterThanOrEqual(fixture.min);
    expect(got.some((t) => t.includes(fixture.keeps))).toBe(true);
  });
});
