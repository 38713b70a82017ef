#!/usr/bin/env node
// Robustness run of the archive and property-list importers: mutates the
// seed files of bench/import-fuzz/fixtures.ts at random and feeds every
// result to the built import bundle in Chromium. Every input must end in a
// map or in one of the importers' own messages within 2 s.
//
// Usage: make build && node bench/import-fuzz/run.mjs [--per-format 20000] [--seed 1]
import { build } from "esbuild";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

const root = resolve(new URL("../..", import.meta.url).pathname);
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args[at + 1]) : fallback;
};
const perFormat = option("--per-format", 20_000);
const baseSeed = option("--seed", 1);
const BATCH = 250;
const LIMIT_MS = 2000;
const BATCH_TIMEOUT_MS = 120_000;

const bundlePath = join(root, "build/page/import-bundle.js");
if (!existsSync(bundlePath)) {
  console.error("build/page/import-bundle.js is missing: run `make build` first");
  process.exit(2);
}

// The seeds are written by the test helpers (TypeScript), bundled for node.
const work = mkdtempSync(join(tmpdir(), "import-fuzz-"));
const fixturesJs = join(work, "fixtures.mjs");
await build({
  stdin: {
    contents: `export { seeds } from "./bench/import-fuzz/fixtures.ts";
      export { safeUnzipSync } from "./src/import/vendor/mindmap-formats/util/safe-zip.ts";`,
    resolveDir: root,
    loader: "ts",
  },
  bundle: true,
  platform: "node",
  format: "esm",
  outfile: fixturesJs,
  logLevel: "warning",
});
const { seeds, safeUnzipSync } = await import(pathToFileURL(fixturesJs).href);
rmSync(work, { recursive: true, force: true });

const byFormat = new Map();
for (const seed of seeds()) {
  let entries;
  if (seed.bytes[0] === 0x50 && seed.bytes[1] === 0x4b) {
    entries = [...safeUnzipSync(seed.bytes)].map(([name, data]) => ({ name, data: Array.from(data) }));
  }
  const list = byFormat.get(seed.format) ?? [];
  list.push({ name: seed.name, bytes: Array.from(seed.bytes), entries });
  byFormat.set(seed.format, list);
}

// The importers' own messages, as patterns; "#" stands for digits.
const OWN = [
  "Could not import archive — it is too large or damaged.",
  "Could not read archive — file is not a valid ZIP.",
  "Invalid XML in file.",
  "Invalid content.json in XMind file.",
  "Unrecognized XMind JSON structure.",
  "XMind file has no root topic.",
  "XMind XML has no root topic.",
  "Unrecognized XMind file (expected content.json or content.xml).",
  "iThoughts file is missing mapdata.xml.",
  "iThoughts file has no topics.",
  "iThoughts file is empty.",
  "MindNode package is missing contents.xml.",
  "MindNode contents.xml could not be read: Property list is empty.",
  "MindNode contents.xml could not be read: Binary property list is truncated.",
  "MindNode contents.xml could not be read: Binary property list is damaged.",
  "MindNode contents.xml could not be read: Invalid XML in file.",
  "MindNode file has no root node.",
  "MindNode map is nested too deeply to import.",
  "MindNode file has too many topics to import.",
  "Unsupported iMindMap (.imx) file. Export as OPML or XMind to import.",
  "iMindMap file has no recognizable topic tree.",
  "iMindMap file has no topics.",
  "Not an iMindMap .imx archive: missing data.xml",
  "Missing data.xml in .imx",
  "Invalid imx data.xml: missing mmGraphModel/root",
  "iMindMap .imx nesting depth exceeds limit (#)",
  "Nested .imx exceeds max compressed size (#)",
  "data.xml exceeds max size (# > #)",
];
// An inner iMindMap archive shows the archive reader's own messages.
const ZIP_READER = /^(ZIP |Invalid ZIP: |Unsupported ZIP compression method )/;

function classify(format, { name, message }) {
  if (OWN.includes(message)) return "own";
  if (format === "imx" && name === "ZipLimitError" && ZIP_READER.test(message)) return "own";
  // The inflater's and the XML-to-object converter's messages reach the user
  // unchanged on the iMindMap graph path; they are plain Errors.
  if (format === "imx" && name === "Error") return "library";
  return "other";
}

function chromiumPath() {
  if (process.env.CHROMIUM_PATH && existsSync(process.env.CHROMIUM_PATH)) return process.env.CHROMIUM_PATH;
  return execFileSync("which", ["chromium"], { encoding: "utf8" }).trim();
}

const browser = await chromium.launch({ executablePath: chromiumPath(), headless: true, args: ["--disable-gpu"] });
let failed = false;
try {
  const page = await browser.newPage();
  await page.setContent("<!doctype html><title>import fuzz</title>");
  await page.addScriptTag({ content: readFileSync(bundlePath, "utf8") });
  await page.addScriptTag({ content: readFileSync(join(root, "bench/import-fuzz/page-fuzzer.js"), "utf8") });

  for (const [format, list] of byFormat) {
    const totals = { inputs: 0, maps: 0, own: 0, library: 0, other: 0, overLimit: 0, slowest: 0 };
    const messages = new Map();
    const samples = [];
    const started = Date.now();
    for (let done = 0, batch = 0; done < perFormat; done += BATCH, batch++) {
      const count = Math.min(BATCH, perFormat - done);
      const batchSeed = (baseSeed * 1_000_003 + batch * 7919 + format.length) >>> 0;
      let timer;
      const timeout = new Promise((_, fail) => {
        timer = setTimeout(() => fail(new Error(`batch ${batch} (seed ${batchSeed}) did not finish in ${BATCH_TIMEOUT_MS} ms`)), BATCH_TIMEOUT_MS);
      });
      const result = await Promise.race([
        page.evaluate(([seedList, s, n, limit]) => window.__fuzzBatch(seedList, s, n, limit), [list, batchSeed, count, LIMIT_MS]),
        timeout,
      ]).finally(() => clearTimeout(timer));
      totals.inputs += count;
      totals.maps += result.maps;
      totals.overLimit += result.overLimit;
      totals.slowest = Math.max(totals.slowest, result.slowest);
      for (const entry of Object.values(result.messages)) {
        const kind = classify(format, entry);
        totals[kind] += entry.count;
        // Library messages quote the damaged text; group them by their fixed part.
        const text = kind === "library" ? entry.message.replace(/(?: at position| at line|[.:]\s).*$/s, "") : entry.message;
        const key = `${kind}: ${entry.name}: ${text}`;
        messages.set(key, (messages.get(key) ?? 0) + entry.count);
      }
      for (const sample of result.samples) samples.push({ batchSeed, ...sample });
    }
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
} finally {
  await browser.close();
}
process.exit(failed ? 1 : 0);
