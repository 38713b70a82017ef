#!/usr/bin/env node
// Layout benchmark: bundles entry.ts with esbuild and runs it in Debian's Chromium through
// playwright-core. Usage: node bench/layout/run.mjs [sizes, default 1000,5000,20000] [reps, default 3]
import { execFileSync } from "node:child_process";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const sizes = (process.argv[2] ?? "1000,5000,20000").split(",").map(Number);
const reps = Number(process.argv[3] ?? 3);

const bundle = await build({ entryPoints: [join(here, "entry.ts")], bundle: true, format: "iife", write: false, logLevel: "warning" });
const executablePath = process.env.CHROMIUM_PATH ?? execFileSync("which", ["chromium"], { encoding: "utf8" }).trim();
const browser = await chromium.launch({ executablePath, headless: true, args: ["--disable-gpu", "--font-render-hinting=none"] });
try {
  const page = await browser.newPage();
  await page.setContent("<!doctype html><html><body></body></html>");
  await page.addScriptTag({ content: bundle.outputFiles[0].text });
  const rows = await page.evaluate(([s, r]) => window.__runBench(s, r), [sizes, reps]);
  const f = (v) => (Number.isFinite(v) ? v.toFixed(1).padStart(9) : "        -");
  console.log(`layout benchmark (median of ${reps}, ms)`);
  console.log("   nodes  drawing    hint-less   second   all hints");
  for (const r of rows) console.log(`${String(r.nodes).padStart(8)}  ${r.view.padEnd(9)}${f(r.hintless)}${f(r.second)}${f(r.hinted)}`);
  const get = (n, v) => rows.find((r) => r.nodes === n && r.view === v);
  const ratio = (a, b) => (a && b ? (a / b).toFixed(2) : "-");
  for (const n of sizes) {
    const fx = get(n, "flextree")?.hintless;
    for (const v of ["classic", "organic"]) {
      const r = get(n, v);
      console.log(`${n} ${v}: hint-less / flextree ${ratio(r.hintless, fx)}; second / first ${ratio(r.second, r.hintless)}; all hints / hint-less ${ratio(r.hinted, r.hintless)}`);
    }
  }
  // Where the time of a first layout goes: measuring labels on the canvas dominates.
  for (const n of sizes) {
    for (const v of ["classic", "organic"]) {
      const p = await page.evaluate(([s, view]) => window.__phases(s, view), [n, v]);
      console.log(`phases ${n} ${v}: ` + Object.entries(p).map(([k, x]) => `${k} ${Math.round(x)}`).join(", "));
    }
  }
  if (sizes.includes(5000) && sizes.includes(20000)) {
    for (const v of ["classic", "organic", "flextree"]) {
      console.log(`growth ${v} 20000 / 5000: ${ratio(get(20000, v).hintless, get(5000, v).hintless)}`);
    }
  }
} finally {
  await browser.close();
}
