/**
 * Runs JavaScript in WebKitGTK 4.1, the engine the program ships on, and
 * gives back what it returns. Each call starts `build/webkit-eval` (made by
 * `make build`) in its own 1920 × 1080 X server (`scripts/in-xvfb`)
 * with `WEBKIT_DISABLE_DMABUF_RENDERER=1`, loads `url` in a web view in a
 * real GTK window of `width` × `height`, waits for the load to finish and
 * runs `script` as the body of an async function in the page:
 *
 *   import { evalInWebKit } from "../webkit/driver";
 *   const width = await evalInWebKit({
 *     url: "http://127.0.0.1:8123/",
 *     script: "return getComputedStyle(document.body).width;",
 *   });
 *
 * It resolves to the JSON-parsed value the function resolves to (undefined
 * comes back as null). It rejects with a WebKitEvalError when the script
 * throws, its promise rejects or the page does not load (code 1, the
 * message in `stderr`), or when `timeoutMs` passes first (code 2).
 *
 * `initScripts` run at document start before the page's own scripts. In the
 * page, `await window.webkit.messageHandlers.webkitEval.postMessage("memory")`
 * answers `{ rssKiB, pssKiB, anonymousKiB, processes }` of the web process,
 * `postMessage("redraws")` the rectangles the window redrew the page in since
 * the page last asked (one array of `[x, y, width, height]` per draw: what
 * WebKit's updates repainted), `postMessage("screenshot /path/to.png")`
 * writes the page as the window shows it to a PNG and answers
 * `{ width, height }` (see webkit_eval.cpp), and
 * `window.__webkitEvalCollectGarbage()` runs a full garbage collection and
 * returns the JavaScript heap's statistics (`heapSize`, `extraMemorySize`,
 * `objectCount`, ...; see webkit_eval.cpp), and `window.__webkitEvalCpuTime()`
 * answers `{ thread, process }`, the CPU milliseconds the web process's main
 * thread and the whole process have used (see webkit_eval_extension.cpp). The web view
 * gets the hardware-acceleration policy the program would choose unless
 * `acceleration` names one (`WEBKIT_DISABLE_DMABUF_RENDERER` being set, the
 * program leaves WebKit's own policy in place).
 *
 * Plain-JavaScript callers (the benchmarks) bundle this file with esbuild.
 */
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

export const WEBKIT_EVAL = resolve(new URL("../../build/webkit-eval", import.meta.url).pathname);
const IN_XVFB = resolve(new URL("../../scripts/in-xvfb", import.meta.url).pathname);

export interface WebKitEvalOptions {
  url: string;
  /** The body of an async function: `return` gives the value. */
  script: string;
  initScripts?: string[];
  /** Whole run, load included (default 30 s). */
  timeoutMs?: number;
  width?: number;
  height?: number;
  /** `program` (the default) is what the program picks on this machine. */
  acceleration?: "program" | "engine-default" | "never";
  /** Extra environment for the driver, over the defaults above; undefined removes a variable. */
  env?: Record<string, string | undefined>;
}

export class WebKitEvalError extends Error {
  constructor(
    readonly code: number | null,
    readonly stderr: string,
  ) {
    super(`webkit-eval exited with ${code}: ${stderr.trim()}`);
  }
}

export function evalInWebKit(options: WebKitEvalOptions): Promise<unknown> {
  const dir = mkdtempSync(join(tmpdir(), "webkit-eval-"));
  const args = ["--url", options.url, "--script", join(dir, "script.js")];
  writeFileSync(join(dir, "script.js"), options.script);
  (options.initScripts ?? []).forEach((text, i) => {
    writeFileSync(join(dir, `init-${i}.js`), text);
    args.push("--init-script", join(dir, `init-${i}.js`));
  });
  if (options.timeoutMs !== undefined) args.push("--timeout-ms", String(options.timeoutMs));
  if (options.width !== undefined) args.push("--width", String(options.width));
  if (options.height !== undefined) args.push("--height", String(options.height));
  if (options.acceleration !== undefined) args.push("--acceleration", options.acceleration);
  const env: Record<string, string | undefined> = { ...process.env, WEBKIT_DISABLE_DMABUF_RENDERER: "1", NO_AT_BRIDGE: "1", GTK_A11Y: "none", ...options.env };
  for (const [k, v] of Object.entries(env)) if (v === undefined) delete env[k];
  return new Promise((ok, fail) => {
    const child = spawn(IN_XVFB, [WEBKIT_EVAL, ...args], {
      env,
      stdio: ["ignore", "pipe", "pipe"],
    });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (d: Buffer) => (stdout += d));
    child.stderr.on("data", (d: Buffer) => (stderr += d));
    child.on("error", (e) => {
      rmSync(dir, { recursive: true, force: true });
      fail(e);
    });
    child.on("close", (code) => {
      rmSync(dir, { recursive: true, force: true });
      // The value is the last line: GTK or the page may print before it.
      const line = stdout.trimEnd().split("\n").pop() ?? "";
      if (code !== 0) return fail(new WebKitEvalError(code, stderr));
      try {
        ok(JSON.parse(line));
      } catch {
        fail(new WebKitEvalError(code, `no JSON value in the output: ${stdout}${stderr}`));
      }
    });
  });
}
