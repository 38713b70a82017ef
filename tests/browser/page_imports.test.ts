/**
 * Importing and exporting in the built editor page: files dropped on the
 * window, the settings menu's import and export entries, and the chrome
 * script's drain of the host's open-file queue once the library is ready.
 */
import { describe, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { installChromeScript, emitHost } from "./chrome_fixture";
import { CHROME_ANSWERS, hostCalls, installFakeHost, useContextPerTest } from "./harness";

const browserTests = useContextPerTest();

const OPML = '<?xml version="1.0"?><opml version="2.0"><head><title>Trip</title></head><body><outline text="Trip"><outline text="Flights"/><outline text="Hotel"/></outline></body></opml>';
const MARKDOWN = "# Notes\n\n- Alpha\n  - Beta\n- Gamma\n";

/** Records every text the page's toast element shows, in order. */
async function recordToasts(ctx: BrowserContext): Promise<void> {
  await ctx.addInitScript(() => {
    const seen: string[] = [];
    (window as unknown as { __toasts: string[] }).__toasts = seen;
    document.addEventListener("DOMContentLoaded", () => {
      const toast = document.getElementById("toast");
      if (!toast) return;
      new MutationObserver(() => {
        const text = toast.textContent ?? "";
        if (text && seen[seen.length - 1] !== text) seen.push(text);
      }).observe(toast, { childList: true, characterData: true, subtree: true });
    });
  });
}

const toasts = (page: Page) => page.evaluate(() => (window as unknown as { __toasts: string[] }).__toasts.slice());

/** The editor without a host (page storage), its bundle loaded. */
async function openPlain(): Promise<Page> {
  const context = await browserTests.open({ viewport: { width: 1440, height: 900 }, acceptDownloads: true });
  await recordToasts(context);
  const page = await context.newPage();
  await page.goto(browserTests.server.url);
  await page.waitForFunction(() => !!window.__mm && !!(window as unknown as { OpalwrightImport?: unknown }).OpalwrightImport);
  return page;
}

/** Drops files (name, text) on an element of the page; answers whether the page took the drop over. */
function drop(page: Page, files: Array<[string, string]>, target = "#canvas", text?: string): Promise<boolean> {
  return page.evaluate(
    ([files, target, text]) => {
      const data = new DataTransfer();
      for (const [name, body] of files as Array<[string, string]>) data.items.add(new File([body], name));
      if (text) data.setData("text/plain", text);
      const el = document.querySelector(target as string)!;
      el.dispatchEvent(new DragEvent("dragover", { dataTransfer: data, bubbles: true, cancelable: true }));
      const event = new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true });
      el.dispatchEvent(event);
      return event.defaultPrevented;
    },
    [files, target, text ?? null] as const,
  );
}

const active = (page: Page) =>
  page.evaluate(() => {
    const store = window.__mm!.store;
    const map = store.maps[store.activeMapId];
    const texts = Object.values(map.nodes).map((n) => n.text).sort();
    return { name: map.name, texts, tabbed: store.openTabs.includes(map.id), source: map.importSource, count: Object.keys(store.maps).length };
  });

