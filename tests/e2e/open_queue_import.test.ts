/**
 * Files named on the command line end up as maps in the library folder: the
 * host queues them, the chrome script drains the queue once the library is
 * ready, the page imports each and the library saves them as map files.
 */
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { EXECUTABLE, runOpalwright, tempHome } from "./harness";

const cleanups: Array<() => unknown> = [];
afterEach(async () => {
  for (const c of cleanups.splice(0)) await c();
});

/**
 * Starts the program with `args`, waits (up to two minutes) until the
 * queue log holds `line` and the library folder holds `files` map files,
 * then asks it to quit with SIGTERM and prints its exit status.
 */
function untilDrained(queueLog: string, library: string, line: string, files: number): string {
  return `"$APP" "$@" & pid=$!
    for i in $(seq 1 1200); do
      if grep -qxF '${line}' '${queueLog}' 2>/dev/null && [ "$(ls '${library}' 2>/dev/null | grep -c '\\.opalwright$')" -ge ${files} ]; then break; fi
      kill -0 $pid 2>/dev/null || break
      sleep 0.1
    done
    sleep 0.5
    kill -TERM $pid
    wait $pid
    echo "exit $?"`;
}

describe("files named at launch are imported into the library", () => {
  it("imports an OPML and a Markdown file, skips a missing path, and saves both maps as files", async () => {
    const home = tempHome();
    cleanups.push(home.remove);
    const inbox = join(home.home, "inbox");
    mkdirSync(inbox, { recursive: true });
    const opml = join(inbox, "Trip plan.opml");
    writeFileSync(opml, '<?xml version="1.0"?><opml version="2.0"><body><outline text="Trip plan"><outline text="Flights"/><outline text="Hotel"/></outline></body></opml>');
    const markdown = join(inbox, "Reading list.md");
    writeFileSync(markdown, "# Reading list\n\n- Novels\n  - Dune\n- Essays\n");
    const missing = join(inbox, "gone.opml");

    const queueLog = join(home.home, ".local/state/opalwright/logs/open-queue.log");
    const library = join(home.home, "Documents/Opalwright");
    const result = await runOpalwright({
      env: { ...home.env, APP: EXECUTABLE },
      command: ["bash", "-c", untilDrained(queueLog, library, "ack id=2", 2), "run", opml, missing, markdown],
    });
    expect(result.stdout, result.stderr).toContain("exit 0");

    const log = readFileSync(queueLog, "utf8").split("\n").filter(Boolean);
    // A path that does not exist at launch is never queued.
    expect(log.filter((l) => l.startsWith("enqueue "))).toEqual([`enqueue id=1 path=${opml}`, `enqueue id=2 path=${markdown}`]);
    const drained = log.filter((l) => !l.startsWith("enqueue "));
    expect(drained).toEqual([
      "drain batch=2",
      `import-start id=1 path=${opml}`,
      'import-done id=1 outcome={"jobId":1,"kind":"import"}',
      "ack id=1",
      `import-start id=2 path=${markdown}`,
      'import-done id=2 outcome={"jobId":2,"kind":"import"}',
      "ack id=2",
    ]);

    expect(existsSync(library)).toBe(true);
    const maps = readdirSync(library)
      .filter((name) => name.endsWith(".opalwright"))
      .map((name) => JSON.parse(readFileSync(join(library, name), "utf8")).map);
    const imported = maps.filter((m) => typeof m.importSource === "string");
    expect(imported.map((m) => m.importSource).sort()).toEqual(["Reading list.md", "Trip plan.opml"]);
    const texts = (m: { nodes: Record<string, { text: string }> }) => Object.values(m.nodes).map((n) => n.text).sort();
    expect(imported.map(texts).sort()).toEqual([
      ["Dune", "Essays", "Novels", "Reading list"],
      ["Flights", "Hotel", "Trip plan"],
    ]);
    for (const m of imported) expect(m.importDigest).toMatch(/^[0-9a-f]{64}$/);
  });
});
