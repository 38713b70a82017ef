/**
 * The later self-test groups in Chromium: looks, saved and older maps,
 * dialogs, the library sidebar, theme, contrast and every importer. The run
 * is the page's own (`?selftest`); this reads its check list back, in both
 * system themes and once inside the host's chrome.
 */
import { describe, expect, it } from "vitest";
import type { Browser, BrowserContext } from "playwright-core";
import { installFakeHost, type ServedPage, useBrowserAndPage } from "./harness";
import { installChromeScript } from "./chrome_fixture";

let browser: Browser;
let server: ServedPage;

useBrowserAndPage((b, s) => ((browser = b), (server = s)));

type Result = { name: string; passed: boolean };

const FIRST_CHECK = "black detector flags black, not theme surfaces";
async function run(setup: (context: BrowserContext) => Promise<void>, colorScheme: "light" | "dark" = "light"): Promise<{ results: Result[]; failed: string[] }> {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, colorScheme });
  try {
    await setup(context);
    const page = await context.newPage();
    await page.goto(server.url + "?selftest=1");
    await page.waitForFunction(() => /SELFTEST (PASS:|FAIL)/.test(document.title) && Array.isArray(window.__mmTestResults), null, { timeout: 110_000 });
    const all = await page.evaluate(() => window.__mmTestResults ?? []);
    // Groups 9 to 13 run last, from the black detector on; the earlier groups have tests of their own.
    const start = all.findIndex((r) => r.name === FIRST_CHECK);
    const results = start < 0 ? all : all.slice(start);
    const failed = results.filter((r) => !r.passed).map((r) => r.name);
    if (start < 0) failed.push(`missing: ${FIRST_CHECK}`);
    return { results, failed };
  } finally {
    await context.close();
  }
}

const alone = async () => {};
const FIXTURES = ["opml", "markdown", "freemind", "imx", "xmind", "mindnode", "itmz"];

describe("self-test looks, library, theme, contrast and imports", () => {
  it(
    "passes in a light system theme, every importer included",
    async () => {
      const { results, failed } = await run(alone, "light");
      const names = results.map((r) => r.name);
      expect(names).toContain("import bundle loaded");
      for (const f of FIXTURES) {
        expect(names).toContain(`import ${f} opens a new map`);
        expect(names).toContain(`import ${f} renders node text`);
      }
      expect(names).toContain("light sidebar: dates and the map count keep their colour");
      expect(names.some((n) => /^library: every map and node name reads at 4\.5:1 or more on the sidebar \(\d+\.\d\)$/.test(n))).toBe(true);
      expect(names).toContain("organic: rename has no halo");
      expect(names.at(-1)).toBe("no runtime error");
      expect(failed).toEqual([]);
    },
    150_000,
  );

  it(
    "passes in a dark system theme, where the sidebar's dates are held to the contrast ratio instead",
    async () => {
      const { results, failed } = await run(alone, "dark");
      const names = results.map((r) => r.name);
      expect(names.some((n) => n.startsWith("dark sidebar: dates and the map count read at 4.5:1 or more ("))).toBe(true);
      expect(names).not.toContain("light sidebar: dates and the map count keep their colour");
      expect(failed).toEqual([]);
    },
    150_000,
  );

  it(
    "passes inside the host's chrome, whose soft shadows on floating surfaces are its own looks",
    async () => {
      const { results, failed } = await run(async (context) => {
        await installFakeHost(context, { selftest_status: "() => null" });
        await installChromeScript(context);
      });
      expect(results.map((r) => r.name)).toContain("no glow anywhere: both views × selected/rename/hover/focus");
      expect(failed).toEqual([]);
    },
    150_000,
  );
});
