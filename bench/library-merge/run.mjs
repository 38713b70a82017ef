#!/usr/bin/env node
// Cost of the chrome script's work on generated libraries (maps x nodes per
// map): a scan that returns the whole store (merging it with the live store,
// advancing the disk baselines), a scan's delta of one changed map (merged
// and recorded alone), and the body of a save of one edited map; then, for
// one large map, a scan's delta holding the window's own copy of it (what the
// scan after each of its saves brings back).
// Prints medians of 15 runs. Usage: node bench/library-merge/run.mjs
import { build } from "esbuild";
import { resolve } from "node:path";
import { performance } from "node:perf_hooks";

const root = resolve(new URL("../..", import.meta.url).pathname);
const bundled = await build({
  stdin: {
    contents: `export * from "./app-chrome/src/library-merge"; export * from "./app-chrome/src/disk-baselines"; export * from "./app-chrome/src/live-save";`,
    resolveDir: root,
    loader: "ts",
  },
  bundle: true,
  format: "esm",
  platform: "node",
  write: false,
  logLevel: "warning",
});
const lib = await import("data:text/javascript;base64," + Buffer.from(bundled.outputFiles[0].text).toString("base64"));

function library(mapCount, nodesPerMap) {
  const stamp = 1766300000000;
  const maps = {};
  for (let m = 0; m < mapCount; m++) {
    const id = "m" + m;
    const nodes = {};
    for (let n = 0; n < nodesPerMap; n++) {
      const nid = `n${m}_${n}`;
      nodes[nid] = { id: nid, text: "Node " + n, note: "", parent: n === 0 ? null : `n${m}_${Math.floor((n - 1) / 5)}`, color: null, folded: false, shape: null, viewHints: { classic: { dx: n, dy: -n } }, created: stamp, modified: stamp, order: n % 5 };
    }
    maps[id] = { id, name: "Map " + m, created: stamp, modified: stamp, rootId: `n${m}_0`, view: "classic", nodes };
  }
  return { version: 1, activeMapId: "m0", openTabs: ["m0"], favorites: [], trash: [], maps };
}

const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
function time(fn) {
  const runs = [];
  for (let i = 0; i < 15; i++) {
    const t = performance.now();
    fn();
    runs.push(performance.now() - t);
  }
  return median(runs).toFixed(1) + " ms";
}

for (const [maps, nodes] of [
  [20, 100],
  [100, 200],
  [200, 300],
]) {
  const live = library(maps, nodes);
  const disk = library(maps, nodes);
  disk.maps.m1.modified += 1000;
  disk.maps.m1.name = "Changed elsewhere";
  const diskJson = JSON.stringify(disk);
  const liveJson = JSON.stringify(live);
  const g = {};
  lib.opalWrightAdvanceDiskBaselines(liveJson, live, g);
  const deltaJson = JSON.stringify({ ...disk, maps: { m1: disk.maps.m1 } });
  const known = new Map(Object.entries(live.maps).map(([id, m]) => [id, { text: JSON.stringify(m), ref: m, stamp: lib.stampKey(m) }]));
  live.maps.m0.name = "Edited here";
  console.log(
    `${maps} maps x ${nodes} nodes (${(diskJson.length / 1e6).toFixed(1)} MB):`,
    `whole store: merge ${time(() => lib.opalWrightMergeResult(live, diskJson, {}, g))},`,
    `baselines ${time(() => lib.opalWrightAdvanceDiskBaselines(diskJson, live, g))};`,
    `delta of one map: merge ${time(() => lib.opalWrightMergeDelta(live, deltaJson, [], {}, g))},`,
    `baselines ${time(() => lib.opalWrightAdvanceSomeBaselines(JSON.parse(deltaJson).maps, [], live, new Set(), g))};`,
    `save body of one edited map ${time(() => lib.liveSaveBody(live, known, new Set()))}`,
  );
}

for (const nodes of [5000, 20000]) {
  const live = library(1, nodes);
  const g = {};
  lib.opalWrightAdvanceDiskBaselines(JSON.stringify(live), live, g);
  const deltaJson = JSON.stringify(live);
  console.log(
    `own copy back of a map of ${nodes} nodes (${(deltaJson.length / 1e6).toFixed(1)} MB):`,
    `merge ${time(() => lib.opalWrightMergeDelta(live, deltaJson, [], {}, g))},`,
    `baselines ${time(() => lib.opalWrightAdvanceSomeBaselines(JSON.parse(deltaJson).maps, [], live, new Set(), g))}`,
  );
}
