#!/usr/bin/env node
// Robustness run of the importers: mutates the seed files of
// bench/import-fuzz/fixtures.ts at random (bit flips, truncation, duplicated
// ranges, one entry of an archive) and feeds every result to the built import
// bundle, then runs the hostile set (entity declarations on every XML path,
// deep nesting, huge texts, delimiter floods, bad encodings). Every input
// must end in a map or in one of the importers' own messages within 2 s.
//
// Runs in WebKitGTK (the program's engine, under Xvfb) unless --engine
// chromium is given. Each format's inputs run in one page load.
//
// Usage: make build && node bench/import-fuzz/run.mjs [--per-format 20000] [--seed 1] [--engine webkit|chromium] [--formats opml,markdown]
import { build } from "esbuild";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { openEngine, servePage } from "../page_engines.mjs";

const root = resolve(new URL("../..", import.meta.url).pathname);
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : fallback;
};
const perFormat = Number(option("--per-format", 20_000));
const baseSeed = Number(option("--seed", 1));
const engineName = option("--engine", "webkit");
const onlyFormats = option("--formats", "");
const BATCH = 250;
const LIMIT_MS = 2000;
// A format's whole run in one page; reaching this means an input hung.
const RUN_TIMEOUT_MS = 30 * 60_000;

if (!existsSync(join(root, "build/page/import-bundle.js")) || (engineName === "webkit" && !existsSync(join(root, "build/webkit-eval")))) {
  console.error("build/page/import-bundle.js or build/webkit-eval is missing: run `make build` first");
  process.exit(2);
}

// The seeds, the entity cases and the judging are TypeScript, bundled for node.
const work = mkdtempSync(join(tmpdir(), "import-fuzz-"));
const helpersJs = join(work, "helpers.mjs");
await build({
  stdin: {
    contents: `export { seeds } from "./bench/import-fuzz/fixtures.ts";
      export { classifyError } from "./bench/import-fuzz/outcomes.ts";
      export { IMPORT_CASE_TABLES, runnerInput } from "./tests/browser/import_cases.ts";
      export { safeUnzipSync } from "./src/import/vendor/mindmap-formats/util/safe-zip.ts";`,
    resolveDir: root,
    loader: "ts",
  },
  bundle: true,
  platform: "node",
  format: "esm",
  outfile: helpersJs,
  logLevel: "warning",
});
const { seeds, classifyError, IMPORT_CASE_TABLES, runnerInput, safeUnzipSync } = await import(pathToFileURL(helpersJs).href);
rmSync(work, { recursive: true, force: true });

const byFormat = new Map();
for (const seed of seeds()) {
  if (onlyFormats && !onlyFormats.split(",").includes(seed.format)) continue;
  let entries;
  if (seed.bytes[0] === 0x50 && seed.bytes[1] === 0x4b) {
    entries = [...safeUnzipSync(seed.bytes)].map(([name, data]) => ({ name, data: Array.from(data) }));
  }
  const list = byFormat.get(seed.format) ?? [];
  list.push({ name: seed.name, bytes: Array.from(seed.bytes), entries });
  byFormat.set(seed.format, list);
}

// What the page runs before any input: the bundle and the two runners.
const prelude = ["build/page/import-bundle.js", "bench/import-fuzz/page-fuzzer.js", "bench/import-fuzz/hostile.js"]
  .map((file) => readFileSync(join(root, file), "utf8"))
  .join(";\n");

const engine = await openEngine({ engine: engineName, acceleration: "program", dmabuf: false });
const { server, url } = await servePage();
/** Runs `body` (an async function body) in a fresh page holding the prelude; resolves to its value. */
const evaluate = (body) => engine.run({ url: `${url}import-bundle.js`, script: `${prelude};\n${body}`, timeoutMs: RUN_TIMEOUT_MS });

