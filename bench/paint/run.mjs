#!/usr/bin/env node
// Painting speed, in WebKitGTK 4.1 unless told otherwise:
//
//   make build && node bench/paint/run.mjs [--engine webkit|chromium]
//       [--acceleration program|engine-default|never] [--dmabuf] [--chrome] [sizes...]
//
// WebKitGTK runs through build/webkit-eval under Xvfb with
// WEBKIT_DISABLE_DMABUF_RENDERER=1 (--dmabuf leaves it unset); its web view
// gets the program's hardware-acceleration policy unless --acceleration
// names one. Chromium is Debian's, headless with --disable-gpu.
//
// On generated maps of 200, 1,000, 5,000 and 20,000 nodes (a root, 8 main
// branches, then 5 children per node breadth first) in both drawings,
// handed to the page as the library snapshot before it loads (library mode
// as the program starts it, without the chrome script unless --chrome adds
// it as the program does; bench/page_engines.mjs):
//  - the first fitted, painted frame: from navigation start to the start of
//    the second frame after the first fit is logged (so the fit's frame has
//    been produced); also from the page script's start (when it reads the
//    library snapshot to load the store);
//  - every group: from the page script's start to the start of the frame
//    after the one that first shows a group for every node (the first frame
//    already holds one for every node, complete for what the window shows
//    and a shell beyond, so this reads as the first frame unless that
//    changes; the margin around the window is completed two frames on);
//  - the same two figures for the map as the page saves it: the generated
//    map gives none of its nodes a place, so its load places every node
//    first; a map the user has opened before holds the places that first
//    load gave it (the store the page holds once the generated map is
//    painted, handed over as the snapshot);
//  - the reference: a plain script creating a group, a shape, a text and a
//    path per node in one pass into an SVG in an empty page, to its painted
//    frame (the same two frames), set beside the figure from script start.
//    The machine's speed swings within minutes, so a reference load runs
//    just before each pair of map loads and each ratio is taken within its
//    own repetition: the table gives the median reference and the median of
//    those paired ratios, with the lowest and highest beside it;
//  - memory after the load and the entrance: in WebKitGTK the web
//    process's anonymous memory (JavaScript heap, DOM, malloc, render tree,
//    backing stores) and its PSS, both from /proc; then, after a full
//    garbage collection (through build/webkit-eval's extension), the
//    JavaScript heap's live size (in brackets the part of it held outside
//    the heap's cells: string buffers and memory the DOM reports against
//    its wrappers) and the anonymous memory and PSS a second later; an empty
//    page's figures are the floor. In Chromium the used JavaScript heap;
//  - the frame time of a drawing-switch animation and of the eased frames of
//    one wheel-zoom step (each frame from its start to a message posted in
//    it, which runs after the frame's style, layout and paint).
// Prints medians of several loads (BENCH_REPS overrides how many); a load
// that takes longer than 900 s (BENCH_TIMEOUT_S) ends its row.
import { callBody, fmt, generatedStore, libraryModeInit, median, openEngine, orFailure, pageMemory, painted, parseArgs, servePage } from "../page_engines.mjs";

