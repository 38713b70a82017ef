#!/usr/bin/env node
// A jump of the camera far from where it was, in WebKitGTK 4.1 (build/webkit-eval
// under Xvfb with WEBKIT_DISABLE_DMABUF_RENDERER=1, the program's
// hardware-acceleration policy):
//
//   make build && node bench/editing/jump.mjs [sizes...]
//
// On the generated maps of bench/editing/run.mjs (1,000 and 5,000 nodes unless
// sizes are given), in both drawings, in library mode with the chrome script:
// a press on the canvas, one pointer move of 2,900 px up or down (a pan that
// takes the window clear of the part of the drawing painted complete, as
// centring a node far away does), and the release, twelve times, alternating.
// It prints the medians of the move's main-thread CPU time (the web process's,
// window.__webkitEvalCpuTime()) and of the time from the move to the painted
// frame (the start of the second frame after it). A run that takes longer than
// 300 s (BENCH_TIMEOUT_S) ends its row.
import { callBody, fmt, generatedStore, libraryModeInit, median, openEngine, orFailure, painted, parseArgs, servePage } from "../page_engines.mjs";

/** Runs in the editor's page once it has loaded. */
async function measureJumps({ jumps, distance }) {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const cpu = () => window.__webkitEvalCpuTime().thread;
  while (!window.__mm || document.querySelectorAll("#stage .node").length <= 10) await sleep(50);
  await sleep(1500);
  const stage = document.getElementById("stage");
  const send = (type, x, y) =>
    stage.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, pointerId: 6, pointerType: "mouse", button: 0, buttons: type === "pointerup" ? 0 : 1, clientX: x, clientY: y }));
  const script = [];
  const frame = [];
  for (let i = 0; i < jumps; i++) {
    const dy = (i % 2 ? 1 : -1) * distance;
    await painted();
    await sleep(400);
    send("pointerdown", 600, 450);
    const c0 = cpu();
    const t0 = performance.now();
    send("pointermove", 600, 450 + dy);
    script.push(cpu() - c0);
    frame.push((await painted()) - t0);
    send("pointerup", 600, 450 + dy);
  }
  return { script, frame };
}

const options = parseArgs(process.argv.slice(2), [1000, 5000]);
const { server, url } = await servePage();
const engine = await openEngine(options);
const timeoutMs = (Number(process.env.BENCH_TIMEOUT_S) || 300) * 1000;
try {
  console.log(`A far jump of the camera in ${engine.name}; medians, ms`);
  console.log("  size view      move's script (CPU)   to the painted frame");
  for (const count of options.sizes) {
    for (const view of ["classic", "organic"]) {
      const initScripts = [`window.__benchSnapshot = ${JSON.stringify(JSON.stringify(generatedStore(count, view)))};`, libraryModeInit({ chrome: true })];
      const r = await orFailure(() =>
        engine.run({ url, initScripts, script: callBody(measureJumps, { jumps: 12, distance: 2900 }, [painted]), width: 1400, height: 900, timeoutMs }),
      );
      if (r.failed) console.log(`${String(count).padStart(6)} ${view.padEnd(8)} ${r.failed}`);
      else console.log(`${String(count).padStart(6)} ${view.padEnd(8)} ${fmt(median(r.script), 20)} ${fmt(median(r.frame), 22)}`);
    }
  }
} finally {
  await engine.close();
  server.close();
}