const formatOf = (name) => (name.endsWith(".imx") ? "imx" : name.slice(name.lastIndexOf(".") + 1));
let failed = false;
console.log(`${engine.name}, ${perFormat} inputs per format, seed ${baseSeed}, limit ${LIMIT_MS} ms per input`);
try {
  for (const [format, list] of byFormat) {
    const batches = [];
    for (let done = 0, batch = 0; done < perFormat; done += BATCH, batch++) {
      batches.push([(baseSeed * 1_000_003 + batch * 7919 + format.length) >>> 0, Math.min(BATCH, perFormat - done)]);
    }
    const started = Date.now();
    let results;
    try {
      results = await evaluate(
        `const seeds = ${JSON.stringify(list)}; return ${JSON.stringify(batches)}.map(([s, n]) => window.__fuzzBatch(seeds, s, n, ${LIMIT_MS}));`,
      );
    } catch (error) {
      console.log(`${format}: FAILED — the run did not finish: ${error.message.slice(0, 400)}`);
      failed = true;
      continue;
    }
    const totals = { inputs: perFormat, maps: 0, own: 0, library: 0, other: 0, overLimit: 0, slowest: 0 };
    const messages = new Map();
    const samples = [];
    results.forEach((result, i) => {
      totals.maps += result.maps;
      totals.overLimit += result.overLimit;
      totals.slowest = Math.max(totals.slowest, result.slowest);
      for (const entry of Object.values(result.messages)) {
        const kind = classifyError(format, entry);
        totals[kind] += entry.count;
        // Library messages quote the damaged text; group them by their fixed part.
        const text = kind === "library" ? entry.message.replace(/(?: at position| at line|[.:]\s).*$/s, "") : entry.message;
        const key = `${kind}: ${entry.name}: ${text}`;
        messages.set(key, (messages.get(key) ?? 0) + entry.count);
      }
      for (const sample of result.samples) samples.push({ batchSeed: batches[i][0], ...sample });
    });
    const ok = totals.other === 0 && totals.overLimit === 0 && totals.maps + totals.own + totals.library === totals.inputs;
    failed ||= !ok;
    console.log(
      `${format}: ${totals.inputs} inputs in ${((Date.now() - started) / 1000).toFixed(1)} s: ${totals.maps} maps, ` +
        `${totals.own} own messages, ${totals.library} library messages, ${totals.other} other exceptions; ` +
        `slowest ${totals.slowest.toFixed(1)} ms, ${totals.overLimit} over ${LIMIT_MS} ms — ${ok ? "ok" : "FAILED"}`,
    );
    for (const [key, n] of [...messages].sort((a, b) => b[1] - a[1]).slice(0, 40)) console.log(`  ${String(n).padStart(7)}  ${key}`);
    for (const sample of samples.slice(0, 5)) console.log("  sample:", JSON.stringify(sample));
  }

  const entityCases = IMPORT_CASE_TABLES["entity declarations"];
  const extra = runnerInput(entityCases).map((input, i) => ({ label: entityCases[i][0], ...input }));
  let hostile;
  try {
    hostile = await evaluate(`return window.__hostileRun(${JSON.stringify(extra)});`);
  } catch (error) {
    console.log(`hostile set: FAILED — the run did not finish: ${error.message.slice(0, 400)}`);
    hostile = [];
    failed = true;
  }
  if (hostile.length > 0) console.log(`hostile set: ${hostile.length} inputs`);
  for (const result of hostile) {
    const kind = result.map ? "map" : classifyError(formatOf(result.name), { name: result.error, message: result.message });
    const ok = kind !== "other" && result.ms <= LIMIT_MS;
    failed ||= !ok;
    const outcome = result.map ? "map" : `${kind}: ${result.message.slice(0, 90)}`;
    console.log(`  ${result.ms.toFixed(1).padStart(8)} ms  ${ok ? "ok    " : "FAILED"}  ${result.label} — ${outcome}`);
  }
} finally {
  await engine.close();
  server.close();
}
process.exit(failed ? 1 : 0);
