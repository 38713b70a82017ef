/**
 * Browser test harness: serves the built page from build/page on 127.0.0.1
 * and drives Debian's Chromium through playwright-core. A fake host bridge
 * can be put into the page; it records every call and answers from a script.
 */
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { extname, join, normalize, resolve } from "node:path";
import { chromium, type Browser, type BrowserContext, type BrowserContextOptions, type Page } from "playwright-core";
import { build } from "esbuild";
import { afterAll, afterEach, beforeAll, beforeEach } from "vitest";
import { IMPORT_CASE_RUNNER, runnerInput, type ImportCase, type Outcome } from "./import_cases";

export const PAGE_DIR = resolve(new URL("../../build/page", import.meta.url).pathname);
const REPO_ROOT = resolve(new URL("../..", import.meta.url).pathname);

const MIME: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
};

/** The Chromium to drive: $CHROMIUM_PATH, else the first chromium on PATH. */
export function chromiumPath(): string {
  const fromEnv = process.env.CHROMIUM_PATH;
  if (fromEnv && existsSync(fromEnv)) return fromEnv;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("which", [name], { encoding: "utf8" }).trim();
    } catch {
      // not on PATH under this name; try the next
    }
  }
  throw new Error("Chromium not found: install Debian's chromium package or set CHROMIUM_PATH");
}

/** Serves build/page (or another folder) until closed. */
export async function servePage(dir = PAGE_DIR): Promise<ServedPage> {
  const server: Server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
    const file = normalize(join(dir, path === "/" ? "index.html" : path));
    if (!file.startsWith(dir) || !existsSync(file)) {
      res.writeHead(404).end("not found");
      return;
    }
    res.writeHead(200, { "content-type": MIME[extname(file)] ?? "application/octet-stream" });
    res.end(readFileSync(file));
  });
  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", ok));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise<void>((ok) => server.close(() => ok())),
  };
}

/** The page served by `servePage`. */
export interface ServedPage {
  url: string;
  close: () => Promise<void>;
}

/**
 * Launches Chromium and serves the built page before a test file's tests
 * and closes both after them; `ready` receives both once they are up.
 */
export function useBrowserAndPage(ready: (browser: Browser, server: ServedPage) => unknown): void {
  let browser: Browser | undefined;
  let server: ServedPage | undefined;
  beforeAll(async () => {
    browser = await launchBrowser();
    server = await servePage();
    await ready(browser, server);
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });
}

/** A test file's browser and served page, and contexts that live for one test. */
export interface PerTestContexts {
  readonly browser: Browser;
  readonly server: ServedPage;
  /** A new browser context, closed after the test that opened it. */
  open(options?: BrowserContextOptions): Promise<BrowserContext>;
}

/**
 * The browser and page of `useBrowserAndPage`, with contexts opened by a
 * test closed after it, so no test sees another's page or storage.
 */
export function useContextPerTest(): PerTestContexts {
  let browser: Browser | undefined;
  let server: ServedPage | undefined;
  const opened: BrowserContext[] = [];
  useBrowserAndPage((b, s) => ((browser = b), (server = s)));
  afterEach(async () => {
    for (const context of opened.splice(0)) await context.close();
  });
  const ready = <T>(value: T | undefined): T => {
    if (value === undefined) throw new Error("the browser is not up yet: open contexts inside a test");
    return value;
  };
  return {
    get browser() {
      return ready(browser);
    },
    get server() {
      return ready(server);
    },
    async open(options) {
      const context = await ready(browser).newContext(options);
      opened.push(context);
      return context;
    },
  };
}

/**
 * A fresh demo editor for every test of the file (its own context, closed
 * after the test); `ready` receives each one's page.
 */
export function useDemoEditorEach(ready: (page: Page) => unknown, width?: number): void {
  let browser: Browser;
  let server: ServedPage;
  let context: BrowserContext | undefined;
  useBrowserAndPage((b, s) => ((browser = b), (server = s)));
  beforeEach(async () => {
    const opened = await openDemoEditor(browser, server, width);
    context = opened.context;
    await ready(opened.page);
  });
  afterEach(async () => {
    await context?.close();
    context = undefined;
  });
}

/**
 * Page modules bundled into one script for a test page: `entry` is
 * TypeScript whose imports resolve from the repository root.
 */
export async function bundleForPage(entry: string): Promise<string> {
  const out = await build({
    stdin: { contents: entry, loader: "ts", resolveDir: REPO_ROOT },
    bundle: true,
    format: "iife",
    write: false,
    logLevel: "silent",
  });
  return out.outputFiles[0]!.text;
}

/**
 * A page holding nothing but the import bundle, served from `server`, with
 * `window.OpalwrightImport` ready.
 */
export async function openImportBundlePage(browser: Browser, server: ServedPage, title = "import"): Promise<Page> {
  const page = await browser.newPage();
  // The blank document takes the server's origin, so the bundle loads as the page loads it.
  await page.goto(`${server.url}import-bundle.js`);
  await page.setContent(`<!doctype html><title>${title}</title>`);
  await page.addScriptTag({ url: `${server.url}import-bundle.js` });
  return page;
}

