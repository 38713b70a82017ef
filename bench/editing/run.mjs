#!/usr/bin/env node
// Editing speed, in WebKitGTK 4.1 unless told otherwise:
//
//   make build && node bench/editing/run.mjs [--engine webkit|chromium]
//       [--acceleration program|engine-default|never] [--dmabuf] [sizes...]
//
// (the engine options are those of bench/paint/run.mjs). The page runs as
// the program runs it, in library mode with the chrome script: on generated
// maps of 200, 1,000, 5,000 and 20,000 nodes handed to it as the library
// snapshot before it loads, its saves go to a host bridge in the page that
// answers as the program's host does (bench/page_engines.mjs). In each
// drawing, each to the painted frame (the start of the second frame after
// the action, when the action's frame has been produced):
//  - a Tab key press that adds a child under the root (in brackets: the
//    key's own script, until its handler returns);
//  - Ctrl+Z undoing that add;
//  - one drag step of a main branch (a pointer move), over drags of the
//    first two main branches in turn (3 at 5,000 nodes and more, else 5);
//    apart, the press that precedes each drag (the pointer down: it selects
//    the branch), the drag's first step (the one that starts it: the canvas
//    takes the dragging looks), and the drop (the pointer let go);
//  - the floor: the browser alone repainting the same drawing, one node
//    group's transform rewritten by a script that does nothing else;
//  - at 5,000 nodes in Organic, the memory 100 undo steps hold: in
//    WebKitGTK the growth of the JavaScript heap between two full garbage
//    collections (through build/webkit-eval's extension), in Chromium the
//    growth of the used JavaScript heap (approximate: Chromium does not let
//    the page collect garbage first). Each collection waits for the library
//    to be in step with the window (its saves taken and a scan answered
//    after them): what the library keeps of a map changes with each save
//    and scan (the save's text, the disk baseline), by several MB at 5,000
//    nodes, and would otherwise be counted for or against the undo steps.
// A run also checks that the add added a node and the undo removed it, and
// that the library took the edits as in the program: the page was loaded
// once, every host command it sent was answered, nothing was written to
// console.error, the edits were saved, and the toolbar's meta line shows no
// failed or unfinished save, with no save failure toast or access dialog showing.
// Prints medians of the steps of one load per size and drawing; a run that
// takes longer than 900 s (BENCH_TIMEOUT_S) ends its row.
import { callBody, fmt, generatedStore, libraryModeInit, median, openEngine, orFailure, pageMemory, painted, parseArgs, servePage } from "../page_engines.mjs";

// Counts the loads of the top document in this page session: a reload would start again from the snapshot.
const COUNT_LOADS = `if (window === window.top) sessionStorage.setItem("bench-loads", String(Number(sessionStorage.getItem("bench-loads")) + 1));`;

/**
 * Runs in the page after the measurements: waits for the last save to be
 * reported, then throws unless the library took every edit as in the program.
 */
async function checkLibrary() {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const meta = () => document.getElementById("docMeta").textContent;
  // A save in flight shows "Saving…" until the library's report comes back; a save that wrote
  // nothing (an undo back to what the disk holds) leaves the node count alone, without a label.
  for (let waited = 0; meta().endsWith("Saving…") && waited < 5000; waited += 50) await sleep(50);
  const host = window.__benchHost;
  const distinct = (xs) => [...new Set(xs)].map((x) => `${x} (${xs.filter((y) => y === x).length}×)`).join("; ");
  const problems = [];
  const loads = sessionStorage.getItem("bench-loads");
  if (loads !== "1") problems.push(`the page was loaded ${loads} times`);
  if (host.unanswered.length) problems.push(`unanswered host commands: ${distinct(host.unanswered)}`);
  if (host.errors.length) problems.push(`console errors: ${distinct(host.errors)}`);
  if (!host.saves) problems.push("nothing was saved");
  // A failed, refused or unfinished save fails the run; a meta line that shows no save label
  // at the end (seen now and then at 5,000 nodes, with every save answered) does not.
  if (/Not saved|unavailable|Saving…$/.test(meta())) problems.push(`the meta line reads "${meta()}"`);
  const toast = document.getElementById("toast");
  // A toast that tells of a failed save ("Undone" from the last undo may still be showing).
  if (toast.classList.contains("show") && /^Not saved|unavailable/.test(toast.textContent)) problems.push(`a toast shows "${toast.textContent}"`);
  if (document.getElementById("libraryAccessBlock")) problems.push("the library access dialog is open");
  if (problems.length) throw new Error(problems.join(", "));
}

