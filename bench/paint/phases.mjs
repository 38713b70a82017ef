#!/usr/bin/env node
// Where the engine's time of a map's first fitted frame goes, in WebKitGTK 4.1:
//
//   make build && node bench/paint/phases.mjs [--reps N] [--css NAME=RULES ...] [sizes...]
//
// On the generated maps of bench/paint/run.mjs (1,000 nodes unless sizes
// are given), in both drawings, in the web process's main-thread CPU time
// (build/webkit-eval's extension), so that time the machine gives to other
// programs is left out:
//  - the load: from the page script's start (its read of the library
//    snapshot) to the first fit being logged, to DOMContentLoaded (the boot
//    script has run and the first paint's markup is parsed), to the load
//    event (WebKit brings style and layout up to date before it), to the
//    first animation frame and to the painted frame (the start of the second
//    frame after the fit); beside them the forced reads that took longest
//    (over 1 ms: which call, how long, from where);
//  - the drawing's share, replayed in the loaded page: both layers emptied,
//    then given the very markup the first paint gave them, timed in parts:
//    parsing it (innerHTML), the style pass (forced by reading a label's
//    computed fill), the layout (forced by the drawing's box) and the frame
//    after it (its paint), each repeated --reps times (8 unless given);
//  - with --css NAME=RULES (repeatable), the replay also runs with RULES
//    added in a style element after the page's sheets, alternating with the
//    page as built, so the cost of a rule shows against the same markup in
//    the same page (such rules may change what is drawn: this only measures).
// Prints medians (the lowest in brackets).
import { callBody, generatedStore, libraryModeInit, median, openEngine, servePage } from "../page_engines.mjs";

// Put into the page after the library-mode script: main-thread CPU at the load's marks, the forced
// reads that took long, and the layers' first markup.
const MARKS = `(() => {
  const cpu = () => window.__webkitEvalCpuTime().thread;
  const p = (window.__phases = { at: {}, forced: [], markup: {} });
  const mark = (name) => { if (p.at[name] === undefined) p.at[name] = cpu(); };
  const host = window.__opalWrightHost;
  const invoke = host.invoke.bind(host);
  host.invoke = (command, args) => {
    if (command === "opalwright_append_log" && String(args.line).startsWith("fitView ") && p.at.fit === undefined) {
      mark("fit");
      requestAnimationFrame(() => { mark("first frame"); requestAnimationFrame(() => mark("painted")); });
    }
    return invoke(command, args);
  };
  const snapshot = window.__opalWrightLibrarySnapshot;
  Object.defineProperty(window, "__opalWrightLibrarySnapshot", { configurable: true, get() { mark("boot"); return snapshot; } });
  document.addEventListener("DOMContentLoaded", () => mark("parsed"));
  window.addEventListener("load", () => mark("load"));
  // Reads that bring style or layout up to date, timed while the load runs.
  const timed = (proto, name) => {
    const d = Object.getOwnPropertyDescriptor(proto, name);
    if (!d) return;
    const note = (t0) => {
      const ms = cpu() - t0;
      if (ms > 1 && p.at.boot !== undefined && p.at.painted === undefined) p.forced.push({ call: name, ms, at: t0 - p.at.boot, from: new Error().stack.split("\\n").slice(2, 5).map((l) => l.split("@")[0]).join(" < ") });
    };
    if (d.get) Object.defineProperty(proto, name, { ...d, get() { const t0 = cpu(); try { return d.get.call(this); } finally { note(t0); } } });
    else Object.defineProperty(proto, name, { ...d, value(...a) { const t0 = cpu(); try { return d.value.apply(this, a); } finally { note(t0); } } });
  };
  for (const name of ["offsetWidth", "offsetHeight", "getBoundingClientRect", "focus"]) timed(HTMLElement.prototype, name);
  for (const name of ["clientWidth", "clientHeight", "getBoundingClientRect"]) timed(Element.prototype, name);
  timed(SVGGraphicsElement.prototype, "getBBox");
  timed(CSSStyleDeclaration.prototype, "getPropertyValue");
  // The markup the layers are given for the first painted frame, kept for the replay.
  const html = Object.getOwnPropertyDescriptor(Element.prototype, "innerHTML");
  Object.defineProperty(Element.prototype, "innerHTML", { ...html, set(v) {
    const layer = this.id === "nodes" || this.id === "branches";
    const t0 = cpu();
    html.set.call(this, v);
    if (layer && p.at.painted === undefined) { p.markup[this.id] = v; p.parse = (p.parse || 0) + cpu() - t0; }
  } });
})();`;

