#!/usr/bin/env node
// Painting speed in Chromium on generated maps of 1,000, 5,000 and 20,000
// nodes (a root, 8 main branches, then 5 children per node breadth first),
// handed to the page as the library snapshot before it loads:
//  - boot to the fitted first paint: from the page script's start (when it
//    reads the library snapshot to load the store) to the frame painted after
//    the first fit; also from navigation start, which adds loading and
//    parsing the page itself, and the end of the document's parsing;
//  - the frame time of a drawing-switch animation (script, style, layout
//    and paint of each frame: from the frame's start to a message posted in
//    it, which runs after the frame is rendered);
//  - one wheel-zoom step (one eased-approach frame);
//  - the reference: a plain script creating a group, a shape, a text and a
//    path per node in one pass into an SVG in an empty page, to the frame
//    painted after it.
// Prints medians of several runs (BENCH_REPS overrides how many).
// Usage: make build && node bench/paint/run.mjs [sizes...]
import { existsSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { execFileSync } from "node:child_process";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";

const root = resolve(new URL("../..", import.meta.url).pathname);
const pageDir = join(root, "build", "page");
if (!existsSync(join(pageDir, "index.html"))) throw new Error("build/page/index.html missing: run make build first");

function generatedStore(count, view) {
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

function serve() {
  const server = createServer((req, res) => {
    const path = new URL(req.url, "http://x").pathname;
    const file = join(pageDir, path === "/" ? "index.html" : path);
    if (!file.startsWith(pageDir) || !existsSync(file)) return res.writeHead(404).end();
    res.writeHead(200, { "content-type": file.endsWith(".html") ? "text/html" : "text/javascript" }).end(readFileSync(file));
  });
  return new Promise((ok) => server.listen(0, "127.0.0.1", () => ok(server)));
}

function chromiumPath() {
  if (process.env.CHROMIUM_PATH) return process.env.CHROMIUM_PATH;
  return execFileSync("which", ["chromium"], { encoding: "utf8" }).trim();
}

// Put into the page before its scripts: a fake host that notes when the
// first fit is logged, the library globals, and frame timing around
// requestAnimationFrame callbacks.
const INIT = `(() => {
  const marks = (window.__benchMarks = {});
  window.__opalWrightHost = {
    invoke(command, args) {
      if (command === "opalwright_append_log" && String(args.line).startsWith("fitView ") && !marks.fit) {
        marks.fit = performance.now();
        requestAnimationFrame(() => { const ch = new MessageChannel(); ch.port1.onmessage = () => (marks.painted = performance.now()); ch.port2.postMessage(0); });
      }
      return Promise.resolve(null);
    },
    listen() { return Promise.resolve(() => {}); },
  };
  window.__opalWrightUseLibrary = true;
  window.__opalWrightLibraryAccess = { readable: true, onDiskMapFiles: 1 };
  // The page reads the snapshot as its script starts loading the store: that read marks its boot.
  const snapshot = window.__benchSnapshot;
  Object.defineProperty(window, "__opalWrightLibrarySnapshot", {
    configurable: true,
    get() {
      if (marks.boot === undefined) marks.boot = performance.now();
      return snapshot;
    },
  });
  const raf = window.requestAnimationFrame.bind(window);
  window.__frames = [];
  window.__measuring = false;
  window.requestAnimationFrame = (cb) => raf((ts) => {
    if (!window.__measuring) return cb(ts);
    const t0 = performance.now();
    cb(ts);
    const t1 = performance.now();
    const ch = new MessageChannel();
    ch.port1.onmessage = () => window.__frames.push({ script: t1 - t0, total: performance.now() - t0 });
    ch.port2.postMessage(0);
  });
  document.addEventListener("DOMContentLoaded", () => (marks.parsed = performance.now()));
})();`;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (ms) => ms.toFixed(1).padStart(8);

async function once(browser, url, count, view) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const snapshot = JSON.stringify(generatedStore(count, view));
  await context.addInitScript(`window.__benchSnapshot = ${JSON.stringify(snapshot)};`);
  await context.addInitScript(INIT);
  const page = await context.newPage();
  // The page script boots while the document is parsed, so "load" comes late on big maps.
  await page.goto(url, { waitUntil: "commit", timeout: 0 });
  await page.waitForFunction(() => window.__benchMarks && window.__benchMarks.painted, null, { timeout: 900_000, polling: 200 });
  const boot = await page.evaluate(() => ({ ...window.__benchMarks, scriptEnd: performance.getEntriesByType("navigation")[0].domInteractive }));
  await page.waitForTimeout(1200); // let the entrance animation end

  // A drawing switch, frame by frame.
  const other = view === "organic" ? "classic" : "organic";
  const frames = await page.evaluate(async (target) => {
    window.__frames = [];
    window.__measuring = true;
    window.__mm.setMapView(target);
    await new Promise((r) => setTimeout(r, 900));
    window.__measuring = false;
    return window.__frames;
  }, other);
  await page.waitForTimeout(300);

  // Wheel-zoom steps: each step sets a new target, eased over the next frames.
  const zoom = await page.evaluate(async () => {
    const out = [];
    for (let i = 0; i < 5; i++) {
      window.__frames = [];
      window.__measuring = true;
      window.dispatchEvent(new CustomEvent("opalwright:map-scale-action", { detail: i % 2 ? "smaller" : "larger" }));
      await new Promise((r) => setTimeout(r, 120));
      window.__measuring = false;
      out.push(...window.__frames);
    }
    return out;
  });

  // The reference: the same SVG elements made in one pass, no logic, in an
  // empty page of the same size (in the editor's page its frame would also
  // re-render the editor's drawing).
  const blank = await context.newPage();
  await blank.goto("about:blank");
  const reference = await blank.evaluate(async (n) => {
    const ns = "http://www.w3.org/2000/svg";
    const svg = document.createElementNS(ns, "svg");
    svg.setAttribute("style", "position:fixed;left:0;top:0;width:1440px;height:900px;pointer-events:none");
    const t0 = performance.now();
    const root = document.createElementNS(ns, "g");
    for (let i = 0; i < n; i++) {
      const g = document.createElementNS(ns, "g");
      g.setAttribute("transform", `translate(${(i % 100) * 14} ${Math.floor(i / 100) * 4})`);
      const shape = document.createElementNS(ns, "rect");
      shape.setAttribute("width", "60");
      shape.setAttribute("height", "20");
      shape.setAttribute("rx", "6");
      const text = document.createElementNS(ns, "text");
      text.textContent = "Node " + i;
      const path = document.createElementNS(ns, "path");
      path.setAttribute("d", `M0 0C10 0 10 ${i % 7} 20 ${i % 7}`);
      g.append(shape, text, path);
      root.appendChild(g);
    }
    svg.appendChild(root);
    document.body.appendChild(svg);
    await new Promise((r) => requestAnimationFrame(() => { const ch = new MessageChannel(); ch.port1.onmessage = r; ch.port2.postMessage(0); }));
    const t = performance.now() - t0;
    svg.remove();
    return t;
  }, count);

  await context.close();
  return {
    fromBoot: boot.painted - boot.boot,
    firstPaint: boot.painted,
    fit: boot.fit,
    parsed: boot.parsed,
    frames: frames.map((f) => f.total),
    frameScript: frames.map((f) => f.script),
    zoom: zoom.map((f) => f.total),
    reference,
  };
}

const sizes = process.argv.slice(2).map(Number).filter(Boolean);
const server = await serve();
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({ executablePath: chromiumPath(), headless: true, args: ["--disable-gpu", "--no-first-run"] });
try {
  console.log("size   view      from boot  (from nav)   (parsed)   reference   ratio   switch frame med/max (script)   zoom frame med/max");
  for (const count of sizes.length ? sizes : [1000, 5000, 20000]) {
    for (const view of ["classic", "organic"]) {
      const runs = [];
      const reps = Number(process.env.BENCH_REPS) || (count >= 20000 ? 3 : 5);
      for (let i = 0; i < reps; i++) runs.push(await once(browser, url, count, view));
      const fromBoot = median(runs.map((r) => r.fromBoot));
      const first = median(runs.map((r) => r.firstPaint));
      const parsed = median(runs.map((r) => r.parsed));
      const ref = median(runs.map((r) => r.reference));
      const frames = runs.flatMap((r) => r.frames);
      const scripts = runs.flatMap((r) => r.frameScript);
      const zoom = runs.flatMap((r) => r.zoom);
      console.log(
        `${String(count).padStart(6)} ${view.padEnd(8)} ${fmt(fromBoot)} ms ${fmt(first)} ms ${fmt(parsed)} ms ${fmt(ref)} ms ${(fromBoot / ref).toFixed(2).padStart(6)}x` +
          `   ${fmt(median(frames))} /${fmt(Math.max(...frames))} ms (${median(scripts).toFixed(1)})` +
          `   ${fmt(median(zoom))} /${fmt(Math.max(...zoom))} ms`,
      );
    }
  }
} finally {
  await browser.close();
  server.close();
}
