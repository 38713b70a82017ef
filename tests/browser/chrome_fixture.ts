/**
 * Puts the built chrome script into a browser context the way the host does:
 * one initialisation script that sets the interface scale, the platform and
 * the chrome style sheet text, then runs the chrome script.
 */
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import type { BrowserContext, Page } from "playwright-core";

const CHROME_DIR = resolve(new URL("../../build/chrome", import.meta.url).pathname);

export interface ChromeOptions {
  platform?: string;
  interfaceScale?: number;
  /** Script run before the chrome script (e.g. the boot script's library globals). */
  before?: string;
}

/** Adds the chrome script (after `installFakeHost`, as the host's bridge exists before it). */
export async function installChromeScript(context: BrowserContext, options: ChromeOptions = {}): Promise<void> {
  const css = readFileSync(resolve(CHROME_DIR, "chrome.css"), "utf8");
  const js = readFileSync(resolve(CHROME_DIR, "chrome.js"), "utf8");
  await context.addInitScript(
    [
      options.before ?? "",
      `window.__opalWrightInterfaceScale = ${options.interfaceScale ?? 100};`,
      `window.__opalWrightPlatform = ${JSON.stringify(options.platform ?? "linux")};`,
      `window.__opalWrightChromeCSS = ${JSON.stringify(css)};`,
      js,
    ].join("\n"),
  );
}

/** Records every `opalwright:` window event the chrome script dispatches, in order, as [name, detail]. */
export async function recordWindowEvents(context: BrowserContext, names: string[]): Promise<void> {
  await context.addInitScript((list: string[]) => {
    const seen: Array<[string, unknown]> = [];
    (window as unknown as { __seenEvents: typeof seen }).__seenEvents = seen;
    for (const name of list) window.addEventListener(name, (e) => seen.push([name, (e as CustomEvent).detail ?? null]));
  }, names);
}

export function seenEvents(page: Page): Promise<Array<[string, unknown]>> {
  return page.evaluate(() => (window as unknown as { __seenEvents: Array<[string, unknown]> }).__seenEvents);
}

/** Emits a host event through the fake host. */
export function emitHost(page: Page, event: string, payload: unknown): Promise<void> {
  return page.evaluate(
    ([e, p]) => (window as unknown as { __fakeHostEmit: (e: string, p: unknown) => void }).__fakeHostEmit(e as string, p),
    [event, payload] as const,
  );
}
