/**
 * End-to-end harness: runs the real executable in its own X server
 * (scripts/in-xvfb) and
 * dbus-run-session with a temporary HOME and XDG folders, and serves
 * development pages for the self-test address on 127.0.0.1.
 */
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

export const EXECUTABLE = resolve(new URL("../../build/opalwright", import.meta.url).pathname);
/** Runs a command in its own virtual X server, on a display no other run shares. */
export const IN_XVFB = resolve(new URL("../../scripts/in-xvfb", import.meta.url).pathname);

export interface RunResult {
  code: number | null;
  stdout: string;
  stderr: string;
}

/** A temporary home with its XDG folders beneath it. */
export function tempHome(): { home: string; env: Record<string, string>; remove: () => void } {
  const home = mkdtempSync(join(tmpdir(), "opalwright-e2e-"));
  return {
    home,
    env: {
      HOME: home,
      XDG_CONFIG_HOME: join(home, ".config"),
      XDG_DATA_HOME: join(home, ".local/share"),
      XDG_CACHE_HOME: join(home, ".cache"),
      XDG_STATE_HOME: join(home, ".local/state"),
    },
    remove: () => rmSync(home, { recursive: true, force: true }),
  };
}

export interface RunOptions {
  env?: Record<string, string>;
  args?: string[];
  /** Kill the program after this many ms (it then reports code null). */
  timeoutMs?: number;
  /** Called with the child once it runs, for tests that signal it. */
  onStart?: (pid: number) => void;
  /** What runs inside the X server and session bus instead of the executable (then `args` is ignored). */
  command?: string[];
}

/** Runs the executable in its own X server and session bus until it exits. */
export function runOpalwright(options: RunOptions = {}): Promise<RunResult> {
  const env: Record<string, string> = {};
  for (const [k, v] of Object.entries(process.env)) {
    if (v !== undefined && !k.startsWith("ORBITNOTES_") && !k.startsWith("XDG_")) env[k] = v;
  }
  Object.assign(env, { NO_AT_BRIDGE: "1", GTK_A11Y: "none" }, options.env ?? {});
  const child = spawn(
    IN_XVFB,
    ["dbus-run-session", "--", ...(options.command ?? [EXECUTABLE, ...(options.args ?? [])])],
    { env, stdio: ["ignore", "pipe", "pipe"], detached: true },
  );
  let stdout = "";
  let stderr = "";
  child.stdout.on("data", (d) => (stdout += d));
  child.stderr.on("data", (d) => (stderr += d));
  if (child.pid !== undefined) options.onStart?.(child.pid);
  const timer = setTimeout(() => {
    try {
      process.kill(-child.pid!, "SIGKILL");
    } catch {
      // already gone
    }
  }, options.timeoutMs ?? 150_000);
  return new Promise((ok) => {
    child.on("close", (code) => {
      clearTimeout(timer);
      ok({ code, stdout, stderr });
    });
  });
}

/** Serves one HTML page at "/" (any query) until closed. */
export async function serveDevPage(html: string, port = 0): Promise<{ port: number; close: () => Promise<void> }> {
  const server = createServer((req, res) => {
    const path = new URL(req.url ?? "/", "http://x").pathname;
    if (path !== "/") {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": "text/html; charset=utf-8" }).end(html);
  });
  await new Promise<void>((ok) => server.listen(port, "127.0.0.1", ok));
  const bound = (server.address() as AddressInfo).port;
  return { port: bound, close: () => new Promise<void>((ok) => server.close(() => ok())) };
}

/** The environment of a self-test run against a development page. */
export function devSelftestEnv(port: number | string): Record<string, string> {
  return { ORBITNOTES_SELFTEST: "1", ORBITNOTES_SELFTEST_DEV: "1", ORBITNOTES_DEV_PORT: String(port) };
}

/** A development page that runs `body` (an async function body) and sets the verdict it returns. */
export function verdictPage(body: string): string {
  return `<!doctype html><html><head><title>starting</title></head><body><pre id="selftest"></pre><script>
(async () => {
  let verdict;
  try { verdict = await (async () => { ${body} })(); }
  catch (e) { verdict = { pass: false, lines: ["threw: " + e] }; }
  const title = verdict.pass ? "SELFTEST PASS: " + verdict.lines.length + " checks" : "SELFTEST FAIL";
  document.getElementById("selftest").textContent = [title].concat(verdict.lines).join("\\n");
  document.title = title;
})();
</script></body></html>`;
}
