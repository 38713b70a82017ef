// What the painting and editing benchmarks share: the generated maps, the
// server of the built page, and running a measuring script in a page in
// WebKitGTK (through build/webkit-eval, under Xvfb with
// WEBKIT_DISABLE_DMABUF_RENDERER=1) or in Debian's Chromium.
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { createServer } from "node:http";
import { execFileSync } from "node:child_process";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { build } from "esbuild";

export const root = resolve(new URL("..", import.meta.url).pathname);
const pageDir = join(root, "build", "page");

/** A store of one map with `count` nodes: a root, 8 main branches, then 5 children per node breadth first. */
export function generatedStore(count, view) {
  const stamp = 1766300000000;
  const nodes = {};
  const node = (id, parent, order) =>
    (nodes[id] = { id, text: "Node " + id.slice(1), note: "", parent, color: null, folded: false, shape: null, viewHints: {}, created: stamp, modified: stamp, order });
  node("n0", null, 0);
  const queue = ["n0"];
  let next = 1;
  while (next < count) {
    const parent = queue.shift();
    const fan = parent === "n0" ? 8 : 5;
    for (let i = 0; i < fan && next < count; i++) {
      const id = "n" + next++;
      node(id, parent, i);
      queue.push(id);
    }
  }
  nodes.n0.text = "Generated " + count;
  const map = { id: "mbench", name: "Generated " + count, created: stamp, modified: stamp, rootId: "n0", nodes, view };
  return { version: 1, activeMapId: "mbench", openTabs: ["mbench"], favorites: [], trash: [], maps: { mbench: map } };
}

/**
 * The text of the script put into the page before its own scripts so that
 * it starts as the program starts it, in library mode: the boot script's
 * globals (library mode, the store text `window.__benchSnapshot` holds as
 * the library snapshot at generation 1, the access record of a readable
 * folder holding its maps, no text under the old store key) and a host
 * bridge whose commands answer as the program's host answers when they
 * succeed. With `chrome`, the chrome script follows, as the program adds
 * it: it starts the library (status, first scan, a scan every 4 seconds)
 * and turns each save of the editor into a `library_save` of the changed
 * maps.
 *
 * The host keeps what it needs to answer scans as the program's does after
 * this window's own saves: a folder that changed since the generation the
 * page names answers with a new generation and the changed maps. It keeps
 * only the texts of the saves that hold a changed map's latest version,
 * never the snapshot, so a page that dropped the snapshot holds no copy of
 * it.
 *
 * Each answer comes in a task of its own, as the program's does.
 *
 * `window.__benchHost` records what the page asked: `counts` per command,
 * `unanswered` (a command this host does not know, or a case it cannot
 * answer; each is refused as the program's host refuses a command it does
 * not have), `errors` (what the page wrote to console.error), `saves`
 * (the saves it took) and `scannedAtSave` (the number of saves taken when
 * it last answered a scan of the folder; -1 before the first).
 */
export function libraryModeInit({ chrome = false } = {}) {
  const parts = [LIBRARY_MODE];
  if (chrome) {
    const dir = join(root, "build", "chrome");
    if (!existsSync(join(dir, "chrome.js"))) throw new Error("build/chrome/chrome.js missing: run make build first");
    parts.push(
      "window.__opalWrightInterfaceScale = 100;",
      'window.__opalWrightPlatform = "linux";',
      `window.__opalWrightChromeCSS = ${JSON.stringify(readFileSync(join(dir, "chrome.css"), "utf8"))};`,
      readFileSync(join(dir, "chrome.js"), "utf8"),
    );
  }
  return parts.join("\n");
}

