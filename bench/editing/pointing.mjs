#!/usr/bin/env node
// Hovering nodes and walking with the arrow keys, in WebKitGTK 4.1
// (build/webkit-eval under Xvfb with WEBKIT_DISABLE_DMABUF_RENDERER=1, the
// program's hardware-acceleration policy):
//
//   make build && node bench/editing/pointing.mjs [sizes...]
//
// On the generated Classic maps of bench/editing/run.mjs (200, 5,000 and
// 20,000 nodes unless sizes are given), in library mode with the chrome
// script, fitted as they open. Each row prints medians of the web process's
// main-thread CPU time (window.__webkitEvalCpuTime()) of one call, ms:
//  - enter: the pointer comes onto a node from the empty canvas (the
//    highlight lights the node's chain and dims every other branch, the
//    node toolbar is placed);
//  - leave: it goes off to the empty canvas again (the highlight is cleared);
//  - across: it goes from one node straight onto another (the highlight moves
//    from chain to chain, the toolbar is placed again);
//  - arrow: Down and Up in turn from the node nearest the window's centre,
//    among nodes the window shows (the camera does not move).
// The nodes hovered are those the window shows nearest its centre; the first
// of each kind is left out (it loads what the later ones reuse).
// A run that takes longer than 300 s (BENCH_TIMEOUT_S) ends its row.
import { callBody, fmt, generatedStore, libraryModeInit, median, openEngine, orFailure, parseArgs, servePage } from "../page_engines.mjs";

/** Runs in the editor's page once it has loaded. */
async function measurePointing({ hovers, arrows }) {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const cpu = () => window.__webkitEvalCpuTime().thread;
  while (!window.__mm || document.querySelectorAll("#stage .node").length <= 10) await sleep(50);
  await sleep(1500);
  const mm = window.__mm;
  const canvas = document.getElementById("canvas").getBoundingClientRect();
  const cx = canvas.left + canvas.width / 2;
  const cy = canvas.top + canvas.height / 2;
  const shown = [];
  for (const g of document.querySelectorAll("#nodes > .node")) {
    if (!g.childElementCount || g.classList.contains("is-root")) continue;
    const r = g.getBoundingClientRect();
    if (r.right < canvas.left || r.left > canvas.right || r.bottom < canvas.top || r.top > canvas.bottom) continue;
    shown.push({ id: g.getAttribute("data-id"), d: Math.hypot(r.x + r.width / 2 - cx, r.y + r.height / 2 - cy) });
  }
  shown.sort((a, b) => a.d - b.d);
  const ids = shown.slice(0, hovers + 1).map((s) => s.id);
  if (ids.length < 2) throw new Error("fewer than two nodes in the window");
  const timed = (f) => {
    const t = cpu();
    f();
    return cpu() - t;
  };
  const out = { enter: [], leave: [], across: [], arrow: [] };
  for (let i = 0; i < ids.length; i++) {
    const enter = timed(() => mm.hover(ids[i]));
    await sleep(200);
    const leave = timed(() => mm.hover(null));
    await sleep(200);
    if (i > 0) out.enter.push(enter), out.leave.push(leave);
  }
  mm.hover(ids[0]);
  await sleep(200);
  for (let i = 1; i < ids.length; i++) {
    const across = timed(() => mm.hover(ids[i]));
    await sleep(200);
    if (i > 1) out.across.push(across);
  }
  mm.hover(null);
  mm.setSelected(ids[0]);
  document.getElementById("canvas").focus();
  await sleep(400);
  const world = document.getElementById("world");
  for (let i = 0; i <= arrows; i++) {
    const key = i % 2 ? "ArrowUp" : "ArrowDown";
    const camera = world.getAttribute("transform");
    const ms = timed(() => document.dispatchEvent(new KeyboardEvent("keydown", { key, code: key, bubbles: true, cancelable: true })));
    if (world.getAttribute("transform") !== camera) throw new Error("an arrow key moved the camera");
    if (i > 0) out.arrow.push(ms);
    await sleep(300);
  }
  return out;
}

const options = parseArgs(process.argv.slice(2), [200, 5000, 20000]);
const { server, url } = await servePage();
const engine = await openEngine(options);
const timeoutMs = (Number(process.env.BENCH_TIMEOUT_S) || 300) * 1000;
try {
  console.log(`Hovering and arrow keys in ${engine.name}, Classic; medians of one call's CPU (the web process's main thread), ms`);
  console.log("  size    enter    leave   across    arrow");
  for (const count of options.sizes) {
    const initScripts = [`window.__benchSnapshot = ${JSON.stringify(JSON.stringify(generatedStore(count, "classic")))};`, libraryModeInit({ chrome: true })];
    const r = await orFailure(() => engine.run({ url, initScripts, script: callBody(measurePointing, { hovers: 11, arrows: 12 }), width: 1400, height: 900, timeoutMs }));
    if (r.failed) {
      console.log(`${String(count).padStart(6)} ${r.failed}`);
      continue;
    }
    console.log(`${String(count).padStart(6)} ${fmt(median(r.enter))} ${fmt(median(r.leave))} ${fmt(median(r.across))} ${fmt(median(r.arrow))}`);
  }
} finally {
  await engine.close();
  server.close();
}
