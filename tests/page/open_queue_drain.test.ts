import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  createOpenQueueDrain,
  IMPORT_TIMEOUT_MS,
  installOpenQueueDrain,
  outcomeJson,
  type DrainEnvironment,
  type DrainOutcome,
  type ImportQueueWindow,
} from "../../app-chrome/src/open-queue-drain";
import { ImportJobs } from "../../page/src/import-jobs/jobs";
import { installImportQueueGlobals, type ImportQueueGlobals } from "../../page/src/import-jobs/window-api";
import { enc, fakeEditor, settle } from "./import_jobs_fakes";

/** A fake host: a queue of entries, files by path, and every log line. */
function fakeHost(entries: Array<{ id: number; path: string }>, files: Record<string, { name?: string; bytes?: number[] | null }>) {
  const queue = [...entries];
  const log: string[] = [];
  const commands: string[] = [];
  const fail: Partial<Record<string, string>> = {};
  const invoke = async <T,>(command: string, args: Record<string, unknown> = {}): Promise<T> => {
    commands.push(command);
    if (fail[command]) throw fail[command];
    switch (command) {
      case "open_files_queue_list":
        return queue.slice() as T;
      case "read_open_file": {
        const path = String(args.path);
        if (!(path in files)) throw `Could not read ${path}`;
        return files[path] as T;
      }
      case "open_files_queue_ack": {
        const ids = args.ids as number[];
        for (const id of ids) queue.splice(queue.findIndex((e) => e.id === id), 1);
        return null as T;
      }
      case "opalwright_append_log":
        expect(args.kind).toBe("open-queue");
        log.push(String(args.line));
        return null as T;
    }
    throw `Command ${command} not allowed by ACL`;
  };
  return { invoke, log, queue, commands, fail };
}

function environment(host: ReturnType<typeof fakeHost>, page: ImportQueueWindow, extra: Partial<DrainEnvironment> = {}) {
  const toasts: string[] = [];
  const errors: string[] = [];
  const env: DrainEnvironment = {
    invoke: host.invoke as DrainEnvironment["invoke"],
    page,
    libraryInUse: () => true,
    libraryReady: () => true,
    libraryToast: (m) => toasts.push(m),
    console: { error: (m: string) => errors.push(m) },
    ...extra,
  };
  return { env, toasts, errors };
}