const LIBRARY_MODE = `(() => {
  const record = (window.__benchHost = { counts: {}, unanswered: [], errors: [], saves: 0, scannedAtSave: -1 });
  const error = console.error.bind(console);
  console.error = (...args) => {
    record.errors.push(args.map(String).join(" "));
    error(...args);
  };
  const folder = { readable: true, onDiskMapFiles: 1, path: "/home/bench/Documents/Opalwright", displayPath: "~/Documents/Opalwright" };
  // The folder's generation, and for each generation the page may still name, what this window
  // saved since: each map saved with the save whose text holds its latest version, and the ids
  // removed. A scan the page did not take in (an edit came while it ran) is asked again from the
  // generation it last took, as the program's host answers from its history.
  let generation = 1;
  const since = new Map([[generation, { changed: new Map(), removed: [] }]]);
  const scan = (args) => {
    if (args.commit === true) return { missing: false, store: null };
    record.scannedAtSave = record.saves;
    const from = since.get(args.since);
    if (!from) throw "a scan since generation " + args.since + ", which it never answered (the folder is at " + generation + ")";
    if (args.since === generation && !from.changed.size && !from.removed.length) return { missing: false, store: null, generation, unchanged: true, unreadable: [] };
    // A save's text holds only the maps it wrote. When one save holds the latest text of every
    // map changed since, that text is the changed part of the library; otherwise the part is put
    // together from the saves that hold each map's latest text (this happens rarely: a save that
    // wrote no map, or another map, after one that did).
    const saves = new Set(from.changed.values());
    const newest = [...saves].pop();
    let store = newest ? newest.store : '{"maps":{}}';
    if (saves.size > 1) {
      const part = JSON.parse(newest.store);
      for (const [id, save] of from.changed) if (save !== newest) part.maps[id] = JSON.parse(save.store).maps[id];
      store = JSON.stringify(part);
    }
    const report = { missing: false, store, generation: generation + 1, delta: true, removed: [...from.removed], unreadable: [] };
    generation += 1;
    since.set(generation, { changed: new Map(), removed: [] });
    // The page never names a generation older than the one it just named.
    for (const g of since.keys()) if (g < args.since) since.delete(g);
    return report;
  };
  const answers = {
    opalwright_append_log: () => null,
    interface_scale: () => 100,
    menu_accelerators: () => ({}),
    native_traffic_lights: () => null,
    sync_app_menu: () => null,
    sync_map_scale: () => null,
    sync_contrast: () => null,
    open_files_queue_list: () => [],
    library_status: () => ({ kind: "local", preference: "local", path: folder.path, displayPath: folder.displayPath, icloudAvailable: false, missing: false, migrated: true, readable: true, onDiskMapFiles: folder.onDiskMapFiles, unreadableFiles: [] }),
    library_scan: scan,
    library_save: (args) => {
      if (!Array.isArray(args.dirtyIds)) throw "a save without dirtyIds";
      for (const { changed, removed } of since.values()) {
        for (const id of args.dirtyIds) {
          changed.delete(id);
          changed.set(id, args);
        }
        for (const id of args.deletedIds || []) changed.delete(id);
        removed.push(...(args.deletedIds || []));
      }
      record.saves += 1;
      return { recreated: false, written: args.dirtyIds.length, skipped: [] };
    },
  };
  // The program's host answers in a later task, once the message came back from its process.
  const later = (settle) =>
    new Promise((ok, fail) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => settle(ok, fail);
      channel.port2.postMessage(0);
    });
  window.__opalWrightHost = {
    invoke(command, args = {}) {
      record.counts[command] = (record.counts[command] || 0) + 1;
      try {
        if (!Object.hasOwn(answers, command)) throw "not a command it knows";
        const reply = answers[command](args);
        return later((ok) => ok(reply));
      } catch (why) {
        record.unanswered.push(command + ": " + why);
        return later((ok, fail) => fail("The benchmark's host cannot answer " + command + ": " + why));
      }
    },
    listen() {
      return Promise.resolve(() => {});
    },
  };
  window.__opalWrightUseLibrary = true;
  window.__opalWrightLegacyRaw = null;
  window.__opalWrightLibraryGeneration = generation;
  window.__opalWrightLibraryAccess = folder;
  window.__opalWrightLibrarySnapshot = window.__benchSnapshot;
  delete window.__benchSnapshot;
})();`;

/** Serves build/page on 127.0.0.1; resolves to the server and its address. */
export function servePage() {
  if (!existsSync(join(pageDir, "index.html"))) throw new Error("build/page/index.html missing: run make build first");
  const server = createServer((req, res) => {
    const path = new URL(req.url, "http://x").pathname;
    const file = join(pageDir, path === "/" ? "index.html" : path);
    if (!file.startsWith(pageDir) || !existsSync(file)) return res.writeHead(404).end();
    res.writeHead(200, { "content-type": file.endsWith(".html") ? "text/html" : "text/javascript" }).end(readFileSync(file));
  });
  return new Promise((ok) => server.listen(0, "127.0.0.1", () => ok({ server, url: `http://127.0.0.1:${server.address().port}/` })));
}

export const median = (xs) => (xs.length ? [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)] : NaN);

/**
 * The body of an async function that calls `fn` with `arg` in the page;
 * `fn` may call the named function declarations in `helpers`. Both must be
 * self-contained: they are sent as source text.
 */
export const callBody = (fn, arg, helpers = []) =>
  `${helpers.map(String).join("\n")}\nreturn await (${fn})(${JSON.stringify(arg)});`;

/**
 * The command-line options both benchmarks take: `--engine webkit|chromium`
 * (WebKit unless given), `--acceleration program|engine-default|never`
 * (WebKit's hardware-acceleration policy, the program's choice unless
 * given), `--dmabuf` (leave WEBKIT_DISABLE_DMABUF_RENDERER unset) and the
 * map sizes.
 */
export function parseArgs(argv, defaultSizes) {
  const out = { engine: "webkit", acceleration: "program", dmabuf: false, sizes: [] };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === "--engine") out.engine = argv[++i];
    else if (a === "--acceleration") out.acceleration = argv[++i];
    else if (a === "--dmabuf") out.dmabuf = true;
    else if (Number(a) > 0) out.sizes.push(Number(a));
    else throw new Error(`unknown argument ${a}`);
  }
  if (!["webkit", "chromium"].includes(out.engine)) throw new Error(`--engine is webkit or chromium, not ${out.engine}`);
  if (!out.sizes.length) out.sizes = defaultSizes;
  return out;
}