/** The outcome of each import case, run in `page` (see `IMPORT_CASE_RUNNER`). */
export async function runImportCases(page: Page, cases: ImportCase[]): Promise<Outcome[]> {
  return page.evaluate(`(${IMPORT_CASE_RUNNER})(${JSON.stringify(runnerInput(cases))})`);
}

/**
 * The editor on the demo seed with motion reduced, once all 23 nodes of the
 * demo map are drawn and the first-run tip has shown (it would otherwise
 * replace the toasts and announcements a test reads).
 */
export async function openDemoEditor(browser: Browser, server: ServedPage, width = 1440): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ viewport: { width, height: 900 }, reducedMotion: "reduce" });
  const page = await context.newPage();
  page.on("dialog", (d) => void d.accept());
  await page.goto(server.url);
  await page.waitForFunction(() => document.querySelectorAll("#stage .node").length === 23);
  await page.waitForFunction(() => document.getElementById("toast")?.textContent?.startsWith("Tip:"));
  return { context, page };
}

/** Messages of page errors that tell of a node written without a note to the node-write journal. */
export const unnotedNodeWrites: string[] = [];

/**
 * Every context of `browser` starts its pages with the node-write checks on (see
 * `page/src/model/node-writes.ts`) and keeps their complaints in `unnotedNodeWrites`, which
 * every browser test expects empty at its end (`check-node-writes.ts`).
 */
function checkingNodeWrites(browser: Browser): Browser {
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (...args) => {
    const context = await newContext(...args);
    await context.addInitScript("window.__opalWrightCheckNodeWrites = true;");
    context.on("page", (page) =>
      page.on("pageerror", (error) => {
        if (error.message.includes("node-write journal")) unnotedNodeWrites.push(error.message);
      }),
    );
    return context;
  };
  return browser;
}

export async function launchBrowser(): Promise<Browser> {
  const browser = await chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: [
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--font-render-hinting=none",
    ],
  });
  return checkingNodeWrites(browser);
}

/** One recorded call of the fake host bridge. */
export interface HostCall {
  command: string;
  args: Record<string, unknown>;
}

/**
 * Puts a fake host bridge into every page of the context. `answers` maps a
 * command name to a function source `(args, calls) => result`; a thrown
 * string becomes the rejection text. Unknown commands reject with the
 * host's not-allowed text.
 */
export async function installFakeHost(context: BrowserContext, answers: Record<string, string> = {}): Promise<void> {
  const table = Object.entries(answers)
    .map(([k, v]) => `${JSON.stringify(k)}: (${v})`)
    .join(",\n");
  await context.addInitScript(`(() => {
    const calls = [];
    const answers = {${table}};
    const listeners = new Map();
    window.__fakeHostCalls = calls;
    window.__fakeHostEmit = (event, payload) => {
      for (const h of listeners.get(event) || []) h({ event, payload });
    };
    window.__opalWrightHost = {
      invoke(command, args) {
        const a = args === undefined ? {} : JSON.parse(JSON.stringify(args));
        calls.push({ command, args: a });
        const fn = answers[command];
        if (!fn) return Promise.reject("Command " + command + " not allowed by ACL");
        try { return Promise.resolve(fn(a, calls)); } catch (e) { return Promise.reject(e); }
      },
      listen(event, handler) {
        if (!listeners.has(event)) listeners.set(event, []);
        listeners.get(event).push(handler);
        return Promise.resolve(() => {});
      },
    };
  })();`);
}

/** Answers of the host commands the chrome script calls at start, for a host that only has to answer them. */
export const CHROME_ANSWERS: Readonly<Record<string, string>> = {
  menu_accelerators: "() => ({})",
  interface_scale: "() => 100",
  native_traffic_lights: "() => null",
  sync_app_menu: "() => null",
  sync_map_scale: "() => null",
  sync_contrast: "() => null",
};

/**
 * Puts `entries` into page storage before the context's first page load
 * only, so a reload the page makes itself keeps what it saved.
 */
export async function seedStorageOnce(context: BrowserContext, entries: Record<string, string>): Promise<void> {
  await context.addInitScript((stored: Record<string, string>) => {
    if (sessionStorage.getItem("seeded")) return;
    sessionStorage.setItem("seeded", "1");
    for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
  }, entries);
}

/** `seedStorageOnce` with a store text under the page's storage key. */
export function seedStoreOnce(context: BrowserContext, storeText: string): Promise<void> {
  return seedStorageOnce(context, { "orbitnotes.unified.v3": storeText });
}

/** The calls the fake host recorded so far. */
export function hostCalls(page: Page): Promise<HostCall[]> {
  return page.evaluate(() => (window as unknown as { __fakeHostCalls: HostCall[] }).__fakeHostCalls ?? []);
}