/** Runs in the loaded page: the load's marks, then the replay of the first paint's markup. */
async function phases({ reps, variants }) {
  const cpu = () => window.__webkitEvalCpuTime().thread;
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const p = window.__phases;
  while (p.at.painted === undefined) await sleep(20);
  const load = {};
  for (const [name, at] of Object.entries(p.at)) if (name !== "boot") load[name] = at - p.at.boot;
  load["layers' parse"] = p.parse;
  const forced = p.forced.sort((a, b) => b.ms - a.ms).slice(0, 6);
  const counts = {
    groups: document.querySelectorAll("#nodes > g").length,
    complete: (p.markup.nodes.match(/<g class="node-body"/g) || []).length,
  };
  await sleep(1500); // the entrance ends
  const branches = document.getElementById("branches");
  const nodes = document.getElementById("nodes");
  const extra = document.createElement("style");
  document.head.appendChild(extra);
  const names = Object.keys(variants);
  const replay = {};
  for (let r = 0; r < reps; r++) {
    for (const name of r % 2 ? [...names].reverse() : names) {
      extra.textContent = variants[name];
      branches.innerHTML = "";
      nodes.innerHTML = "";
      await frame();
      await frame();
      await sleep(30);
      const t0 = cpu();
      branches.innerHTML = p.markup.branches;
      nodes.innerHTML = p.markup.nodes;
      const t1 = cpu();
      getComputedStyle(nodes.querySelector("text") || nodes).fill;
      const t2 = cpu();
      document.getElementById("world").getBBox();
      const t3 = cpu();
      // The frame's own work: from its first callback to the next frame's start.
      const t4 = await new Promise((ok) => requestAnimationFrame(() => { const a = cpu(); requestAnimationFrame(() => ok(cpu() - a)); }));
      const row = (replay[name] ||= { parse: [], style: [], layout: [], paint: [], all: [] });
      row.parse.push(t1 - t0);
      row.style.push(t2 - t1);
      row.layout.push(t3 - t2);
      row.paint.push(t4);
      row.all.push(t3 - t0 + t4);
      await sleep(1500); // the entrance the replay started ends
    }
  }
  extra.remove();
  return { load, forced, counts, replay };
}

const args = process.argv.slice(2);
let reps = 8;
const variants = { page: "" };
const sizes = [];
for (let i = 0; i < args.length; i++) {
  if (args[i] === "--reps") reps = Number(args[++i]);
  else if (args[i] === "--css") {
    const [name, ...rules] = args[++i].split("=");
    variants[name] = rules.join("=");
  } else if (Number(args[i]) > 0) sizes.push(Number(args[i]));
  else throw new Error(`unknown argument ${args[i]}`);
}
if (!sizes.length) sizes.push(1000);
const { server, url } = await servePage();
const engine = await openEngine({ engine: "webkit", acceleration: "program", dmabuf: false });
const ms = (x) => (Number.isFinite(x) ? x.toFixed(1) : "-").padStart(6);
try {
  console.log(`First frame's engine time in ${engine.name}; main-thread CPU ms`);
  for (const count of sizes) {
    for (const view of ["classic", "organic"]) {
      const out = await engine.run({
        url,
        initScripts: [`window.__benchSnapshot = ${JSON.stringify(JSON.stringify(generatedStore(count, view)))};`, libraryModeInit(), MARKS],
        script: callBody(phases, { reps, variants }),
        width: 1440,
        height: 900,
        timeoutMs: 600_000,
      });
      console.log(`${count} ${view}: ${out.counts.groups} node groups, ${out.counts.complete} complete in the first paint`);
      const order = Object.entries(out.load).sort((a, b) => a[1] - b[1]);
      console.log("  load, from the script's start: " + order.map(([k, v]) => `${k} ${v.toFixed(1)}`).join(", "));
      for (const f of out.forced) console.log(`    forced ${f.call} ${f.ms.toFixed(1)} at ${f.at.toFixed(1)}: ${f.from}`);
      for (const [name, row] of Object.entries(out.replay)) {
        const cell = (k) => `${k} ${ms(median(row[k]))} (${ms(Math.min(...row[k]))})`;
        console.log(`  replay ${name.padEnd(10)} ${["parse", "style", "layout", "paint", "all"].map(cell).join("  ")}`);
      }
    }
  }
} finally {
  await engine.close();
  server.close();
}
