/**
 * The page's import jobs: one file's bytes in, a new map in the store out,
 * one import at a time, with a first-in first-out queue for files the host
 * hands over and an abort for a job that stalls.
 */
import type { MapRecord, StoreRecord } from "../model/types";
import { adoptImportedMap } from "./adopt";
import { errorMessage, type ImportEnvironment } from "./environment";
import { hasOwn } from "../model/basics";

/** What a job's waiter receives. */
export type ImportJobOutcome =
  | { jobId: number; kind: "import" }
  | { jobId: number; kind: "duplicate"; mapId: string }
  | { jobId: number; kind: "aborted" }
  | { kind: "timeout"; jobId: number }
  | { kind: "legacy" };

/** A queued import. */
export interface ImportJob {
  jobId: number;
  name: string;
  bytes: Uint8Array | ArrayLike<number>;
}

/** The running import: its job id (null for a picker or drop import) and a token that tells it apart from later runs. */
interface Running {
  jobId: number | null;
}

type Result = { kind: "import" } | { kind: "duplicate"; mapId: string };


/** The file name with its last extension removed (a final "." and characters other than ".", "/", "\"). */
export function sourceNameOf(name: string): string {
  return name.replace(/\.[^./\\]*$/, "");
}

/** What a failed import of the file `name` shows: the file's name, then the reason when there is one. */
export function importFailureText(name: string, reason: string): string {
  const file = lastSegment(name) || "file";
  return reason ? `Could not import ${file}: ${reason}` : `Could not import ${file}`;
}

/** The name's last path segment (after the last "/" or "\"). */
export function lastSegment(name: string): string {
  return name.slice(Math.max(name.lastIndexOf("/"), name.lastIndexOf("\\")) + 1);
}

/** UTF-16 after a byte-order mark, else UTF-8: the decoding of own-format files without the bundle. */
function fallbackDecode(bytes: Uint8Array): string {
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return new TextDecoder("utf-16le").decode(bytes);
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return new TextDecoder("utf-16be").decode(bytes);
  return new TextDecoder("utf-8").decode(bytes);
}

/** The first map of the store carrying `digest` that is not in Trash. */
function findImported(store: StoreRecord, digest: string): MapRecord | undefined {
  const trash = new Set(store.trash);
  return Object.values(store.maps).find((m) => m && m.importDigest === digest && !trash.has(m.id) && !m.trashedAt);
}

/** The own-format map in a parsed file: its `map` member, else the value; must have a root among its nodes. */
function ownFormatMap(value: unknown): MapRecord {
  const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
  const map = isObject(value) && hasOwn(value, "map") ? value.map : value;
  if (!isObject(map) || typeof map.rootId !== "string" || !isObject(map.nodes) || !hasOwn(map.nodes, map.rootId) || !isObject(map.nodes[map.rootId])) {
    throw new Error("Invalid Opalwright map file");
  }
  return map as unknown as MapRecord;
}

/**
 * The import job state of one page load. Job ids count from 1. At most one
 * import runs; queued jobs start in order when nothing runs; picker and drop
 * imports bypass the queue and are dropped while any import runs.
 */
export class ImportJobs {
  private running: Running | null = null;
  private readonly queue: ImportJob[] = [];
  private readonly waiters = new Map<number, (outcome: ImportJobOutcome) => void>();
  private idleWaiters: Array<() => void> = [];
  private serial = 0;

  constructor(private readonly env: ImportEnvironment) {}

  /** True while one import runs. */
  get importBusy(): boolean {
    return this.running !== null;
  }

  /** The job id of the running import; undefined for a picker or drop import, or when none runs. */
  get activeImportJobId(): number | undefined {
    return this.running?.jobId ?? undefined;
  }

  /** The number of jobs waiting to start. */
  get queuedCount(): number {
    return this.queue.length;
  }

  /**
   * Runs one import; does nothing at all when another import is running.
   * The returned promise settles when this run has finished (it never
   * rejects: failures are shown in a toast). Completion always happens after
   * the caller has returned.
   */
  importBytes(name: string, bytes: Uint8Array | ArrayLike<number>, jobId?: number): Promise<void> {
    if (this.running) return Promise.resolve();
    const run: Running = { jobId: jobId ?? null };
    this.running = run;
    this.callLibrary("holdLibraryScan");
    return this.runImport(run, String(name ?? ""), bytes);
  }

  /** Queues a job, starts the next job when none runs, and returns the job id. */
  enqueue(name: string, bytes: Uint8Array | ArrayLike<number>): number {
    const jobId = ++this.serial;
    this.queue.push({ jobId, name, bytes });
    this.pump();
    return jobId;
  }

  /** A promise of the job's outcome. A later wait on the same id replaces the earlier waiter. */
  wait(jobId: number): Promise<ImportJobOutcome> {
    return new Promise((resolve) => this.waiters.set(jobId, resolve));
  }