/** The page with its real import queue over a fake editor. */
function pageWithQueue() {
  const ed = fakeEditor();
  const jobs = new ImportJobs(ed.env);
  const globals: ImportQueueGlobals = {};
  installImportQueueGlobals(globals, jobs);
  // The drain's view of the same globals: it hands over byte lists from the host.
  const win = globals as ImportQueueWindow;
  return { ed, jobs, win };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("outcome log text", () => {
  it.each([
    [{ kind: "import", jobId: 3 }, '{"jobId":3,"kind":"import"}'],
    [{ mapId: "m1", kind: "duplicate", jobId: 4 }, '{"jobId":4,"kind":"duplicate","mapId":"m1"}'],
    [{ jobId: 5, kind: "timeout" }, '{"kind":"timeout","jobId":5}'],
    [{ kind: "legacy" }, '{"kind":"legacy"}'],
  ] as Array<[DrainOutcome, string]>)("%j", (outcome, want) => {
    expect(outcomeJson(outcome)).toBe(want);
  });
});

describe("draining the open-file queue", () => {
  it("imports every entry in order, acknowledges each alone and logs each step", async () => {
    const host = fakeHost(
      [{ id: 7, path: "/home/u/Trip.md" }, { id: 8, path: "/home/u/again.md" }, { id: 9, path: "/home/u/empty.md" }],
      {
        "/home/u/Trip.md": { name: "Trip.md", bytes: Array.from(enc("- a")) },
        "/home/u/again.md": { bytes: Array.from(enc("- a")) },
        "/home/u/empty.md": { name: "empty.md" },
      },
    );
    const { ed, win } = pageWithQueue();
    const { env } = environment(host, win);
    await createOpenQueueDrain(env).schedule();
    const mapId = ed.store.activeMapId;
    expect(host.log).toEqual([
      "drain batch=3",
      "import-start id=7 path=/home/u/Trip.md",
      'import-done id=7 outcome={"jobId":1,"kind":"import"}',
      "ack id=7",
      "import-start id=8 path=/home/u/again.md",
      `import-done id=8 outcome={"jobId":2,"kind":"duplicate","mapId":"${mapId}"}`,
      "ack id=8",
      "import-start id=9 path=/home/u/empty.md",
      "skip-empty id=9",
      "ack id=9",
    ]);
    expect(host.queue).toEqual([]);
    expect(ed.toasts).toEqual(["Imported Trip", "Already in library"]);
  });

  it("shows and logs a read failure in the library toast and acknowledges the entry", async () => {
    const host = fakeHost([{ id: 1, path: "/gone.opml" }], {});
    const { win } = pageWithQueue();
    const { env, toasts, errors } = environment(host, win);
    await createOpenQueueDrain(env).schedule();
    expect(toasts).toEqual(["Could not read /gone.opml"]);
    expect(errors).toEqual(["Could not open file"]);
    expect(host.log).toEqual(["drain batch=1", "import-start id=1 path=/gone.opml", "import-error id=1 err=Could not read /gone.opml", "ack id=1"]);
    expect(host.queue).toEqual([]);
  });

  it("times out a stalled import after 120 s, acknowledges it and starts the next file at once", async () => {
    const host = fakeHost(
      [{ id: 1, path: "/slow.md" }, { id: 2, path: "/fast.md" }],
      { "/slow.md": { bytes: Array.from(enc("- slow")) }, "/fast.md": { bytes: Array.from(enc("- fast")) } },
    );
    const { ed, win } = pageWithQueue();
    let release!: () => void;
    ed.digestGate = new Promise<void>((r) => (release = r));
    const { env } = environment(host, win);
    const done = createOpenQueueDrain(env).schedule();
    await settle();
    expect(host.log.at(-1)).toBe("import-start id=1 path=/slow.md");
    await vi.advanceTimersByTimeAsync(IMPORT_TIMEOUT_MS - 1);
    expect(host.log.at(-1)).toBe("import-start id=1 path=/slow.md");
    // The next file must not wait for the stalled one: free the digest for it only.
    ed.digestGate = null;
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(host.log).toEqual([
      "drain batch=2",
      "import-start id=1 path=/slow.md",
      'import-done id=1 outcome={"kind":"timeout","jobId":1}',
      "ack id=1",
      "import-start id=2 path=/fast.md",
      'import-done id=2 outcome={"jobId":2,"kind":"import"}',
      "ack id=2",
    ]);
    release();
    await settle();
    // The aborted job may still adopt its map later; it disturbs nothing else.
    expect(Object.values(ed.store.maps).map((m) => m.name).sort()).toEqual(["fast", "slow"]);
    expect(ed.library.holds).toBe(0);
  });

  it("uses the legacy import path when the page has no queue functions", async () => {
    const host = fakeHost([{ id: 1, path: "/a.md" }], { "/a.md": { bytes: [1] } });
    const handed: string[] = [];
    const { env } = environment(host, { __opalWrightImportPath: (name) => handed.push(name) });
    await createOpenQueueDrain(env).schedule();
    expect(handed).toEqual(["a.md"]);
    expect(host.log).toContain('import-done id=1 outcome={"kind":"legacy"}');
  });

  it("stops at a failed acknowledgement, logging drain-fatal, and the next drain imports the entry again", async () => {
    const host = fakeHost([{ id: 1, path: "/a.md" }], { "/a.md": { bytes: Array.from(enc("- a")) } });
    host.fail.open_files_queue_ack = "queue locked";
    const { ed, win } = pageWithQueue();
    const { env, errors } = environment(host, win);
    const drain = createOpenQueueDrain(env);
    await drain.schedule();
    expect(host.log.slice(-1)).toEqual(["drain-fatal queue locked"]);
    expect(errors).toEqual(["Could not drain open file queue"]);
    delete host.fail.open_files_queue_ack;
    await drain.schedule();
    expect(host.log.slice(-2)).toEqual([`import-done id=1 outcome={"jobId":2,"kind":"duplicate","mapId":"${ed.store.activeMapId}"}`, "ack id=1"]);
    expect(Object.keys(ed.store.maps)).toHaveLength(1);
  });

  it("keeps draining when logging fails", async () => {
    const host = fakeHost([{ id: 1, path: "/a.md" }], { "/a.md": { bytes: Array.from(enc("- a")) } });
    host.fail.opalwright_append_log = "log folder missing";
    const { win } = pageWithQueue();
    const { env } = environment(host, win);
    await createOpenQueueDrain(env).schedule();
    expect(host.queue).toEqual([]);
  });

  it.each([
    ["the library is not in use", { libraryInUse: () => false }],
    ["the library is not ready", { libraryReady: () => false }],
  ])("does nothing when %s", async (_name, extra) => {
    const host = fakeHost([{ id: 1, path: "/a.md" }], {});
    const { env } = environment(host, {}, extra);
    await createOpenQueueDrain(env).schedule();
    expect(host.commands).toEqual([]);
  });

  it("runs scheduled drains one after another, and wake-ups from both events schedule one", async () => {
    const host = fakeHost([], {});
    const { env } = environment(host, {});
    const drain = createOpenQueueDrain(env);
    const target = new EventTarget();
    let hostWake!: () => void;
    installOpenQueueDrain(drain, { target, listen: async (_e, h) => (hostWake = h) }, console);
    await settle();
    target.dispatchEvent(new Event("opalwright:library-ready"));
    hostWake();
    await settle();
    expect(host.commands).toEqual(["open_files_queue_list", "open_files_queue_list"]);
  });
});
