#!/usr/bin/env node
// The library at scale in the real program under Xvfb (WebKitGTK): libraries
// of 10, 100 and 1,000 maps of about 85 KB each. Prints, per library size:
// start-up to the first painted map; idle CPU of the host and its web
// processes over 60 s; an edit of one map (a key press) until its file on
// disk changes; a map changed on disk by another program until the page has
// drawn it. Usage: node bench/library/app.mjs [--idle-seconds N] [--sizes 10,1000]
import { execFileSync, spawn } from "node:child_process";
import { appendFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { ownDisplay } from "../own-display.mjs";

const root = resolve(new URL("../..", import.meta.url).pathname);
const binary = join(root, "build", "opalwright");
const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i >= 0 ? process.argv[i + 1] : fallback;
};
const idleSeconds = Number(arg("--idle-seconds", "60"));
const sizes = arg("--sizes", "10,100,1000").split(",").map(Number);
const REPEATS = 5;
const NODES = 200;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const now = () => Number(process.hrtime.bigint()) / 1e6;

/** One map file's text, keys sorted as the saver writes them (about 85 KB for 200 nodes). */
function mapFile(i, extraText = "") {
  const id = "m" + String(100000 + i);
  const nodes = {};
  for (let k = 0; k < NODES; k++) {
    const nid = `${id}n${k}`;
    nodes[nid] = {
      color: "#4a90d9",
      created: 1766000000000 + k,
      folded: false,
      id: nid,
      modified: 1766000000000 + k,
      note: k % 5 === 0 ? "A short note about this topic, long enough to look like one." : "",
      order: k % 4,
      parent: k === 0 ? null : `${id}n${Math.floor((k - 1) / 4)}`,
      shape: "rounded",
      text: (k === 0 ? `Map ${i}` : `Topic ${k} of map ${i}`) + (k === 1 ? extraText : ""),
      viewHints: { classic: { dx: 12.5 * k, dy: -3.25 } },
    };
  }
  const map = { created: 1766000000000, id, modified: 1766000000000 + (extraText ? Date.now() % 1e6 : 0), name: `Map ${i}`, nodes, rootId: `${id}n0`, view: "classic" };
  return { id, name: `Map ${String(i).padStart(5, "0")}.opalwright`, text: JSON.stringify({ map, version: 1 }, null, 2) + "\n" };
}

function makeHome(count) {
  const home = mkdtempSync(join(tmpdir(), "opalwright-library-bench-"));
  const folder = join(home, "Documents", "Opalwright");
  mkdirSync(folder, { recursive: true });
  let bytes = 0;
  for (let i = 0; i < count; i++) {
    const f = mapFile(i);
    writeFileSync(join(folder, f.name), f.text);
    bytes += f.text.length;
  }
  const data = join(home, ".local", "share", "opalwright");
  mkdirSync(data, { recursive: true });
  writeFileSync(join(data, "prefs.json"), '{\n  "location": "local",\n  "migrated": true\n}');
  return { home, folder, bytes, log: join(home, ".local", "state", "opalwright", "logs", "boot.log") };
}

/** Every process below `pid` (its own included). */
function tree(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  const out = [];
  const walk = (p) => {
    out.push(p);
    for (const c of children.get(p) ?? []) walk(c);
  };
  walk(pid);
  return out;
}

/** CPU seconds used so far by the program and its web processes (dbus and the launcher left out). */
function cpuSeconds(pid) {
  let ticks = 0;
  for (const p of tree(pid)) {
    try {
      const stat = readFileSync(`/proc/${p}/stat`, "utf8");
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      if (!/opalwright|WebKit/.test(name)) continue;
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // gone meanwhile
    }
  }
  return ticks / 100;
}

const logLines = (log) => (existsSync(log) ? readFileSync(log, "utf8").split("\n") : []);

async function waitFor(test, timeoutMs, what) {
  const start = now();
  for (;;) {
    const v = test();
    if (v) return v;
    if (now() - start > timeoutMs) throw new Error("timed out waiting for " + what);
    await sleep(5);
  }
}

function xdo(display, ...args) {
  return execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: display }, encoding: "utf8" }).trim();
}