describe("files dropped on the editor window", () => {
  const cases: Array<[string, string, string, string[]]> = [
    ["OPML", "Trip.opml", OPML, ["Flights", "Hotel", "Trip"]],
    ["Markdown", "Notes.md", MARKDOWN, ["Alpha", "Beta", "Gamma", "Notes"]],
  ];
  it.each(cases)("a dropped %s file becomes the open map", async (_kind, name, body, texts) => {
    const page = await openPlain();
    const before = (await active(page)).count;
    expect(await drop(page, [[name, body]])).toBe(true);
    await page.waitForFunction((n) => Object.keys(window.__mm!.store.maps).length === n, before + 1);
    const now = await active(page);
    expect(now).toMatchObject({ texts, tabbed: true, source: name, count: before + 1 });
    await page.waitForFunction((t) => (window as unknown as { __toasts: string[] }).__toasts.includes(t), "Imported " + now.name);
    expect(await page.evaluate(() => document.querySelectorAll("#stage .node, #stage [data-id]").length)).toBeGreaterThan(0);
  });

  it("takes only the first of two files, finds the same bytes again, and leaves text drops to the page", async () => {
    const page = await openPlain();
    const before = (await active(page)).count;
    await drop(page, [["Trip.opml", OPML], ["Notes.md", MARKDOWN]]);
    await page.waitForFunction((n) => Object.keys(window.__mm!.store.maps).length === n, before + 1);
    const first = await page.evaluate(() => window.__mm!.store.activeMapId);
    expect((await active(page)).texts).toEqual(["Flights", "Hotel", "Trip"]);

    // Another map becomes active, then the same file is dropped again under another name.
    await page.evaluate(() => {
      const store = window.__mm!.store;
      window.__mm!.openMap(Object.keys(store.maps).find((id) => id !== store.activeMapId)!);
    });
    await drop(page, [["copy of trip.opml", OPML]]);
    await page.waitForFunction(() => (window as unknown as { __toasts: string[] }).__toasts.includes("Already in library"));
    expect(await page.evaluate(() => window.__mm!.store.activeMapId)).toBe(first);
    expect((await active(page)).count).toBe(before + 1);

    expect(await drop(page, [], "#canvas", "just text")).toBe(false);
  });

  it("a file that cannot be imported is named in a toast that stays at least 4 s", async () => {
    const page = await openPlain();
    // The first-run tip would take the toast over.
    await page.waitForFunction(() => document.getElementById("toast")?.textContent?.startsWith("Tip:"));
    await drop(page, [["Broken.opml", "<opml><body>"]]);
    await page.waitForFunction(() => (document.getElementById("toast")?.textContent ?? "").startsWith("Could not import "));
    expect(await page.evaluate(() => document.getElementById("toast")!.textContent)).toMatch(/^Could not import Broken\.opml: \S/);
    const text = await page.evaluate(() => document.getElementById("toast")!.textContent);
    await page.waitForTimeout(4100);
    expect(await page.evaluate(() => [document.getElementById("toast")!.textContent, document.getElementById("toast")!.classList.contains("show")])).toEqual([text, true]);
  });

  it("refuses to adopt a dropped file while a modal sheet is open", async () => {
    const page = await openPlain();
    const before = (await active(page)).count;
    await page.evaluate(() => (document.getElementById("findOverlay")!.hidden = false));
    await drop(page, [["Notes.md", MARKDOWN]]);
    await page.waitForFunction(() => (window as unknown as { __toasts: string[] }).__toasts.includes("Close the open dialog, then import again"));
    expect((await active(page)).count).toBe(before);
  });
});

