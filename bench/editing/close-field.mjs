#!/usr/bin/env node
// Closing a rename field, in WebKitGTK 4.1 (build/webkit-eval under Xvfb with
// WEBKIT_DISABLE_DMABUF_RENDERER=1, the program's hardware-acceleration
// policy):
//
//   make build && node bench/editing/close-field.mjs [sizes...]
//
// On the generated maps of bench/editing/run.mjs (200 and 5,000 nodes unless
// sizes are given), in both drawings, in library mode with the chrome script,
// each cycle selects a leaf, opens its rename field with F2 and closes it in
// two ways, each pressed at the start of a frame:
//  - Enter after a new text was put in the field (a rename: the field goes,
//    the node is redrawn at its new size, the panels show the new name);
//  - Escape on a field opened again and left as it is (the field goes, the
//    node shows its label again).
// Per way it prints the medians of the key's main-thread CPU time (the web
// process's, window.__webkitEvalCpuTime()), of the CPU from the key's return
// to the next frame (the style, layout and paint of the key's frame), of the
// time from the key to the painted frame (the start of the second frame after
// it), and of the share of the window the draws up to then (and 30 ms more)
// covered in all.
// A run that takes longer than 300 s (BENCH_TIMEOUT_S) ends its row.
import { callBody, fmt, generatedStore, libraryModeInit, median, openEngine, orFailure, painted, parseArgs, servePage } from "../page_engines.mjs";

/** Runs in the editor's page once it has loaded. */
async function measureClosing({ cycles }) {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const cpu = () => window.__webkitEvalCpuTime().thread;
  const key = (target, key) => target.dispatchEvent(new KeyboardEvent("keydown", { key, code: key, bubbles: true, cancelable: true }));
  while (!window.__mm || document.querySelectorAll("#stage .node").length <= 10) await sleep(50);
  await sleep(1500);
  const mm = window.__mm;
  const map = mm.currentMap();
  const parents = new Set(Object.values(map.nodes).map((n) => n.parent));
  const leaf = Object.keys(map.nodes).find((id) => !parents.has(id) && map.nodes[id].parent !== map.rootId);
  const redraws = window.webkit.messageHandlers.webkitEval;
  const out = { Enter: { key: [], frame: [], painted: [], cover: [] }, Escape: { key: [], frame: [], painted: [], cover: [] } };
  const open = async (text) => {
    mm.setSelected(leaf);
    document.getElementById("canvas").focus();
    await sleep(400);
    key(document, "F2");
    const field = document.activeElement;
    if (field?.id !== "nodeEditor") throw new Error("F2 opened no rename field");
    if (text !== null) {
      field.value = text;
      field.dispatchEvent(new InputEvent("input", { bubbles: true }));
    }
    await sleep(300);
    return field;
  };
  const close = async (field, name, keep) => {
    await redraws.postMessage("redraws");
    await painted();
    const c0 = cpu();
    const t0 = performance.now();
    key(field, name);
    const c1 = cpu();
    let c2 = 0;
    await new Promise((r) => requestAnimationFrame(() => { c2 = cpu(); r(); }));
    const t3 = await painted();
    if (field.isConnected) throw new Error(`${name} left the rename field open`);
    // The window's draws of that frame reach the UI process a little later.
    await sleep(30);
    const draws = await redraws.postMessage("redraws");
    if (!keep) return;
    const m = out[name];
    m.key.push(c1 - c0);
    m.frame.push(c2 - c1);
    m.painted.push(t3 - t0);
    m.cover.push(draws.flat().reduce((a, [, , w, h]) => a + w * h, 0) / (window.innerWidth * window.innerHeight));
  };
  for (let i = 0; i < cycles; i++) {
    // The first cycle loads what the first rename needs: it is left out.
    await close(await open(`Renamed ${i}`), "Enter", i > 0);
    await sleep(600);
    await close(await open(null), "Escape", i > 0);
    await sleep(600);
  }
  return out;
}

const options = parseArgs(process.argv.slice(2), [200, 5000]);
const { server, url } = await servePage();
const engine = await openEngine(options);
const timeoutMs = (Number(process.env.BENCH_TIMEOUT_S) || 300) * 1000;
try {
  console.log(`Closing a rename field in ${engine.name}; medians, ms (CPU: the web process's main thread)`);
  console.log("  size view     key   key's CPU   frame CPU   to the painted frame   redrawn share of the window");
  for (const count of options.sizes) {
    for (const view of ["classic", "organic"]) {
      const initScripts = [`window.__benchSnapshot = ${JSON.stringify(JSON.stringify(generatedStore(count, view)))};`, libraryModeInit({ chrome: true })];
      const r = await orFailure(() => engine.run({ url, initScripts, script: callBody(measureClosing, { cycles: 9 }, [painted]), width: 1400, height: 900, timeoutMs }));
      if (r.failed) {
        console.log(`${String(count).padStart(6)} ${view.padEnd(8)} ${r.failed}`);
        continue;
      }
      for (const name of ["Enter", "Escape"]) {
        const m = r[name];
        console.log(`${String(count).padStart(6)} ${view.padEnd(8)} ${name.padEnd(6)} ${fmt(median(m.key), 11)} ${fmt(median(m.frame), 11)} ${fmt(median(m.painted), 22)} ${(median(m.cover) * 100).toFixed(1).padStart(28)}%`);
      }
    }
  }
} finally {
  await engine.close();
  server.close();
}
