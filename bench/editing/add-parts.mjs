#!/usr/bin/env node
// Where the time of an add child goes, in WebKitGTK 4.1 (build/webkit-eval
// under Xvfb with WEBKIT_DISABLE_DMABUF_RENDERER=1, the program's
// hardware-acceleration policy):
//
//   make build && node bench/editing/add-parts.mjs [--callbacks] [sizes...]
//
// On the generated maps of bench/editing/run.mjs (1,000 nodes unless sizes
// are given), in both drawings, in library mode with the chrome script,
// each cycle presses Tab on the selected root at the start of a frame, as
// that benchmark does, then closes the rename field with Escape and undoes
// the add. Per cycle it takes the web process's main-thread CPU time
// (window.__webkitEvalCpuTime()) and the wall clock at four points: before
// the key, when the key's handler returns, in the next frame's first
// animation-frame callback (the add's frame F has then been laid out and
// painted) and in the one after it (the painted frame the benchmark reads).
// It prints medians of
//  - wall: key press to the painted frame (what run.mjs reports);
//  - key: the key's handler, wall and CPU: a wall time above the CPU time
//    is time the web process waited (a synchronous message to the UI
//    process, say);
//  - frame F: CPU from the key's return to the next frame (style, layout
//    and the paint of the add's frame, and the tasks run in between);
//  - frame F+1: CPU of the frame after it (the entrance's first step);
//  - focus and select: the CPU time of the rename field's focus() (it
//    lays out what the add changed and publishes the menu state) and
//    select() calls, measured by wrapping those two methods for the field;
//  - the rectangles the window redrew for the add's frame (the first draw
//    after the key): how many, and the share of the window they cover.
//    Without accelerated compositing WebKit paints the box around the
//    changed rectangles when they are more than ten or cover a quarter of
//    it or more, so one rectangle of the whole window is common.
// With --callbacks, an init script wraps addEventListener, timers,
// animation frames and observers, and it lists the medians of the
// callbacks that ran during the key and frame F for more than 0.05 ms of
// CPU: the wrapping costs time of its own, so the other figures of such a
// run read a little higher.
// A run that takes longer than 300 s (BENCH_TIMEOUT_S) ends its row.
import { callBody, fmt, generatedStore, libraryModeInit, median, openEngine, orFailure, painted, servePage } from "../page_engines.mjs";

// Put into the page before its own scripts with --callbacks: a log of the
// CPU time of each callback while `window.__callbackLog.on`.
const CALLBACK_LOG = `(() => {
  const cpu = () => window.__webkitEvalCpuTime().thread;
  const log = (window.__callbackLog = { on: false, items: [] });
  const named = (fn) => (fn && (fn.name || String(fn).slice(0, 60).replace(/\\s+/g, " "))) || "?";
  const timed = (label, fn) => function (...args) {
    if (!log.on) return fn.apply(this, args);
    const t = cpu();
    try { return fn.apply(this, args); } finally { log.items.push([label, cpu() - t]); }
  };
  const wrapped = new WeakMap();
  const add = EventTarget.prototype.addEventListener;
  const remove = EventTarget.prototype.removeEventListener;
  EventTarget.prototype.addEventListener = function (type, fn, options) {
    if (typeof fn !== "function") return add.call(this, type, fn, options);
    let w = wrapped.get(fn);
    if (!w) {
      const who = this.id ? "#" + this.id : this === window ? "window" : this === document ? "document" : this.constructor.name;
      w = timed("event " + type + " on " + who + ": " + named(fn), fn);
      wrapped.set(fn, w);
    }
    return add.call(this, type, w, options);
  };
  EventTarget.prototype.removeEventListener = function (type, fn, options) {
    return remove.call(this, type, (typeof fn === "function" && wrapped.get(fn)) || fn, options);
  };
  const setTimeoutOf = window.setTimeout;
  window.setTimeout = function (fn, ms, ...rest) {
    return setTimeoutOf.call(this, typeof fn === "function" ? timed("timeout " + named(fn), fn) : fn, ms, ...rest);
  };
  const rafOf = window.requestAnimationFrame;
  window.requestAnimationFrame = function (fn) { return rafOf.call(this, timed("animation frame " + named(fn), fn)); };
  for (const name of ["MutationObserver", "ResizeObserver", "IntersectionObserver"]) {
    const Of = window[name];
    if (!Of) continue;
    window[name] = function (fn, options) { return new Of(timed(name + " " + named(fn), fn), options); };
    window[name].prototype = Of.prototype;
  }
})();`;

