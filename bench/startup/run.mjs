#!/usr/bin/env node
// Time from exec to the page's load event, for the editor (its real set-up
// and embedded page) and for a bare WebKitGTK window, median of 10 runs
// each, alternating, in one X server. Usage: node bench/startup/run.mjs
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { ownDisplay } from "../own-display.mjs";

const display = ownDisplay(import.meta.url);

const root = resolve(new URL("../..", import.meta.url).pathname);
const binary = join(root, "build", "bench_startup");
execFileSync("cmake", ["--build", join(root, "build"), "--target", "bench_startup", "-j"], { stdio: "inherit" });

function once(mode, display) {
  const home = mkdtempSync(join(tmpdir(), "opalwright-bench-"));
  const env = { ...process.env, HOME: home, DISPLAY: display, NO_AT_BRIDGE: "1" };
  for (const k of ["XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"]) delete env[k];
  return new Promise((ok, fail) => {
    const start = process.hrtime.bigint();
    const child = spawn(binary, [mode], { env, stdio: ["ignore", "pipe", "inherit"] });
    let out = "";
    child.stdout.on("data", (d) => (out += d));
    child.on("close", () => {
      rmSync(home, { recursive: true, force: true });
      const m = /loaded (\d+)/.exec(out);
      if (!m) return fail(new Error(`${mode}: no load time`));
      ok(Number(BigInt(m[1]) - start) / 1e6);
    });
  });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const times = { app: [], bare: [] };
await once("bare", display); // warm the file cache
await once("app", display);
for (let i = 0; i < 10; i++) {
  for (const mode of ["app", "bare"]) times[mode].push(await once(mode, display));
}
const app = median(times.app);
const bare = median(times.bare);
console.log(`editor: median ${app.toFixed(1)} ms  [${times.app.map((t) => t.toFixed(0)).join(" ")}]`);
console.log(`bare:   median ${bare.toFixed(1)} ms  [${times.bare.map((t) => t.toFixed(0)).join(" ")}]`);
console.log(`ratio:  ${(app / bare).toFixed(2)} (target 1.5 or less)`);
