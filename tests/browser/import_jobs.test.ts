/**
 * The page's import jobs in Chromium with the real import bundle: the queue
 * globals, the digest's duplicate check, the file picker, the window drop
 * and export downloads.
 */
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { build } from "esbuild";
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { launchBrowser, PAGE_DIR, type ServedPage, servePage } from "./harness";

let browser: Browser;
let server: ServedPage;
let dir: string;
let context: BrowserContext;
let page: Page;

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), "import-jobs-"));
  await build({
    entryPoints: [resolve(new URL("./fixtures/import_jobs_entry.ts", import.meta.url).pathname)],
    bundle: true,
    format: "iife",
    outfile: join(dir, "jobs.js"),
    logLevel: "warning",
  });
  copyFileSync(join(PAGE_DIR, "import-bundle.js"), join(dir, "import-bundle.js"));
  writeFileSync(
    join(dir, "index.html"),
    '<!doctype html><meta charset="utf-8"><title>jobs</title><script src="import-bundle.js"></script><body><textarea id="field"></textarea><script src="jobs.js"></script></body>',
  );
  browser = await launchBrowser();
  server = await servePage(dir);
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});
beforeEach(async () => {
  await context?.close();
  context = await browser.newContext({ acceptDownloads: true });
  page = await context.newPage();
  await page.goto(server.url);
});

const state = () =>
  page.evaluate(() => {
    const t = window.__importTest;
    return { toasts: t.toasts.slice(), names: Object.values(t.store.maps).map((m) => m.name), active: t.store.activeMapId };
  });

describe("queued imports through the window functions", () => {
  it("imports OPML, finds the same bytes again by SHA-256, and waits for idleness", async () => {
    const result = await page.evaluate(async () => {
      const opml = new TextEncoder().encode('<opml><body><outline text="Import Root"><outline text="OPML-A"/></outline></body></opml>');
      const first = await window.__opalWrightImportPathAsync!("Outline.opml", Array.from(opml));
      const second = await window.__opalWrightImportPathAsync!("copy.opml", opml);
      await window.__opalWrightWhenImportIdle!();
      const map = Object.values(window.__importTest.store.maps)[0];
      return { first, second, digest: map.importDigest, source: map.importSource, root: map.nodes[map.rootId].text, id: map.id };
    });
    expect(result.first).toEqual({ jobId: 1, kind: "import" });
    expect(result.second).toEqual({ jobId: 2, kind: "duplicate", mapId: result.id });
    expect(result.digest).toMatch(/^[0-9a-f]{64}$/);
    expect(result.source).toBe("Outline.opml");
    expect(result.root).toBe("Import Root");
    expect((await state()).toasts).toEqual(["Imported Outline", "Already in library"]);
  });

  it("shows a reader's message for a broken file", async () => {
    const outcome = await page.evaluate(() =>
      window.__opalWrightImportPathAsync!("bad.mm", Array.from(new TextEncoder().encode("<map><node></map>"))),
    );
    expect(outcome).toEqual({ jobId: 1, kind: "import" });
    expect((await state()).toasts).toEqual(["Could not import bad.mm: Invalid XML in file."]);
  });
});

describe("picker and drop", () => {
  it("imports the file chosen in the picker and removes the input", async () => {
    const chooser = page.waitForEvent("filechooser");
    await page.evaluate(() => window.__importTest.imports.importMap());
    const fc = await chooser;
    expect(fc.isMultiple()).toBe(false);
    const accept = await page.evaluate(() => document.querySelector<HTMLInputElement>("input[type=file]")!.accept);
    expect(accept).toBe(
      ".opml,.md,.markdown,.mm,.xmind,.itmz,.mindnode,.imx,.json,.opalwright,application/json,text/xml,application/xml,.zip,application/zip",
    );
    await fc.setFiles({ name: "Plan.md", mimeType: "text/markdown", buffer: Buffer.from("# Plan\n- Step") });
    await page.waitForFunction(() => window.__importTest.toasts.length > 0);
    expect((await state()).toasts).toEqual(["Imported Plan"]);
    expect(await page.evaluate(() => document.querySelectorAll("input[type=file]").length)).toBe(0);
  });

  it("imports only the first of two dropped files, and leaves a text drop alone", async () => {
    await page.evaluate(() => {
      const dt = new DataTransfer();
      dt.items.add(new File(["- First"], "First.md"));
      dt.items.add(new File(["- Second"], "Second.md"));
      const over = new DragEvent("dragover", { dataTransfer: dt, cancelable: true, bubbles: true });
      document.body.dispatchEvent(over);
      (window as unknown as { __overAccepted: boolean }).__overAccepted = over.defaultPrevented;
      document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, cancelable: true, bubbles: true }));
    });
    await page.waitForFunction(() => window.__importTest.toasts.length > 0);
    expect((await state()).names).toEqual(["First"]);
    const textDrop = await page.evaluate(() => {
      const dt = new DataTransfer();
      dt.setData("text/plain", "hello");
      const over = new DragEvent("dragover", { dataTransfer: dt, cancelable: true, bubbles: true });
      document.getElementById("field")!.dispatchEvent(over);
      const drop = new DragEvent("drop", { dataTransfer: dt, cancelable: true, bubbles: true });
      document.getElementById("field")!.dispatchEvent(drop);
      return { over: over.defaultPrevented, drop: drop.defaultPrevented, filesOver: (window as unknown as { __overAccepted: boolean }).__overAccepted };
    });
    expect(textDrop).toEqual({ over: false, drop: false, filesOver: true });
  });

  it("drops a picked file while a queued import runs", async () => {
    const names = await page.evaluate(async () => {
      // The queued job is marked running as it is enqueued, so the drop right after meets it.
      const id = window.__opalWrightEnqueueImportJob!("Big.md", new TextEncoder().encode("- big"));
      await window.__importTest.imports.importBytes("Dropped.md", new TextEncoder().encode("- d"));
      await window.__opalWrightWaitImportJob!(id);
      return Object.values(window.__importTest.store.maps).map((m) => m.name);
    });
    expect(names).toEqual(["Big"]);
  });
});

describe("export", () => {
  it.each([
    ["json", "Q3-plan-draft.json"],
    ["md", "Q3-plan-draft.md"],
  ] as const)("downloads %s as %s", async (kind, fileName) => {
    await page.evaluate(async () => {
      await window.__opalWrightImportPathAsync!("x.md", new TextEncoder().encode("# R\n## A\n## B"));
      const t = window.__importTest;
      const map = t.store.maps[t.store.activeMapId];
      map.name = "Q3: plan/draft";
      const a = Object.values(map.nodes).find((n) => n.text === "A")!;
      a.note = "n";
    });
    const download = page.waitForEvent("download");
    await page.evaluate((k) => window.__importTest.imports.exportMap(k), kind);
    const d = await download;
    expect(d.suggestedFilename()).toBe(fileName);
    const text = readFileSync((await d.path())!, "utf8");
    if (kind === "md") expect(text).toBe("# Q3: plan/draft\n\n- R\n  - A — n\n  - B\n");
    else expect(JSON.parse(text).map.name).toBe("Q3: plan/draft");
    expect((await state()).toasts.at(-1)).toBe(`Exported ${fileName}`);
    expect(await page.evaluate(() => document.querySelectorAll("a[download]").length)).toBe(0);
  });
});
