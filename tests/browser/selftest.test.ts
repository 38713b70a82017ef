import { describe, expect, it } from "vitest";
import type { Browser, BrowserContext, BrowserContextOptions, Page } from "playwright-core";
import { type ServedPage, useBrowserAndPage } from "./harness";

let browser: Browser;
let server: ServedPage;

useBrowserAndPage((b, s) => ((browser = b), (server = s)));

const USER_KEYS = ["orbitnotes.unified.v3", "orbitnotes.unified.v2", "orbitnotes.unified.v3.unreadable"];
const SENTINEL = '{"kept":"the user\'s own store"}';

interface Run {
  context: BrowserContext;
  page: Page;
  title: string;
  detail: string;
  results: Array<{ name: string; passed: boolean }>;
  loads: number;
  touched: string[];
  userStore: string | null;
}

/**
 * Opens the page in self-test mode with the user's own store in page storage
 * and a recorder on every page-storage call, and waits for the verdict.
 */
async function runSelftest(init?: () => void, options: BrowserContextOptions = {}): Promise<Run> {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, ...options });
  const touched: string[] = [];
  let loads = 0;
  await context.exposeFunction("__recordStorageKey", (key: string) => void touched.push(key));
  await context.exposeFunction("__recordLoad", () => void loads++);
  await context.addInitScript(
    ([keys, sentinel]) => {
      if (!sessionStorage.getItem("e2e.seeded")) {
        sessionStorage.setItem("e2e.seeded", "1");
        localStorage.setItem((keys as string[])[0]!, sentinel as string);
      }
      (window as unknown as { __recordLoad(): void }).__recordLoad();
      const proto = Storage.prototype;
      for (const name of ["getItem", "setItem", "removeItem"] as const) {
        const real = proto[name] as (...a: unknown[]) => unknown;
        proto[name] = function (this: Storage, ...args: unknown[]) {
          if (this === localStorage) (window as unknown as { __recordStorageKey(k: string): void }).__recordStorageKey(String(args[0]));
          return real.apply(this, args);
        } as never;
      }
    },
    [USER_KEYS, SENTINEL] as const,
  );
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  await page.goto(server.url + "?selftest=1");
  await page.waitForFunction(() => /SELFTEST (PASS:|FAIL)/.test(document.title) && Array.isArray(window.__mmTestResults), null, {
    timeout: 110_000,
  });
  const out = await page.evaluate(() => ({
    title: document.title,
    detail: document.getElementById("selftest")?.textContent ?? "",
    results: window.__mmTestResults ?? [],
  }));
  const userStore = await page.evaluate((k) => localStorage.getItem(k), USER_KEYS[0]!);
  return { context, page, ...out, loads, touched, userStore };
}

describe("page self-test", () => {
  it(
    "runs through one real reload, passes every check and never touches the user's store",
    async () => {
      const run = await runSelftest();
      const failed = run.results.filter((r) => !r.passed).map((r) => r.name);
      expect(failed).toEqual([]);
      expect(run.title).toBe(`SELFTEST PASS: ${run.results.length} checks`);
      expect(run.detail).toBe(run.title);
      expect(run.results[0]).toEqual({ name: "round trip ran through a real reload", passed: true });
      expect(run.results.map((r) => r.name)).toContain("reload: Classic drag is still in place");
      expect(run.loads).toBe(2);
      // The recorder's own read at the end is the only access to the user's key.
      expect(run.touched.filter((k) => USER_KEYS.includes(k))).toEqual([USER_KEYS[0]]);
      expect(run.userStore).toBe(SENTINEL);
      expect(run.touched).toContain("orbitnotes.unified.selftest.v3");
      // The run ends with the self-test's store removed and the demo shown.
      expect(await run.page.evaluate(() => localStorage.getItem("orbitnotes.unified.selftest.v3"))).toBeNull();
      expect(await run.page.evaluate(() => window.__mm!.currentMap()!.name)).toBe("Kyoto in autumn");
      await run.context.close();
    },
    150_000,
  );

  it(
    "passes in the dark theme with reduced motion and Crisp contrast (switches land without a ghost)",
    async () => {
      const run = await runSelftest(() => localStorage.setItem("orbitnotes.contrast", "crisp"), { reducedMotion: "reduce", colorScheme: "dark" });
      expect(await run.page.evaluate(() => document.documentElement.classList.contains("contrast-crisp"))).toBe(true);
      expect(run.results.filter((r) => !r.passed).map((r) => r.name)).toEqual([]);
      expect(run.results.map((r) => r.name)).toEqual(expect.arrayContaining(["switch animates", "nodes travel between their two places"]));
      await run.context.close();
    },
    150_000,
  );

  it(
    "without session storage reports the missing reload with the first half's checks",
    async () => {
      const run = await runSelftest(() => {
        Object.defineProperty(window, "sessionStorage", {
          get() {
            throw new DOMException("denied", "SecurityError");
          },
        });
      });
      expect(run.title).toBe("SELFTEST FAIL");
      expect(run.loads).toBe(1);
      const names = run.results.map((r) => r.name);
      expect(names.slice(0, 6)).toEqual([
        "round trip ran through a real reload",
        "round trip: Organic drag pins in Organic",
        "round trip: Classic is untouched by the Organic drag",
        "round trip: Classic drag leaves Organic untouched",
        "round trip: switching back keeps the Organic drag",
        "round trip: session storage is available for the reload",
      ]);
      const lines = run.detail.split("\n");
      expect(lines.slice(0, 3)).toEqual(["SELFTEST FAIL", "round trip ran through a real reload", "round trip: session storage is available for the reload"]);
      await run.context.close();
    },
    150_000,
  );
});