describe("the import bundle's late load", () => {
  it("comes after the first frame, and an import asked for before it waits for it", async () => {
    const context = await browserTests.open({ viewport: { width: 1440, height: 900 } });
    await context.addInitScript((opml) => {
      const w = window as unknown as Record<string, unknown> & { __opalWrightImportPathAsync?: (n: string, b: Uint8Array) => Promise<unknown> };
      const has = () => !!w.OpalwrightImport;
      document.addEventListener("DOMContentLoaded", () => {
        w.__early = { atParse: has(), outcome: w.__opalWrightImportPathAsync!("Trip.opml", new TextEncoder().encode(opml)) };
        requestAnimationFrame(() => ((w.__early as Record<string, unknown>).atFirstFrame = has()));
      });
    }, OPML);
    const page = await context.newPage();
    await page.goto(browserTests.server.url);
    const got = await page.evaluate(async () => {
      const early = (window as unknown as { __early: { atParse: boolean; atFirstFrame: boolean; outcome: Promise<{ kind: string }> } }).__early;
      const outcome = await early.outcome;
      return { atParse: early.atParse, atFirstFrame: early.atFirstFrame, kind: outcome.kind };
    });
    expect(got).toEqual({ atParse: false, atFirstFrame: false, kind: "import" });
    expect((await active(page)).texts).toEqual(["Flights", "Hotel", "Trip"]);
    expect(await page.evaluate(() => document.querySelectorAll('script[src$="import-bundle.js"]').length)).toBe(1);
  });

  it("a picker opened before the bundle has arrived offers every format, and its file imports once the bundle is in", async () => {
    const context = await browserTests.open({ viewport: { width: 1440, height: 900 } });
    await recordToasts(context);
    let release = () => {};
    const held = new Promise<void>((done) => (release = done));
    await context.route("**/import-bundle.js", async (route) => {
      await held;
      await route.continue();
    });
    const page = await context.newPage();
    await page.goto(browserTests.server.url);
    await page.waitForFunction(() => !!window.__mm);
    const chooser = page.waitForEvent("filechooser");
    await page.click("#bSettings");
    await page.click('#settingsMenu [data-settings="import"]');
    const picker = await chooser;
    expect(await page.evaluate(() => !!(window as unknown as { OpalwrightImport?: unknown }).OpalwrightImport)).toBe(false);
    expect((await picker.element().getAttribute("accept"))!.split(",")).toEqual(
      expect.arrayContaining([".opml", ".md", ".mm", ".xmind", ".itmz", ".mindnode", ".imx", ".json", ".opalwright"]),
    );
    await picker.setFiles({ name: "Trip.opml", mimeType: "text/xml", buffer: Buffer.from(OPML) });
    release();
    await page.waitForFunction(() => (window as unknown as { __toasts: string[] }).__toasts.some((t) => t.startsWith("Imported ")));
    expect((await active(page)).texts).toEqual(["Flights", "Hotel", "Trip"]);
  });
});