// Put into the page after the library-mode script (bench/page_engines.mjs):
// a note of when the first fit is logged, a note of when the page script
// reads the library snapshot, and frame timing around requestAnimationFrame
// callbacks.
const MARKS = `(() => {
  const marks = (window.__benchMarks = {});
  const host = window.__opalWrightHost;
  const invoke = host.invoke.bind(host);
  host.invoke = (command, args) => {
    if (command === "opalwright_append_log" && String(args.line).startsWith("fitView ") && !marks.fit) {
      marks.fit = performance.now();
      requestAnimationFrame(() => requestAnimationFrame(() => (marks.painted = performance.now())));
      // After each frame's script, style, layout and paint: once every node of the scene has its
      // group, the frame just made shows them all, and the next one starts once it is produced.
      const allIn = () => {
        const ch = new MessageChannel();
        ch.port1.onmessage = () => {
          const scene = window.__mm && window.__mm.scene;
          const layer = document.getElementById("nodes");
          // The frame's own time: other callbacks of that frame may run before this one.
          if (scene && layer && layer.childElementCount >= scene.info.size) requestAnimationFrame((frame) => (marks.allIn = frame));
          else requestAnimationFrame(allIn);
        };
        ch.port2.postMessage(0);
      };
      requestAnimationFrame(allIn);
    }
    return invoke(command, args);
  };
  // The page reads the snapshot as its script starts loading the store: that read marks its boot.
  // Like the program's own start-up script, nothing else keeps the text once the page dropped it.
  const snapshot = window.__opalWrightLibrarySnapshot;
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

/** Runs in the editor's page once it has loaded: waits for the fitted frame, then measures. */
async function measureMap({ other }) {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const marks = window.__benchMarks;
  while (!marks.painted || !marks.allIn) await sleep(20);
  await sleep(1200); // let the entrance animation end
  const memory = await pageMemory({ collect: true });
  const drawn = document.querySelectorAll("#stage .node").length;

  // A drawing switch, frame by frame.
  window.__frames = [];
  window.__measuring = true;
  window.__mm.setMapView(other);
  await sleep(900);
  window.__measuring = false;
  const frames = window.__frames;
  await sleep(300);

  // Wheel-zoom steps: each step sets a new target, eased over the next frames.
  const zoom = [];
  for (let i = 0; i < 5; i++) {
    window.__frames = [];
    window.__measuring = true;
    window.dispatchEvent(new CustomEvent("opalwright:map-scale-action", { detail: i % 2 ? "smaller" : "larger" }));
    await sleep(120);
    window.__measuring = false;
    zoom.push(...window.__frames.map((f) => f.total));
  }
  return {
    fromBoot: marks.painted - marks.boot,
    fromNav: marks.painted,
    allIn: marks.allIn - marks.boot,
    drawn,
    memory,
    frames: frames.map((f) => f.total),
    frameScript: frames.map((f) => f.script),
    zoom,
  };
}

/** Runs in the editor's page once it has loaded: the store as the page holds it once its first fitted frame is painted. */
async function storeAfterLoad() {
  while (!window.__benchMarks.painted) await new Promise((r) => setTimeout(r, 20));
  return JSON.stringify(window.__mm.store);
}

/** Runs in the editor's page once it has loaded: the first fitted, painted frame only. */
async function firstFrame() {
  const marks = window.__benchMarks;
  while (!marks.painted) await new Promise((r) => setTimeout(r, 20));
  return { fromBoot: marks.painted - marks.boot, fromNav: marks.painted };
}

/** Runs in an empty page: the same SVG elements made in one pass, no logic, to the painted frame. */
async function referencePage(n) {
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
  return (await painted()) - t0;
}

const args = process.argv.slice(2);
const withChrome = args.includes("--chrome");
const options = parseArgs(args.filter((a) => a !== "--chrome"), [200, 1000, 5000, 20000]);
const { server, url } = await servePage();
const engine = await openEngine(options);
const timeoutMs = (Number(process.env.BENCH_TIMEOUT_S) || 900) * 1000;
try {
  console.log(`Painting in ${engine.name}${withChrome ? ", with the chrome script" : ""}; medians, ms unless marked`);
  console.log(
    "  size view     first frame  from boot  reference  boot/ref (low-high)  every group  saved map: first frame  from boot  boot/ref (low-high)  drawn   anon MB    PSS MB   JS heap MB (extra)  after GC anon / PSS MB   switch frame med/max (script)   zoom frame med/max",
  );
  for (const count of options.sizes) {
    const reps = Number(process.env.BENCH_REPS) || (count >= 20000 ? 3 : 5);
    const reference = () => engine.run({ url: "about:blank", script: callBody(referencePage, count, [painted]), width: 1440, height: 900, timeoutMs });
    for (const view of ["classic", "organic"]) {
      const init = (snapshot) => [`window.__benchSnapshot = ${JSON.stringify(snapshot)};`, libraryModeInit({ chrome: withChrome }), MARKS];
      const initScripts = init(JSON.stringify(generatedStore(count, view)));
      const other = view === "organic" ? "classic" : "organic";
      const load = (scripts, script) => orFailure(() => engine.run({ url, initScripts: scripts, script, width: 1440, height: 900, timeoutMs }));
      const runs = [];
      const savedRuns = [];
      const refs = [];
      let failed = null;
      const saved = await load(initScripts, callBody(storeAfterLoad));
      if (typeof saved !== "string") failed = saved.failed;
      // The reference, the generated map and the saved map load in turn, so the three figures of a
      // repetition come from the same minutes.
      for (let i = 0; i < reps && !failed; i++) {
        const ref = await reference();
        const r = await load(initScripts, callBody(measureMap, { other }, [pageMemory]));
        const again = r.failed ? r : await load(init(saved), callBody(firstFrame));
        if (r.failed || again.failed) failed = r.failed || again.failed;
        else {
          refs.push(ref);
          runs.push(r);
          savedRuns.push(again);
        }
      }
      if (failed) {
        console.log(`${String(count).padStart(6)} ${view.padEnd(8)} ${failed} (a load is given ${timeoutMs / 1000} s)`);
        continue;
      }
      const fromBoot = median(runs.map((r) => r.fromBoot));
      const ref = median(refs);
      // Each load against the reference of its own repetition.
      const ratios = (list) => {
        const each = list.map((r, i) => r.fromBoot / refs[i]);
        return `${median(each).toFixed(2).padStart(8)}x (${Math.min(...each).toFixed(2)}-${Math.max(...each).toFixed(2)})`;
      };
      const frames = runs.flatMap((r) => r.frames);
      const zoom = runs.flatMap((r) => r.zoom);
      const mb = (field) => median(runs.map((r) => r.memory[field])) / 1024;
      console.log(
        `${String(count).padStart(6)} ${view.padEnd(8)} ${fmt(median(runs.map((r) => r.fromNav)), 11)} ${fmt(fromBoot, 10)} ${fmt(ref, 10)} ${ratios(runs)}` +
          ` ${fmt(median(runs.map((r) => r.allIn)), 12)}` +
          ` ${fmt(median(savedRuns.map((r) => r.fromNav)), 24)} ${fmt(median(savedRuns.map((r) => r.fromBoot)), 10)} ${ratios(savedRuns)}` +
          ` ${String(runs[0].drawn).padStart(6)} ${fmt(mb("kib"), 9)} ${fmt(mb("pssKiB"), 9)}` +
          ` ${fmt(mb("jsHeapKiB"), 12)} (${fmt(mb("jsExtraKiB"), 4)}) ${fmt(mb("collectedKiB"), 14)} / ${fmt(mb("collectedPssKiB"), 6)}` +
          `   ${fmt(median(frames))} /${fmt(Math.max(...frames))} (${median(runs.flatMap((r) => r.frameScript)).toFixed(1)})` +
          `   ${fmt(median(zoom))} /${fmt(Math.max(...zoom))}`,
      );
    }
  }
  const empty = await engine.run({ url: "about:blank", script: callBody(pageMemory, { collect: true }), timeoutMs });
  console.log(
    `memory: ${empty.kind}; an empty page: ${fmt(empty.kib / 1024, 1)} MB (PSS ${fmt(empty.pssKiB / 1024, 1)} MB),` +
      ` JS heap after a collection ${fmt(empty.jsHeapKiB / 1024, 1)} MB, then ${fmt(empty.collectedKiB / 1024, 1)} MB (PSS ${fmt(empty.collectedPssKiB / 1024, 1)} MB)`,
  );
} finally {
  await engine.close();
  server.close();
}
