#!/usr/bin/env node
// Switching a map between Classic and Organic, in WebKitGTK 4.1
// (build/webkit-eval under Xvfb with WEBKIT_DISABLE_DMABUF_RENDERER=1, the
// program's hardware-acceleration policy):
//
//   make build && node bench/paint/switch.mjs [sizes...]
//
// On the generated maps of bench/paint/run.mjs (200, 1,000 and 5,000 nodes
// unless sizes are given), in library mode with the chrome script, fitted as
// they open. From each drawing the map switches to the other one and, once
// that switch has ended, back (the second switch finds a camera for its
// drawing). Per switch, medians of three loads, ms:
//  - call: the switch's own task (the old drawing's ghost, the new scene,
//    the panels, the glide's first frame painted);
//  - first frame: from the call to the start of the second frame after it,
//    when the frame showing the switch has been produced;
//  - end: from the call to the start of the first frame after the one in
//    which the ghost went (the glide's last frame has been produced);
//  - glide frames: the frames produced while the ghost was on the stage;
//  - margin: the web process's main-thread CPU time of the half second
//    after the end (the groups around the window completed, among others).
// A load that takes longer than 300 s (BENCH_TIMEOUT_S) ends its row.
import { callBody, fmt, generatedStore, libraryModeInit, median, openEngine, orFailure, parseArgs, servePage } from "../page_engines.mjs";

/** Runs in the editor's page once it has loaded: both switches, one after the other. */
async function measureSwitches({ views }) {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const cpu = () => window.__webkitEvalCpuTime().thread;
  const frame = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())));
  while (!window.__mm || !document.querySelector("#nodes > g")) await sleep(50);
  await sleep(2500);
  const out = [];
  for (const view of views) {
    await frame();
    const start = performance.now();
    window.__mm.setMapView(view);
    const call = performance.now() - start;
    await frame();
    const first = (await frame()) - start;
    let glide = 1;
    while (document.querySelector("#stage > .ghost")) {
      await frame();
      glide++;
    }
    const end = (await frame()) - start;
    const c = cpu();
    await sleep(500);
    out.push({ call, first, end, glide, margin: cpu() - c });
    await sleep(1000);
  }
  return out;
}

const options = parseArgs(process.argv.slice(2), [200, 1000, 5000]);
const { server, url } = await servePage();
const engine = await openEngine(options);
const timeoutMs = (Number(process.env.BENCH_TIMEOUT_S) || 300) * 1000;
const LOADS = 3;
try {
  console.log(`Switching drawings in ${engine.name}; medians of ${LOADS} loads, ms`);
  console.log("  size switch                call  first frame       end  glide frames    margin");
  for (const count of options.sizes) {
    for (const [from, to] of [["classic", "organic"], ["organic", "classic"]]) {
      const initScripts = [`window.__benchSnapshot = ${JSON.stringify(JSON.stringify(generatedStore(count, from)))};`, libraryModeInit({ chrome: true })];
      const loads = [];
      for (let i = 0; i < LOADS; i++) {
        const r = await orFailure(() => engine.run({ url, initScripts, script: callBody(measureSwitches, { views: [to, from] }), width: 1400, height: 900, timeoutMs }));
        if (r.failed) {
          loads.length = 0;
          console.log(`${String(count).padStart(6)} ${from} ${r.failed}`);
          break;
        }
        loads.push(r);
      }
      if (!loads.length) continue;
      [[from, to], [to, from]].forEach(([a, b], k) => {
        const pick = (key) => median(loads.map((l) => l[k][key]));
        const name = `${a} → ${b}${k ? " (back)" : ""}`.padEnd(20);
        console.log(`${String(count).padStart(6)} ${name} ${fmt(pick("call"))} ${fmt(pick("first"), 12)} ${fmt(pick("end"), 9)} ${String(pick("glide")).padStart(13)} ${fmt(pick("margin"), 9)}`);
      });
    }
  }
} finally {
  await engine.close();
  server.close();
}