describe("the settings menu's import and export entries", () => {
  /** Opens the settings menu and presses one of its entries. */
  async function choose(page: Page, entry: string): Promise<void> {
    await page.click("#bSettings");
    await page.click(`#settingsMenu [data-settings="${entry}"]`);
  }

  it("Import… opens a one-file picker whose file becomes the open map", async () => {
    const page = await openPlain();
    const chooser = page.waitForEvent("filechooser");
    await choose(page, "import");
    const picker = await chooser;
    expect(picker.isMultiple()).toBe(false);
    expect(await picker.element().getAttribute("accept")).toContain(".opml");
    await picker.setFiles({ name: "Notes.md", mimeType: "text/markdown", buffer: Buffer.from(MARKDOWN) });
    await page.waitForFunction(() => (window as unknown as { __toasts: string[] }).__toasts.some((t) => t.startsWith("Imported ")));
    expect((await active(page)).texts).toEqual(["Alpha", "Beta", "Gamma", "Notes"]);
    // The picker's input is gone once its file was read.
    expect(await page.evaluate(() => document.querySelectorAll('input[type="file"]').length)).toBe(0);
  });

  const exports: Array<[string, string, string, RegExp]> = [
    ["export-json", "Q3-plan-draft.json", "Exported Q3-plan-draft.json", /^\{\n {2}"version": 1,\n {2}"map": \{/],
    ["export-md", "Q3-plan-draft.md", "Exported Q3-plan-draft.md", /^# Q3: plan\/draft\n\n- R\n {2}- A — n\n {2}- B\n$/],
  ];
  it.each(exports)("%s downloads the current map as %s", async (entry, fileName, toast, contents) => {
    const page = await openPlain();
    await page.evaluate(() => {
      const store = window.__mm!.store;
      const map = store.maps[store.activeMapId];
      map.name = "Q3: plan/draft";
      map.rootId = "r";
      map.nodes = {
        r: { id: "r", text: "R", parent: null },
        a: { id: "a", text: "A", parent: "r", note: "n" },
        b: { id: "b", text: "B", parent: "r" },
      } as never;
    });
    const download = page.waitForEvent("download");
    await choose(page, entry);
    const file = await download;
    expect(file.suggestedFilename()).toBe(fileName);
    const stream = await file.createReadStream();
    const chunks: Buffer[] = [];
    for await (const chunk of stream) chunks.push(chunk as Buffer);
    const text = Buffer.concat(chunks).toString("utf8");
    expect(text).toMatch(contents);
    if (entry === "export-json") expect(JSON.parse(text).map.nodes.a.note).toBe("n");
    await page.waitForFunction((t) => (window as unknown as { __toasts: string[] }).__toasts.includes(t), toast);
    // The temporary link is gone.
    expect(await page.evaluate(() => document.querySelectorAll("a[download]").length)).toBe(0);
  });
});

const STATUS = {
  kind: "local",
  preference: "icloud",
  path: "/home/u/Documents/Opalwright",
  displayPath: "~/Documents/Opalwright",
  icloudAvailable: false,
  missing: false,
  migrated: true,
  readable: true,
  onDiskMapFiles: 1,
};

const BOOT = `window.__opalWrightUseLibrary = true; window.__opalWrightLegacyRaw = null; window.__opalWrightLibrarySnapshot = null;`;

/** A host whose open-file queue holds the given files; paths without contents cannot be read. */
async function openWithQueue(queue: Array<{ id: number; path: string }>, files: Record<string, string>): Promise<Page> {
  const context = await browserTests.open({ viewport: { width: 1440, height: 900 } });
  await context.addInitScript(
    ([queue, files]) => {
      const w = window as unknown as { __queue: unknown[]; __files: unknown; __log: string[] };
      w.__queue = queue as unknown[];
      w.__files = files;
      w.__log = [];
    },
    [queue, files] as const,
  );
  await installFakeHost(context, {
    ...CHROME_ANSWERS,
    library_status: `() => (${JSON.stringify(STATUS)})`,
    library_scan: "() => ({ missing: false, store: null })",
    library_save: "() => ({ written: [], deleted: [], recreated: false })",
    open_files_queue_list: "() => window.__queue.slice()",
    open_files_queue_ack: `(a) => {
      const before = window.__queue.length;
      window.__queue = window.__queue.filter((e) => !a.ids.includes(e.id));
      return before - window.__queue.length;
    }`,
    read_open_file: `(a) => {
      const text = window.__files[a.path];
      if (text === undefined) throw "Could not read " + a.path + ": No such file or directory";
      const name = a.path.split("/").pop();
      return { name, bytes: Array.from(new TextEncoder().encode(text)) };
    }`,
    opalwright_append_log: "(a) => { if (a.kind !== 'open-queue') throw 'Unknown log kind: ' + a.kind; window.__log.push(a.line); return null; }",
  });
  await recordToasts(context);
  await installChromeScript(context, { before: BOOT });
  const page = await context.newPage();
  await page.goto(browserTests.server.url);
  return page;
}

const queueLog = (page: Page) => page.evaluate(() => (window as unknown as { __log: string[] }).__log.slice());

describe("the open-file queue drain in library mode", () => {
  it("reads, imports and acknowledges each queued file in order, and logs every step", async () => {
    const page = await openWithQueue(
      [
        { id: 1, path: "/d/Trip.opml" },
        { id: 2, path: "/d/gone.md" },
        { id: 3, path: "/d/Notes.md" },
      ],
      { "/d/Trip.opml": OPML, "/d/Notes.md": MARKDOWN },
    );
    await page.waitForFunction(() => (window as unknown as { __log: string[] }).__log.includes("ack id=3"));
    const log = await queueLog(page);
    expect(log.slice(0, 4)).toEqual(["drain batch=3", "import-start id=1 path=/d/Trip.opml", 'import-done id=1 outcome={"jobId":1,"kind":"import"}', "ack id=1"]);
    expect(log.slice(4, 7)).toEqual([
      "import-start id=2 path=/d/gone.md",
      "import-error id=2 err=Could not read /d/gone.md: No such file or directory",
      "ack id=2",
    ]);
    expect(log.slice(7)).toEqual(["import-start id=3 path=/d/Notes.md", 'import-done id=3 outcome={"jobId":2,"kind":"import"}', "ack id=3"]);

    const calls = (await hostCalls(page)).filter((c) => c.command.startsWith("open_files") || c.command === "read_open_file");
    expect(calls.map((c) => [c.command, c.args])).toEqual([
      ["open_files_queue_list", {}],
      ["read_open_file", { path: "/d/Trip.opml" }],
      ["open_files_queue_ack", { ids: [1] }],
      ["read_open_file", { path: "/d/gone.md" }],
      ["open_files_queue_ack", { ids: [2] }],
      ["read_open_file", { path: "/d/Notes.md" }],
      ["open_files_queue_ack", { ids: [3] }],
      ["open_files_queue_list", {}],
    ]);

    const maps = await page.evaluate(() => Object.values(window.__mm!.store.maps).map((m) => m.importSource ?? null));
    expect(maps.filter((s) => s !== null)).toEqual(["Trip.opml", "Notes.md"]);
    expect(await toasts(page)).toEqual(expect.arrayContaining(["Imported Trip", "Could not read /d/gone.md: No such file or directory"]));
  });

  it("drains again on the host's wake event, and a file queued twice is found by its bytes", async () => {
    const page = await openWithQueue([{ id: 1, path: "/d/Trip.opml" }], { "/d/Trip.opml": OPML, "/e/Trip again.opml": OPML });
    await page.waitForFunction(() => (window as unknown as { __log: string[] }).__log.includes("ack id=1"));
    await page.evaluate(() => (window as unknown as { __queue: unknown[] }).__queue.push({ id: 2, path: "/e/Trip again.opml" }));
    await emitHost(page, "opalwright:open-files-wake", null);
    await page.waitForFunction(() => (window as unknown as { __log: string[] }).__log.includes("ack id=2"));
    const first = await page.evaluate(() => Object.values(window.__mm!.store.maps).find((m) => m.importSource === "Trip.opml")!.id);
    expect((await queueLog(page)).filter((l) => l.startsWith("import-done"))).toEqual([
      'import-done id=1 outcome={"jobId":1,"kind":"import"}',
      `import-done id=2 outcome={"jobId":2,"kind":"duplicate","mapId":"${first}"}`,
    ]);
    expect(await page.evaluate(() => window.__mm!.store.activeMapId)).toBe(first);
  });
});

describe("exports in the host", () => {
  it("leaves the export's toast to the host, which says where the file went or why it did not get there", async () => {
    const page = await openWithQueue([], {});
    await page.waitForFunction(() => !!window.__mm && !!(window as unknown as { OpalwrightImport?: unknown }).OpalwrightImport);
    const download = page.waitForEvent("download");
    await page.click("#bSettings");
    await page.click('#settingsMenu [data-settings="export-md"]');
    await download;
    await emitHost(page, "download-finished", { file: "Kyoto-in-autumn (1).md", folder: "Downloads" });
    await page.waitForFunction(() => document.getElementById("toast")?.textContent === "Exported Kyoto-in-autumn (1).md to Downloads");
    await emitHost(page, "download-failed", { file: "Kyoto-in-autumn.md", folder: "Downloads", reason: "No space left on device" });
    await page.waitForFunction(() => document.getElementById("toast")?.textContent === "Could not export Kyoto-in-autumn.md: No space left on device");
    // The export itself did not claim success before the host's report.
    expect((await toasts(page)).filter((t) => t.startsWith("Exported "))).toEqual(["Exported Kyoto-in-autumn (1).md to Downloads"]);
  });
});
