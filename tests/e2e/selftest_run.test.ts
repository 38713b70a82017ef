import { existsSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { FEATURE_DIRS, NEEDS } from "../browser/selftest_needs";
import { runOpalwright, tempHome } from "./harness";

const cleanups: Array<() => unknown> = [];
afterEach(async () => {
  for (const c of cleanups.splice(0)) await c();
});

const ROOT = resolve(new URL("../..", import.meta.url).pathname);

/** Check names that may fail because their feature's module is not in the tree yet. */
function excused(): string[] {
  return (Object.keys(NEEDS) as Array<keyof typeof NEEDS>).filter((k) => !existsSync(resolve(ROOT, FEATURE_DIRS[k]))).flatMap((k) => NEEDS[k]);
}

describe("the built-in self-test on the embedded page", () => {
  it(
    "passes with its count on standard error and exit 0 (failing only checks of features not in the tree yet)",
    async () => {
      const home = tempHome();
      cleanups.push(home.remove);
      // The watchdog ends a run without a verdict after 120 s; the kill is only a last resort.
      const result = await runOpalwright({ env: { ...home.env, ORBITNOTES_SELFTEST: "1" }, timeoutMs: 170_000 });
      const lines = result.stderr.split("\n");
      const at = lines.findIndex((l) => l.startsWith("SELFTEST "));
      expect(at, result.stderr).toBeGreaterThanOrEqual(0);
      const title = lines[at]!;
      if (title === "SELFTEST FAIL") {
        // The detail repeats the title, then names the failed checks up to the empty last line.
        const rest = lines.slice(at + 2);
        const end = rest.indexOf("");
        const failed = end < 0 ? rest : rest.slice(0, end);
        const allowed = excused();
        expect(failed.length, result.stderr).toBeGreaterThan(0);
        expect(failed.filter((n) => !allowed.includes(n)), result.stderr).toEqual([]);
        expect(result.code).toBe(1);
        return;
      }
      expect(title, result.stderr).toMatch(/^SELFTEST PASS: \d+ checks$/);
      expect(lines[at + 1]).toBe(title);
      expect(result.code, result.stderr).toBe(0);
    },
    180_000,
  );
});
