/**
 * The later self-test groups in Chromium: looks, saved and older maps,
 * dialogs, the library sidebar, theme, contrast and every importer. The run
 * is the page's own (`?selftest`); this reads its check list back.
 */
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser } from "playwright-core";
import { launchBrowser, servePage } from "./harness";

let browser: Browser;
let server: { url: string; close: () => Promise<void> };

beforeAll(async () => {
  browser = await launchBrowser();
  server = await servePage();
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

type Result = { name: string; passed: boolean };

async function run(colorScheme: "light" | "dark"): Promise<Result[]> {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, colorScheme });
  try {
    const page = await context.newPage();
    if (process.env.SELFTEST_DUMP) page.on("console", (m) => console.log("PAGE", m.text()));
    await page.goto(server.url + "?selftest=1");
    await page.waitForFunction(() => /SELFTEST (PASS:|FAIL)/.test(document.title) && Array.isArray(window.__mmTestResults), null, { timeout: 110_000 });
    return await page.evaluate(() => window.__mmTestResults ?? []);
  } finally {
    await context.close();
  }
}

const FIXTURES = ["opml", "markdown", "freemind", "imx", "xmind", "mindnode", "itmz"];

describe("self-test looks, library, theme, contrast and imports", () => {
  it(
    "passes in a light system theme, every importer included",
    async () => {
      const results = await run("light");
      if (process.env.SELFTEST_DUMP) console.log(JSON.stringify(results.filter((r) => !r.passed), null, 1));
      const names = results.map((r) => r.name);
      expect(names).toContain("import bundle loaded");
      for (const f of FIXTURES) expect(names).toContain(`import ${f} renders node text`);
      expect(names).toContain("light sidebar: dates and the map count keep their colour");
      expect(names).toContain("no runtime error");
      expect(results.filter((r) => !r.passed).map((r) => r.name)).toEqual([]);
    },
    150_000,
  );
});
