import { execFile } from "node:child_process";
import { describe, expect, it } from "vitest";
import { IN_XVFB } from "./harness";

function run(args: string[], input?: string): Promise<{ code: number; out: string }> {
  return new Promise((ok) => {
    const child = execFile(IN_XVFB, args, (error, stdout, stderr) =>
      ok({ code: error ? Number(error.code ?? 1) : 0, out: stdout + stderr }),
    );
    if (input !== undefined) child.stdin!.end(input);
  });
}

describe("scripts/in-xvfb", () => {
  it("gives runs started at the same moment displays of their own", async () => {
    // Each run holds its display until all have printed theirs.
    const runs = await Promise.all(
      Array.from({ length: 8 }, () => run(["sh", "-c", 'xwininfo -root > /dev/null && echo "$DISPLAY" && sleep 1'])),
    );
    for (const r of runs) expect(r.code, r.out).toBe(0);
    const displays = runs.map((r) => r.out.trim());
    expect(new Set(displays).size).toBe(displays.length);
  });

  it("passes on the command's exit status and standard input", async () => {
    expect((await run(["sh", "-c", "exit 7"])).code).toBe(7);
    expect(await run(["cat"], "through\n")).toEqual({ code: 0, out: "through\n" });
  });
});