async function runLibrary(count, display) {
  const lib = makeHome(count);
  const env = { ...process.env, HOME: lib.home, DISPLAY: display, NO_AT_BRIDGE: "1", GTK_A11Y: "none", WEBKIT_DISABLE_DMABUF_RENDERER: "1" };
  for (const k of ["XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_DOCUMENTS_DIR"]) delete env[k];
  const started = now();
  const child = spawn("dbus-run-session", ["--", binary], { env, stdio: ["ignore", "ignore", "pipe"], detached: true });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const out = { count, mb: lib.bytes / 1e6 };
  try {
    await waitFor(() => logLines(lib.log).some((l) => l.startsWith("fitView") && !l.includes("error")), 120_000, "the first painted map");
    out.startupMs = now() - started;
    const win = await waitFor(() => {
      try {
        return xdo(display, "search", "--onlyvisible", "--class", "opalwright").split("\n")[0];
      } catch {
        return "";
      }
    }, 20_000, "the window");
    await sleep(6000); // the start-up scan and any first save settle
    const pid = child.pid;

    const cpu0 = cpuSeconds(pid);
    await sleep(idleSeconds * 1000);
    out.idleCpuSeconds = cpuSeconds(pid) - cpu0;

    // An edit: a new child topic on the active map (the first by id), then its name editor closed.
    const active = join(lib.folder, mapFile(0).name);
    const edits = [];
    xdo(display, "windowfocus", "--sync", win);
    for (let r = 0; r < REPEATS; r++) {
      const before = statSync(active).mtimeMs;
      const t = now();
      xdo(display, "key", "--window", win, "Tab");
      await waitFor(() => statSync(active).mtimeMs !== before, 20_000, "the edited map's file");
      edits.push(now() - t);
      xdo(display, "key", "--window", win, "Escape");
      await sleep(1500);
    }
    out.editMs = median(edits);

    // Another program changes a map that is not shown; the page has taken it in when it has drawn again.
    const changes = [];
    for (let r = 0; r < REPEATS; r++) {
      const lines = logLines(lib.log).filter((l) => l.startsWith("refreshMapView")).length;
      const f = mapFile(Math.min(count - 1, 1 + r), ` changed elsewhere ${r}`);
      const t = now();
      writeFileSync(join(lib.folder, f.name), f.text);
      await waitFor(() => logLines(lib.log).filter((l) => l.startsWith("refreshMapView")).length > lines, 30_000, "the page to draw the change");
      changes.push(now() - t);
      await sleep(1000);
    }
    out.externalMs = median(changes);
  } catch (error) {
    appendFileSync("/dev/stderr", `${count} maps: ${error.message}\n${stderr.slice(-2000)}\n`);
  } finally {
    try {
      process.kill(-child.pid, "SIGTERM");
    } catch {
      // already gone
    }
    await sleep(1500);
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch {
      // already gone
    }
    rmSync(lib.home, { recursive: true, force: true });
  }
  return out;
}

const display = ownDisplay(import.meta.url);
const results = [];
for (const count of sizes) {
  const r = await runLibrary(count, display);
  results.push(r);
  console.log(
    `${String(count).padStart(5)} maps (${r.mb.toFixed(1)} MB): start-up to first painted map ${r.startupMs?.toFixed(0)} ms; ` +
      `idle CPU ${r.idleCpuSeconds?.toFixed(2)} s over ${idleSeconds} s; edit to disk ${r.editMs?.toFixed(0)} ms; ` +
      `external change shown ${r.externalMs?.toFixed(0)} ms (medians of ${REPEATS})`,
  );
}
const small = results.find((r) => r.count === Math.min(...sizes));
const large = results.find((r) => r.count === Math.max(...sizes));
if (small && large && small !== large) {
  console.log(
    `ratios ${large.count}/${small.count} maps: idle CPU ${(large.idleCpuSeconds / small.idleCpuSeconds).toFixed(2)} (target 2 or less); ` +
      `edit ${(large.editMs / small.editMs).toFixed(2)} (target 1.5 or less); external change ${(large.externalMs / small.externalMs).toFixed(2)} (target 2 or less)`,
  );
}