/** Runs in the editor's page once it has loaded. */
async function measureAddParts({ cycles, callbacks }) {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const cpu = () => window.__webkitEvalCpuTime().thread;
  const nodes = () => document.querySelectorAll("#stage .node").length;
  const key = (target, key, code, mods = {}) =>
    target.dispatchEvent(new KeyboardEvent("keydown", { key, code, bubbles: true, cancelable: true, ...mods }));
  while (nodes() <= 10) await sleep(50);
  await sleep(800);
  const mm = window.__mm;
  const drawn = nodes();
  const redraws = window.webkit.messageHandlers.webkitEval;
  const field = { focus: 0, select: 0 };
  for (const [proto, name] of [[HTMLElement.prototype, "focus"], [HTMLInputElement.prototype, "select"]]) {
    const own = proto[name];
    proto[name] = function (...args) {
      const t = cpu();
      try { return own.apply(this, args); } finally { if (this.id === "nodeEditor") field[name] += cpu() - t; }
    };
  }
  const out = { wall: [], keyWall: [], keyCpu: [], frame: [], next: [], focus: [], select: [], rects: [], cover: [], callbacks: {} };
  for (let i = 0; i < cycles; i++) {
    mm.setSelected(mm.currentMap().rootId);
    document.getElementById("canvas").focus();
    await sleep(100);
    await redraws.postMessage("redraws");
    await painted();
    field.focus = field.select = 0;
    if (callbacks) Object.assign(window.__callbackLog, { on: true, items: [] });
    const c0 = cpu();
    const t0 = performance.now();
    key(document, "Tab", "Tab");
    const t1 = performance.now();
    const c1 = cpu();
    let c2 = 0;
    const t3 = await new Promise((r) => requestAnimationFrame(() => {
      c2 = cpu();
      if (callbacks) window.__callbackLog.on = false;
      requestAnimationFrame(() => r(performance.now()));
    }));
    const c3 = cpu();
    if (nodes() !== drawn + 1) throw new Error(`the add left ${nodes()} nodes drawn, not ${drawn + 1}`);
    await sleep(30);
    const draws = await redraws.postMessage("redraws");
    // The first cycle loads what the first add needs: it is left out.
    if (i > 0) {
      out.wall.push(t3 - t0);
      out.keyWall.push(t1 - t0);
      out.keyCpu.push(c1 - c0);
      out.frame.push(c2 - c1);
      out.next.push(c3 - c2);
      out.focus.push(field.focus);
      out.select.push(field.select);
      const first = draws[0] || [];
      out.rects.push(first.length);
      out.cover.push(first.reduce((a, [, , w, h]) => a + w * h, 0) / (window.innerWidth * window.innerHeight));
      if (callbacks) for (const [label, ms] of window.__callbackLog.items) (out.callbacks[label] ||= []).push(ms);
    }
    key(document.activeElement, "Escape", "Escape");
    await sleep(400);
    key(document, "z", "KeyZ", { ctrlKey: true });
    await sleep(400);
    if (nodes() !== drawn) throw new Error(`the undo left ${nodes()} nodes drawn, not ${drawn}`);
  }
  return out;
}

const argv = process.argv.slice(2);
const callbacks = argv.includes("--callbacks");
const sizes = argv.filter((a) => a !== "--callbacks").map(Number);
for (const s of sizes) if (!(s > 0)) throw new Error("sizes are numbers of nodes; the one option is --callbacks");
const { server, url } = await servePage();
const engine = await openEngine({ engine: "webkit", acceleration: "program", dmabuf: false });
const timeoutMs = (Number(process.env.BENCH_TIMEOUT_S) || 300) * 1000;
const init = libraryModeInit({ chrome: true });
try {
  console.log(`The parts of an add child in ${engine.name}; medians, ms (CPU: the web process's main thread)`);
  console.log("  size view       wall   key wall (CPU)   frame F CPU   frame F+1 CPU   focus   select   redrawn: rects, share of window");
  for (const count of sizes.length ? sizes : [1000]) {
    for (const view of ["classic", "organic"]) {
      const snapshot = JSON.stringify(generatedStore(count, view));
      const initScripts = [...(callbacks ? [CALLBACK_LOG] : []), `window.__benchSnapshot = ${JSON.stringify(snapshot)};`, init];
      const r = await orFailure(() =>
        engine.run({ url, initScripts, script: callBody(measureAddParts, { cycles: 12, callbacks }, [painted]), width: 1400, height: 900, timeoutMs }),
      );
      if (r.failed) {
        console.log(`${String(count).padStart(6)} ${view.padEnd(8)} ${r.failed} (a run is given ${timeoutMs / 1000} s)`);
        continue;
      }
      console.log(
        `${String(count).padStart(6)} ${view.padEnd(8)} ${fmt(median(r.wall), 6)} ${fmt(median(r.keyWall), 10)} (${fmt(median(r.keyCpu), 5)}) ${fmt(median(r.frame), 13)} ${fmt(median(r.next), 15)} ${fmt(median(r.focus), 7)} ${fmt(median(r.select), 8)}   ${median(r.rects)}, ${Math.round(median(r.cover) * 100)}%`,
      );
      const rows = Object.entries(r.callbacks)
        .map(([label, ms]) => [label, median(ms), ms.length])
        .filter(([, ms]) => ms > 0.05)
        .sort((a, b) => b[1] - a[1]);
      for (const [label, ms, n] of rows) console.log(`      ${fmt(ms, 6)}  ${n}× ${label}`);
    }
  }
} finally {
  await engine.close();
  server.close();
}
