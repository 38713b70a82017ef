#!/usr/bin/env node
// Import of generated OPML and Markdown outlines of 1,000, 10,000 and 50,000
// nodes in WebKitGTK (or Chromium with --engine chromium): time from the
// file's bytes to the adopted map in the store (digest, decoding, detection,
// reading, conversion, normalisation, adoption), through the page's import
// queue and the built import bundle. Median of 5 runs per size after one
// warm-up, each in a fresh page.
// Usage: make build && node bench/import/run.mjs [--engine webkit|chromium]
import { build } from "esbuild";
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, resolve } from "node:path";
import { openEngine, parseArgs } from "../page_engines.mjs";

const root = resolve(new URL("../..", import.meta.url).pathname);
const dir = mkdtempSync(join(tmpdir(), "opalwright-import-bench-"));
await build({
  entryPoints: [join(root, "tests/browser/fixtures/import_jobs_entry.ts")],
  bundle: true,
  format: "iife",
  outfile: join(dir, "jobs.js"),
  logLevel: "warning",
});
copyFileSync(join(root, "build/page/import-bundle.js"), join(dir, "import-bundle.js"));
writeFileSync(join(dir, "index.html"), '<!doctype html><meta charset="utf-8"><script src="import-bundle.js"></script><script src="jobs.js"></script>');

const server = createServer((req, res) => {
  const file = join(dir, req.url === "/" ? "index.html" : req.url.slice(1));
  try {
    const body = readFileSync(file);
    res.writeHead(200, { "content-type": extname(file) === ".js" ? "text/javascript" : "text/html" }).end(body);
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
const url = `http://127.0.0.1:${server.address().port}/`;

/** A balanced outline of `count` nodes under one root, ten children per node, breadth first. */
function outline(count, run) {
  const kids = Array.from({ length: count }, () => []);
  for (let i = 1; i < count; i++) kids[Math.floor((i - 1) / 10)].push(i);
  const label = (i) => (i === 0 ? `Root ${run}` : `Topic number ${i} with a few words`);
  const opml = [];
  const md = [];
  const walk = (i, depth) => {
    const stack = [[i, depth, false]];
    while (stack.length) {
      const [n, d, closing] = stack.pop();
      if (closing) {
        opml.push("</outline>");
        continue;
      }
      md.push(`${"  ".repeat(d)}- ${label(n)}`);
      if (kids[n].length === 0) {
        opml.push(`<outline text="${label(n)}" _note="note ${n}"/>`);
        continue;
      }
      opml.push(`<outline text="${label(n)}">`);
      stack.push([n, d, true]);
      for (let k = kids[n].length - 1; k >= 0; k--) stack.push([kids[n][k], d + 1, false]);
    }
  };
  walk(0, 0);
  return {
    opml: `<?xml version="1.0" encoding="UTF-8"?>\n<opml version="2.0"><head><title>b</title></head><body>${opml.join("\n")}</body></opml>`,
    md: md.join("\n") + "\n",
  };
}

const engine = await openEngine(parseArgs(process.argv.slice(2), []));
console.log(engine.name);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

try {
  const results = {};
  for (const format of ["opml", "md"]) {
    for (const size of [1000, 10000, 50000]) {
      const times = [];
      for (let run = 0; run < 6; run++) {
        const input = { text: outline(size, run)[format], name: `bench.${format}` };
        const ms = await engine.run({
          url,
          timeoutMs: 120_000,
          script: `const { text, name } = ${JSON.stringify(input)};
            const bytes = new TextEncoder().encode(text);
            const t0 = performance.now();
            const outcome = await window.__opalWrightImportPathAsync(name, bytes);
            const t1 = performance.now();
            const t = window.__importTest;
            const map = t.store.maps[t.store.activeMapId];
            if (outcome.kind !== "import" || !map) throw new Error("import failed: " + t.toasts.join("; "));
            return { ms: t1 - t0, nodes: Object.keys(map.nodes).length };`,
        });
        if (ms.nodes !== size) throw new Error(`expected ${size} nodes, got ${ms.nodes}`);
        if (run > 0) times.push(ms.ms);
      }
      results[`${format} ${size}`] = median(times);
      console.log(`${format.padEnd(4)} ${String(size).padStart(6)} nodes: median ${median(times).toFixed(1)} ms  [${times.map((t) => t.toFixed(0)).join(" ")}]`);
    }
    const r = results[`${format} 50000`] / results[`${format} 10000`];
    console.log(`${format.padEnd(4)} 50,000 / 10,000: ${r.toFixed(2)} (target 6 or less; 50,000 under 2000 ms)`);
  }
} finally {
  await engine.close();
  server.close();
  rmSync(dir, { recursive: true, force: true });
}