/**
 * Runs in the page: resolves once the host has taken at least `saves` saves,
 * none is in flight, and a scan was answered after the last of them (and
 * taken in by the page), so the library holds what it holds between two
 * edits. Throws after 30 s.
 */
async function libraryInStep(saves) {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const host = window.__benchHost;
  const inStep = () => host.saves >= saves && host.scannedAtSave === host.saves && !document.getElementById("docMeta").textContent.endsWith("Saving…");
  for (let waited = 0; waited < 30000; waited += 100) {
    if (inStep()) {
      // The scan's answer comes in a task of its own; the page takes it in after that.
      await sleep(500);
      if (inStep()) return;
    }
    await sleep(100);
  }
  throw new Error(`the library did not come in step with the window within 30 s (${host.saves} saves, the last scan after ${host.scannedAtSave})`);
}

/** Runs in the editor's page once it has loaded. */
async function measureEditing({ cycles, drags, dragSteps, floorRuns, undoMemory }) {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const nodes = () => document.querySelectorAll("#stage .node").length;
  const key = (target, key, code, mods = {}) =>
    target.dispatchEvent(new KeyboardEvent("keydown", { key, code, bubbles: true, cancelable: true, ...mods }));
  while (nodes() <= 10) await sleep(50);
  await sleep(800);
  const mm = window.__mm;
  const drawn = nodes();

  const add = [];
  const addScript = [];
  const undo = [];
  for (let i = 0; i < cycles; i++) {
    mm.setSelected(mm.currentMap().rootId);
    document.getElementById("canvas").focus();
    await painted();
    let t0 = performance.now();
    key(document, "Tab", "Tab");
    addScript.push(performance.now() - t0);
    add.push((await painted()) - t0);
    if (nodes() !== drawn + 1) throw new Error(`the add left ${nodes()} nodes drawn, not ${drawn + 1}`);
    // Close the rename editor the add opened, then let the tween end.
    key(document.activeElement, "Escape", "Escape");
    await sleep(400);
    t0 = performance.now();
    key(document, "z", "KeyZ", { ctrlKey: true });
    undo.push((await painted()) - t0);
    await sleep(400);
    if (nodes() !== drawn) throw new Error(`the undo left ${nodes()} nodes drawn, not ${drawn}`);
  }

  // Drags of the first two main branches in turn, step by step, back and forth: each press
  // selects the branch it lands on.
  const map = mm.currentMap();
  const mains = Object.keys(map.nodes).filter((k) => map.nodes[k].parent === map.rootId);
  const id = mains[0];
  const stage = document.getElementById("stage");
  const opts = (cx, cy) => ({ bubbles: true, cancelable: true, pointerId: 7, pointerType: "mouse", button: 0, buttons: 1, clientX: cx, clientY: cy });
  const press = [];
  const dragStart = [];
  const drag = [];
  const drop = [];
  for (let d = 0; d < drags; d++) {
    const el = document.querySelector(`#stage .node[data-id="${mains[d % 2]}"]`);
    const r = el.getBoundingClientRect();
    const x = r.left + r.width / 2;
    const y = r.top + r.height / 2;
    const way = d % 4 < 2 ? 1 : -1;
    await painted();
    let t0 = performance.now();
    el.dispatchEvent(new PointerEvent("pointerdown", opts(x, y)));
    press.push((await painted()) - t0);
    for (let i = 1; i <= dragSteps; i++) {
      t0 = performance.now();
      stage.dispatchEvent(new PointerEvent("pointermove", opts(x + way * i * 3, y + way * i)));
      (i === 1 ? dragStart : drag).push((await painted()) - t0);
    }
    t0 = performance.now();
    stage.dispatchEvent(new PointerEvent("pointerup", opts(x + way * dragSteps * 3, y + way * dragSteps)));
    drop.push((await painted()) - t0);
    await sleep(400);
  }

  // The floor: one node group moved by a script that does nothing else.
  const moved = document.querySelector("#stage .node:not(.is-root)");
  const start = moved.getAttribute("transform");
  const floor = [];
  for (let i = 1; i <= floorRuns; i++) {
    const t0 = performance.now();
    moved.setAttribute("transform", start.replace(/^translate\(([-\d.]+)/, (_, tx) => `translate(${Number(tx) + (i % 2)}`));
    floor.push((await painted()) - t0);
  }
  moved.setAttribute("transform", start);

  // Memory held by 100 undo steps: colour changes of one main branch (each one snapshot).
  let undoSteps = null;
  if (undoMemory) {
    await libraryInStep(0);
    const before = await pageMemory({ collect: true });
    const saves = window.__benchHost.saves;
    mm.setSelected(id);
    for (let i = 0; i < 100; i++) key(document, "c", "KeyC", { ctrlKey: true, altKey: true });
    await libraryInStep(saves + 1);
    const after = await pageMemory({ collect: true });
    undoSteps = Number.isFinite(before.jsHeapKiB)
      ? { kind: "JavaScript heap, between two full collections", kib: after.jsHeapKiB - before.jsHeapKiB }
      : { kind: before.kind, kib: after.kib - before.kib };
  }
  await checkLibrary();
  return { drawn, add, addScript, undo, press, dragStart, drag, drop, floor, undoSteps };
}

const options = parseArgs(process.argv.slice(2), [200, 1000, 5000, 20000]);
const { server, url } = await servePage();
const engine = await openEngine(options);
let undoNote = "";
const timeoutMs = (Number(process.env.BENCH_TIMEOUT_S) || 900) * 1000;
const init = libraryModeInit({ chrome: true });
try {
  console.log(`Editing in ${engine.name}; medians to the painted frame, ms`);
  console.log("  size view      drawn   add child (script)     undo   drag step   floor: one moved node   press   drag start   drop");
  for (const count of options.sizes) {
    for (const view of ["classic", "organic"]) {
      const snapshot = JSON.stringify(generatedStore(count, view));
      const initScripts = [COUNT_LOADS, `window.__benchSnapshot = ${JSON.stringify(snapshot)};`, init];
      const big = count >= 5000;
      const arg = { cycles: big ? 5 : 11, drags: big ? 3 : 5, dragSteps: big ? 7 : 21, floorRuns: big ? 7 : 15, undoMemory: count === 5000 && view === "organic" };
      const r = await orFailure(() =>
        engine.run({ url, initScripts, script: callBody(measureEditing, arg, [painted, pageMemory, checkLibrary, libraryInStep]), width: 1400, height: 900, timeoutMs }),
      );
      if (r.failed) {
        console.log(`${String(count).padStart(6)} ${view.padEnd(8)} ${r.failed} (a run is given ${timeoutMs / 1000} s)`);
        continue;
      }
      console.log(
        `${String(count).padStart(6)} ${view.padEnd(8)} ${String(r.drawn).padStart(6)} ${fmt(median(r.add), 11)} (${fmt(median(r.addScript), 6)}) ${fmt(median(r.undo))} ${fmt(median(r.drag), 11)} ${fmt(median(r.floor), 11)} ${fmt(median(r.press), 17)} ${fmt(median(r.dragStart), 12)} ${fmt(median(r.drop), 6)}`,
      );
      if (r.undoSteps) undoNote = `${count} nodes, ${view}: 100 undo steps hold ${(r.undoSteps.kib / 1024).toFixed(1)} MB (${r.undoSteps.kind})`;
    }
  }
  if (undoNote) console.log(undoNote);
} finally {
  await engine.close();
  server.close();
}
