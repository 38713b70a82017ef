import { afterEach, describe, expect, it } from "vitest";
import { EXECUTABLE, runOpalwright, tempHome } from "./harness";

const cleanups: Array<() => void> = [];
afterEach(() => {
  for (const c of cleanups.splice(0)) c();
});

// Before the page has synchronised the native menu there is nothing to save
// through it: each quit signal ends the program at once with status 0.
describe("quit signals before the page is ready", () => {
  for (const signal of ["TERM", "INT", "HUP"]) {
    it(`SIG${signal} ends the program with 0`, async () => {
      const home = tempHome();
      cleanups.push(home.remove);
      const result = await runOpalwright({
        env: { ...home.env, SIGNAL: signal },
        // A signal that is lost leaves the program running: fail soon. The
        // window may take long to appear on a loaded machine; the signal is
        // sent only once it has, when the handlers are surely installed.
        timeoutMs: 60_000,
        command: [
          "sh",
          "-c",
          `"${EXECUTABLE}" & pid=$!
           for i in $(seq 1 400); do
             if xwininfo -root -tree | grep -q '"Opalwright"'; then break; fi
             sleep 0.1
           done
           kill -$SIGNAL $pid
           wait $pid
           echo "exit $?"`,
        ],
      });
      // The program's own output tells why it did not end with 0 (a window that never came, say).
      expect(result.stdout, result.stderr).toContain("exit 0");
      expect(result.stderr).not.toContain("Could not save before quitting");
    });
  }
});