/** The WebKit driver's TypeScript helper, bundled so plain node can load it. */
async function webkitDriver() {
  const driver = join(root, "tests", "webkit", "driver.ts");
  const bundle = await build({
    entryPoints: [driver],
    bundle: true,
    platform: "node",
    format: "esm",
    write: false,
    logLevel: "warning",
    // The helper finds build/webkit-eval next to its own file.
    define: { "import.meta.url": JSON.stringify(pathToFileURL(driver).href) },
  });
  // A file rather than a data: address, so stack traces stay short.
  const dir = mkdtempSync(join(tmpdir(), "bench-driver-"));
  try {
    writeFileSync(join(dir, "driver.mjs"), bundle.outputFiles[0].text);
    return await import(pathToFileURL(join(dir, "driver.mjs")).href);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/**
 * An engine that runs `script` (an async function body) in a fresh page
 * of `width` × `height` loaded from `url` after `initScripts`, resolving
 * to the script's value: `{ name, run(options), close() }`.
 */
export async function openEngine({ engine, acceleration, dmabuf }) {
  if (engine === "webkit") {
    const { evalInWebKit } = await webkitDriver();
    const env = dmabuf ? { WEBKIT_DISABLE_DMABUF_RENDERER: undefined } : {};
    return {
      name: `WebKitGTK (acceleration ${acceleration}${dmabuf ? ", DMA-BUF renderer allowed" : ", WEBKIT_DISABLE_DMABUF_RENDERER=1"})`,
      run: (o) => evalInWebKit({ ...o, acceleration, env }),
      close: async () => {},
    };
  }
  const { chromium } = await import("playwright-core");
  const executablePath = process.env.CHROMIUM_PATH || execFileSync("which", ["chromium"], { encoding: "utf8" }).trim();
  const browser = await chromium.launch({ executablePath, headless: true, args: ["--disable-gpu", "--no-first-run", "--enable-precise-memory-info"] });
  return {
    name: "Chromium (headless, --disable-gpu)",
    async run({ url, script, initScripts = [], width = 1440, height = 900, timeoutMs = 30_000 }) {
      const context = await browser.newContext({ viewport: { width, height } });
      try {
        for (const s of initScripts) await context.addInitScript(s);
        const page = await context.newPage();
        await page.goto(url, { waitUntil: "load", timeout: timeoutMs });
        return await page.evaluate(`(async () => { ${script} })()`);
      } finally {
        await context.close();
      }
    },
    close: () => browser.close(),
  };
}

/**
 * What the page reports of its memory: `kib`, the web process's anonymous
 * memory (JavaScript heap, DOM, malloc; asked of the driver) in WebKitGTK,
 * the used JavaScript heap in Chromium; and `pssKiB`, the web process's
 * PSS (WebKitGTK only). Runs in the page; self-contained.
 *
 * With `{ collect: true }`, in WebKitGTK, it then runs a full garbage
 * collection through the driver's extension and adds `jsHeapKiB` (the
 * JavaScript heap's live size after it, `jsExtraKiB` of it held outside the
 * heap's cells: string buffers and memory the DOM reports against its
 * wrappers) and the anonymous memory and PSS read a second after that
 * collection, once the allocator has handed the freed pages back
 * (`collectedKiB`, `collectedPssKiB`). Elsewhere those are NaN.
 */
export async function pageMemory({ collect = false } = {}) {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.webkitEval;
  const none = { jsHeapKiB: NaN, jsExtraKiB: NaN, collectedKiB: NaN, collectedPssKiB: NaN };
  if (handler) {
    const kind = "web process anonymous memory (PSS beside it)";
    const m = await handler.postMessage("memory");
    const out = { kind, kib: m.anonymousKiB, pssKiB: m.pssKiB, ...none };
    if (!collect) return out;
    if (typeof window.__webkitEvalCollectGarbage !== "function") throw new Error("build/webkit-eval has no garbage-collection extension: run make build");
    const js = window.__webkitEvalCollectGarbage();
    await new Promise((r) => setTimeout(r, 1000));
    const after = await handler.postMessage("memory");
    return { ...out, jsHeapKiB: js.heapSize / 1024, jsExtraKiB: js.extraMemorySize / 1024, collectedKiB: after.anonymousKiB, collectedPssKiB: after.pssKiB };
  }
  if (performance.memory) return { kind: "used JavaScript heap", kib: performance.memory.usedJSHeapSize / 1024, pssKiB: NaN, ...none };
  return { kind: "none", kib: NaN, pssKiB: NaN, ...none };
}

/** Resolves at the start of the second frame from now, when the first has been produced. Runs in the page. */
export function painted() {
  return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(performance.now()))));
}

/**
 * Runs `task`; a run that outlasts its time-out, or fails in the page,
 * becomes `{ failed: message }` so the table goes on with the next row.
 */
export async function orFailure(task) {
  try {
    return await task();
  } catch (e) {
    return { failed: e.code === 2 ? "timed out" : String(e.stderr || e.message).trim().split("\n")[0] };
  }
}

export const fmt = (ms, width = 8) => (Number.isFinite(ms) ? ms.toFixed(1) : "-").padStart(width);