  /** Resolves when no job runs or waits (at once if so already). */
  whenIdle(): Promise<void> {
    if (this.isIdle()) return Promise.resolve();
    return new Promise((resolve) => this.idleWaiters.push(resolve));
  }

  /**
   * Aborts the running job when it has this id: the scan hold is released,
   * the job's waiter gets "aborted", and the next job starts. The aborted
   * run's own end later changes nothing here.
   */
  abort(jobId: number): void {
    const run = this.running;
    if (!run || run.jobId === null || run.jobId !== jobId) return;
    this.callLibrary("releaseLibraryScan");
    this.running = null;
    this.deliver(jobId, { jobId, kind: "aborted" });
    this.pump();
    this.signalIdle();
  }

  /** Aborts the running queued job, if any. */
  abortRunning(): void {
    const id = this.running?.jobId;
    if (typeof id === "number") this.abort(id);
  }

  private async runImport(run: Running, name: string, input: Uint8Array | ArrayLike<number>): Promise<void> {
    let result: Result = { kind: "import" };
    try {
      // Nothing below may finish the run before the caller has returned.
      await Promise.resolve();
      result = await this.importOne(name, input);
    } catch (error) {
      this.env.showFailure(importFailureText(name, errorMessage(error)));
    }
    this.finish(run, result);
  }

  /** Steps 3 to 8 of an import; throws what the user is shown. */
  private async importOne(name: string, input: Uint8Array | ArrayLike<number>): Promise<Result> {
    const env = this.env;
    const bytes = input instanceof Uint8Array ? input : Uint8Array.from(input ?? []);
    // The page loads the bundle after its first frames: an import that comes earlier waits for it.
    await env.bundleLoaded();
    const bundle = env.bundle();
    let digest: string | null = null;
    if (typeof bundle?.importFileDigest === "function") {
      digest = await bundle.importFileDigest(bytes);
      const earlier = findImported(env.store(), digest);
      if (earlier) {
        env.openMap(earlier.id, { persist: false });
        env.focusLibraryMap(earlier.id);
        env.refreshMapView();
        env.showToast("Already in library");
        return { kind: "duplicate", mapId: earlier.id };
      }
    }

    let map: MapRecord;
    const lower = name.toLowerCase();
    if (lower.endsWith(".json") || lower.endsWith(".opalwright")) {
      const text = typeof bundle?.decodeBytes === "function" ? bundle.decodeBytes(bytes) : fallbackDecode(bytes);
      map = ownFormatMap(JSON.parse(text));
    } else if (!bundle || typeof bundle.parseImportToMap !== "function") {
      env.showToast("Import is not available");
      return { kind: "import" };
    } else {
      map = bundle.parseImportToMap({ name, bytes }, { uid: env.uid, now: env.now, colors: env.colors() });
    }

    if (digest !== null) {
      map.importDigest = digest;
      map.importSource = lastSegment(name);
    }
    adoptImportedMap(env, map, sourceNameOf(name));

    const flush = env.library().flushLibrary;
    if (typeof flush === "function") {
      try {
        await flush();
      } catch (error) {
        // The map is in the store and saved to page storage; the library
        // writes it with its next save, so the user is not alarmed here.
        env.logError("Could not flush library after import", error);
      }
    }
    return { kind: "import" };
  }

  /** The completion steps, only while `run` is still the running import. */
  private finish(run: Running, result: Result): void {
    if (this.running !== run) return;
    this.callLibrary("releaseLibraryScan");
    this.running = null;
    if (run.jobId !== null) {
      const jobId = run.jobId;
      this.deliver(jobId, result.kind === "duplicate" ? { jobId, kind: "duplicate", mapId: result.mapId } : { jobId, kind: "import" });
    }
    this.signalIdle();
    this.pump();
  }

  private pump(): void {
    if (this.running || this.queue.length === 0) return;
    const job = this.queue.shift()!;
    void this.importBytes(job.name, job.bytes, job.jobId);
  }

  private deliver(jobId: number, outcome: ImportJobOutcome): void {
    const waiter = this.waiters.get(jobId);
    if (!waiter) return;
    this.waiters.delete(jobId);
    waiter(outcome);
  }

  private isIdle(): boolean {
    return this.running === null && this.queue.length === 0;
  }

  private signalIdle(): void {
    if (!this.isIdle()) return;
    const waiters = this.idleWaiters;
    this.idleWaiters = [];
    for (const w of waiters) w();
  }

  /** Calls a scan-hold hook when defined; a failing hook is logged so the queue never jams on it. */
  private callLibrary(hook: "holdLibraryScan" | "releaseLibraryScan"): void {
    try {
      const fn = this.env.library()[hook];
      if (typeof fn === "function") fn();
    } catch (error) {
      this.env.logError(`Could not ${hook === "holdLibraryScan" ? "hold" : "release"} library scans`, error);
    }
  }
}
