import { afterEach, describe, expect, it } from "vitest";
import { runOpalwright, tempHome } from "./harness";

const cleanups: Array<() => unknown> = [];
afterEach(async () => {
  for (const c of cleanups.splice(0)) await c();
});

describe("the built-in self-test on the embedded page", () => {
  it(
    "passes, reports its count on standard error and exits 0",
    async () => {
      const home = tempHome();
      cleanups.push(home.remove);
      // The watchdog ends a run without a verdict after 120 s; the kill is only a last resort.
      const result = await runOpalwright({ env: { ...home.env, ORBITNOTES_SELFTEST: "1" }, timeoutMs: 170_000 });
      const lines = result.stderr.split("\n");
      const at = lines.findIndex((l) => l.startsWith("SELFTEST "));
      expect(at, result.stderr).toBeGreaterThanOrEqual(0);
      expect(lines[at], result.stderr).toMatch(/^SELFTEST PASS: \d+ checks$/);
      // The detail of a pass repeats the title.
      expect(lines[at + 1]).toBe(lines[at]);
      expect(result.code, result.stderr).toBe(0);
    },
    180_000,
  );
});
