import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { EXECUTABLE, runOpalwright, tempHome } from "./harness";

const cleanups: Array<() => void> = [];
afterEach(() => {
  for (const c of cleanups.splice(0)) c();
});

// Once the editor runs, its menu state has reached the host and a quit is
// handed to the page, which saves and answers; a page that answered wrongly
// or not at all would keep the program running until the time-out. A fresh
// library holds no map, so the save is refused without anything failing:
// the page still answers "quit".
describe("quitting a running editor", () => {
  it("SIGTERM after the empty library is ready goes through the page and ends with 0", async () => {
    const home = tempHome();
    cleanups.push(home.remove);
    const log = join(home.env.XDG_STATE_HOME, "opalwright", "logs", "boot.log");
    const result = await runOpalwright({
      env: { ...home.env, BOOT_LOG: log },
      timeoutMs: 60_000,
      command: [
        "sh",
        "-c",
        `"${EXECUTABLE}" & pid=$!
         for i in $(seq 1 300); do
           if grep -q 'library-ready' "$BOOT_LOG" 2>/dev/null; then break; fi
           sleep 0.1
         done
         grep -c 'library-ready' "$BOOT_LOG" | sed 's/^/ready /'
         kill -TERM $pid
         wait $pid
         echo "exit $?"`,
      ],
    });
    expect(result.stdout).toContain("ready 1");
    expect(result.stdout).toContain("exit 0");
    expect(result.stderr).not.toContain("Could not save before quitting");
    expect(result.stdout).not.toMatch(/CONSOLE (JS )?ERROR/);
  });
});
