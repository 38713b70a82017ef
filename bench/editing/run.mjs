#!/usr/bin/env node
// Editing speed and undo memory in Chromium, on generated maps of 1,000 and
// 5,000 nodes put into page storage before the page loads, in each drawing:
//  - a Tab key press that adds a child, to the next painted frame;
//  - one drag step of a node (a pointer move), to the next painted frame;
//  - the heap held by 100 undo steps on the 5,000-node map.
// As the floor for both frame times, it also times the browser alone
// repainting the same drawing: one node group's transform rewritten by a
// script that does nothing else, to the next painted frame.
// Prints medians. Usage: make build && node bench/editing/run.mjs
import { existsSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { execFileSync } from "node:child_process";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";

const root = resolve(new URL("../..", import.meta.url).pathname);
const page_dir = join(root, "build", "page");
if (!existsSync(join(page_dir, "index.html"))) throw new Error("build/page/index.html missing: run make build first");

/** A store of one map with `count` nodes: a root, 8 main branches, then 5 children per node breadth first. */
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
    const file = join(page_dir, path === "/" ? "index.html" : path);
    if (!file.startsWith(page_dir) || !existsSync(file)) return res.writeHead(404).end();
    res.writeHead(200, { "content-type": file.endsWith(".html") ? "text/html" : "text/javascript" }).end(readFileSync(file));
  });
  return new Promise((ok) => server.listen(0, "127.0.0.1", () => ok(server)));
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const chromiumPath = process.env.CHROMIUM_PATH || execFileSync("which", ["chromium"], { encoding: "utf8" }).trim();

const server = await serve();
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: ["--disable-gpu", "--enable-precise-memory-info", "--js-flags=--expose-gc"] });

async function openWith(count, view) {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  const text = JSON.stringify(generatedStore(count, view));
  await context.addInitScript((t) => {
    if (!sessionStorage.getItem("bench-seeded")) {
      localStorage.setItem("orbitnotes.unified.v3", t);
      sessionStorage.setItem("bench-seeded", "1");
    }
  }, text);
  const page = await context.newPage();
  await page.goto(url, { timeout: 900_000 });
  await page.waitForFunction(() => document.querySelectorAll("#stage .node").length > 10, null, { timeout: 900_000 });
  await page.waitForTimeout(800);
  return { context, page };
}

/** Milliseconds from a Tab press (adding a child under the root) to the next painted frame. */
async function addChildFrames(page, runs) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const ms = await page.evaluate(
      () =>
        new Promise((done) => {
          const mm = window.__mm;
          mm.setSelected(mm.currentMap().rootId);
          document.getElementById("canvas").focus();
          const t0 = performance.now();
          document.dispatchEvent(new KeyboardEvent("keydown", { key: "Tab", code: "Tab", bubbles: true, cancelable: true }));
          requestAnimationFrame(() => setTimeout(() => done(performance.now() - t0), 0));
        }),
    );
    times.push(ms);
    // Close the rename editor the add opened, then let the tween end.
    await page.keyboard.press("Escape");
    await page.waitForTimeout(350);
  }
  return times;
}

/** Milliseconds from one pointer move of a node drag to the next painted frame. */
async function dragFrames(page, steps) {
  return page.evaluate(async (steps) => {
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const mm = window.__mm;
    const map = mm.currentMap();
    const id = Object.keys(map.nodes).find((k) => map.nodes[k].parent === map.rootId);
    const el = document.querySelector(`#stage .node[data-id="${id}"]`);
    const stage = document.getElementById("stage");
    const r = el.getBoundingClientRect();
    const x = r.left + r.width / 2;
    const y = r.top + r.height / 2;
    const opts = (cx, cy) => ({ bubbles: true, cancelable: true, pointerId: 7, pointerType: "mouse", button: 0, buttons: 1, clientX: cx, clientY: cy });
    el.dispatchEvent(new PointerEvent("pointerdown", opts(x, y)));
    await frame();
    const times = [];
    for (let i = 1; i <= steps; i++) {
      const t0 = performance.now();
      stage.dispatchEvent(new PointerEvent("pointermove", opts(x + i * 3, y + i)));
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      times.push(performance.now() - t0);
    }
    stage.dispatchEvent(new PointerEvent("pointerup", opts(x + steps * 3, y + steps)));
    return times;
  }, steps);
}

/** Milliseconds from rewriting one node group's transform (no other script) to the next painted frame. */
async function repaintFloor(page, runs) {
  return page.evaluate(async (runs) => {
    const el = document.querySelector("#stage .node:not(.is-root)");
    const start = el.getAttribute("transform");
    const times = [];
    for (let i = 1; i <= runs; i++) {
      const t0 = performance.now();
      el.setAttribute("transform", start.replace(/^translate\(([-\d.]+)/, (_, x) => `translate(${Number(x) + (i % 2)}`));
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      times.push(performance.now() - t0);
    }
    el.setAttribute("transform", start);
    return times;
  }, runs);
}

/** Heap bytes held by 100 undo steps: colour changes (each one snapshot), measured after garbage collection. */
async function undoMemory(page) {
  const cdp = await page.context().newCDPSession(page);
  const heap = async () => {
    await cdp.send("HeapProfiler.collectGarbage");
    return (await cdp.send("Runtime.getHeapUsage")).usedSize;
  };
  const before = await heap();
  await page.evaluate(() => {
    const mm = window.__mm;
    const map = mm.currentMap();
    const id = Object.keys(map.nodes).find((k) => map.nodes[k].parent === map.rootId);
    mm.setSelected(id);
    for (let i = 0; i < 100; i++) {
      document.dispatchEvent(new KeyboardEvent("keydown", { key: "c", code: "KeyC", ctrlKey: true, altKey: true, bubbles: true, cancelable: true }));
    }
  });
  const after = await heap();
  return { bytes: after - before };
}

const report = [];
for (const [count, view] of [[1000, "classic"], [1000, "organic"], [5000, "classic"], [5000, "organic"]]) {
  const t0 = Date.now();
  const { context, page } = await openWith(count, view);
  console.error(`${count}: loaded in ${Date.now() - t0} ms`);
  const drawn = await page.evaluate(() => document.querySelectorAll("#stage .node").length);
  const add = await addChildFrames(page, count > 1000 ? 3 : 15);
  console.error(`${count}: add ${add.map((x) => x.toFixed(0)).join(" ")}`);
  const drag = await dragFrames(page, count > 1000 ? 5 : 30);
  await page.waitForTimeout(400);
  const floor = await repaintFloor(page, count > 1000 ? 5 : 15);
  report.push(
    `${count} nodes (${drawn} drawn), ${view}: add child ${median(add).toFixed(1)} ms, drag step ${median(drag).toFixed(1)} ms, ` +
      `browser repaint of one moved node ${median(floor).toFixed(1)} ms (medians)`,
  );
  console.error(report[report.length - 1]);
  if (count === 5000 && view === "organic") {
    const mem = await undoMemory(page);
    report.push(`${count} nodes: 100 undo steps hold ${(mem.bytes / 1048576).toFixed(1)} MB of heap`);
  }
  await context.close();
}
await browser.close();
server.close();
console.log(report.join("\n"));
