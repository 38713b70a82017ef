import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { EXECUTABLE, runOpalwright, tempHome } from "./harness";

const LAUNCHES = resolve(new URL("./launches.sh", import.meta.url).pathname);

const cleanups: Array<() => unknown> = [];
afterEach(async () => {
  for (const c of cleanups.splice(0)) await c();
});

/** A temporary home with a few map files in it, and where its queue log lands. */
function setUp() {
  const home = tempHome();
  cleanups.push(home.remove);
  const maps = join(home.home, "maps");
  mkdirSync(maps, { recursive: true });
  const file = (name: string) => {
    const path = join(maps, name);
    writeFileSync(path, "# " + name + "\n");
    return path;
  };
  const queueLog = join(home.home, ".local/state/opalwright/logs/open-queue.log");
  const enqueued = () =>
    readFileSync(queueLog, "utf8")
      .split("\n")
      .filter((l) => l.startsWith("enqueue "));
  return { home, maps, file, queueLog, enqueued };
}

/** The lines of an output that mention `name`. */
const linesNaming = (output: string, name: string) => output.split("\n").filter((line) => line.includes(name));

/** Runs tests/e2e/launches.sh in one session: a first launch, optionally a second one. */
function launches(env: Record<string, string>, queueLog: string, wantFirst: number, wantTotal: number, args: string[]) {
  return runOpalwright({
    env: { ...env, OPALWRIGHT: EXECUTABLE, QUEUE_LOG: queueLog, WANT_FIRST: String(wantFirst), WANT_TOTAL: String(wantTotal) },
    command: ["bash", LAUNCHES, ...args],
  });
}

describe("files named at launch", () => {
  it("queues the existing files of the command line in order and skips options and missing paths", async () => {
    const { home, maps, file, queueLog, enqueued } = setUp();
    const first = file("Trip plan.md");
    const second = file("Roadmap é.opml");
    const missing = join(maps, "missing.opml");
    const result = await launches(home.env, queueLog, 2, 2, ["--some-option", first, missing, second]);
    expect(result.code, result.stderr).toBe(0);
    expect(result.stdout).toContain("first-status=0");
    expect(enqueued()).toEqual([`enqueue id=1 path=${first}`, `enqueue id=2 path=${second}`]);
    expect(linesNaming(result.stderr, missing)).toEqual([`opalwright: ${missing}: No such file or directory`]);
  });

  it("a second launch hands its files to the running instance", async () => {
    const { home, maps, file, queueLog, enqueued } = setUp();
    const first = file("first.md");
    const forwarded = file("Plan B é.md");
    const result = await launches(home.env, queueLog, 1, 2, [
      first,
      "--then",
      "--an-option",
      join(maps, "missing.md"),
      forwarded,
    ]);
    // The second launch says so itself; the running instance never hears of the name.
    expect(linesNaming(result.stderr, join(maps, "missing.md"))).toEqual([`opalwright: ${join(maps, "missing.md")}: No such file or directory`]);
    expect(result.code, result.stderr).toBe(0);
    expect(result.stdout).toContain("second-status=0");
    expect(result.stdout).toContain("first-status=0");
    expect(enqueued()).toEqual([`enqueue id=1 path=${first}`, `enqueue id=2 path=${forwarded}`]);
    // The second instance leaves the session bus the way GApplication expects.
    expect(result.stderr).not.toMatch(/GLib-GIO-WARNING|did not unregister/);
  });

  it("a second launch without files asks the running instance to show itself and ends cleanly", async () => {
    const { home, file, queueLog } = setUp();
    const result = await launches(home.env, queueLog, 1, 1, [file("first.md"), "--then"]);
    expect(result.code, result.stderr).toBe(0);
    expect(result.stdout).toContain("second-status=0");
    expect(result.stderr).not.toMatch(/GLib-GIO-WARNING|did not unregister/);
  });
});
