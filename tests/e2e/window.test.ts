import { spawn } from "node:child_process";
import { afterEach, describe, expect, it } from "vitest";
import { EXECUTABLE, IN_XVFB, tempHome } from "./harness";

const cleanups: Array<() => void> = [];
afterEach(() => {
  for (const c of cleanups.splice(0)) c();
});

/** Runs a shell script inside one X server and session bus; $APP is the executable. */
function inSession(script: string, env: Record<string, string>): Promise<{ code: number | null; out: string }> {
  const child = spawn(
    IN_XVFB,
    ["dbus-run-session", "--", "sh", "-c", script],
    { env: { ...process.env, ...env, APP: EXECUTABLE, NO_AT_BRIDGE: "1" }, stdio: ["ignore", "pipe", "pipe"] },
  );
  let out = "";
  child.stdout.on("data", (d) => (out += d));
  child.stderr.on("data", (d) => (out += d));
  return new Promise((ok) => child.on("close", (code) => ok({ code, out })));
}

describe("the main window", () => {
  it("opens with the embedded page and quits on SIGTERM", async () => {
    const home = tempHome();
    cleanups.push(home.remove);
    const { code, out } = await inSession(
      `"$APP" & pid=$!
       for i in $(seq 1 50); do
         if xwininfo -root -tree | grep -q '"Opalwright"'; then break; fi
         sleep 0.2
       done
       sleep 2
       xwininfo -root -tree | grep '"Opalwright"' | grep -o '[0-9]*x[0-9]*+' | head -1 | sed 's/^/size /'
       kill -TERM $pid
       wait $pid
       echo "exit $?"`,
      home.env,
    );
    expect(out).toMatch(/size 1440x900\+/);
    expect(out).toContain("exit 0");
    // Uncaught page errors and refused loads would show on standard output.
    expect(out).not.toMatch(/CONSOLE (JS )?ERROR|No asset at/);
    expect(code).toBe(0);
  });
});
