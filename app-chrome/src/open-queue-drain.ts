/**
 * The chrome script's drain of the host's open-file queue: list the queued
 * files, read each through the host, import it as a queued page job with a
 * time-out, acknowledge it, and log every step to the "open-queue" log.
 */

/** A file waiting in the host's queue. */
export interface QueuedOpenFile {
  id: number;
  path: string;
}

/** A file's contents as the host reads it for import. */
export interface OpenImportPayload {
  name?: string;
  bytes?: number[] | Uint8Array | null;
}

/** An import job's outcome as the page gives it, or as the drain makes it. */
export type DrainOutcome = { jobId?: number; kind: string; mapId?: string };

/** The page's import queue globals the drain uses; each may be missing. */
export interface ImportQueueWindow {
  __opalWrightEnqueueImportJob?: (name: string, bytes: number[] | Uint8Array) => number;
  __opalWrightWaitImportJob?: (jobId: number) => Promise<DrainOutcome>;
  __opalWrightImportPath?: (name: string, bytes: number[] | Uint8Array) => void;
  __opalWrightForceImportStallForJob?: (jobId: number) => void;
}

/** How long the drain waits for one import before giving up on it. */
export const IMPORT_TIMEOUT_MS = 120_000;

/** What the drain needs from the chrome script. */
export interface DrainEnvironment {
  invoke: <T = unknown>(command: string, args?: Record<string, unknown>) => Promise<T>;
  /** The page window with its import queue globals. */
  page: ImportQueueWindow;
  /** Whether the library folder is in use. */
  libraryInUse: () => boolean;
  /** Whether the library has finished starting. */
  libraryReady: () => boolean;
  /** Shows a failure in the library toast, long enough to read. */
  libraryToast: (message: string) => void;
  /** The page console. */
  console: Pick<Console, "error">;
  /** The time-out of one import (120 s unless a test says otherwise). */
  timeoutMs?: number;
}

/** The message of a thrown value: a plain string as is (host errors), an Error's message, else "". */
function messageOf(error: unknown): string {
  if (typeof error === "string") return error;
  if (error && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return "";
}

/** The outcome as the log writes it: keys in the order jobId, kind, mapId (time-out: kind, jobId; legacy: kind). */
export function outcomeJson(outcome: DrainOutcome): string {
  if (outcome.kind === "timeout") return JSON.stringify({ kind: outcome.kind, jobId: outcome.jobId });
  if (outcome.kind === "legacy") return JSON.stringify({ kind: outcome.kind });
  const ordered: DrainOutcome = { jobId: outcome.jobId, kind: outcome.kind };
  if (outcome.mapId !== undefined) ordered.mapId = outcome.mapId;
  return JSON.stringify(ordered);
}

/**
 * Imports one file as a queued page job and waits at most `timeoutMs`: the
 * job's outcome, or on time-out the job is aborted and the outcome is
 * {kind "timeout", jobId}. Without the page's queue functions the file is
 * handed to `__opalWrightImportPath` (when present) and the outcome is
 * {kind "legacy"} at once.
 */
export function importWithTimeout(
  page: ImportQueueWindow,
  name: string,
  bytes: number[] | Uint8Array,
  timeoutMs: number,
): Promise<DrainOutcome> {
  const enqueue = page.__opalWrightEnqueueImportJob;
  const wait = page.__opalWrightWaitImportJob;
  if (typeof enqueue !== "function" || typeof wait !== "function") {
    if (typeof page.__opalWrightImportPath === "function") page.__opalWrightImportPath(name, bytes);
    return Promise.resolve({ kind: "legacy" });
  }
  const jobId = enqueue(name, bytes);
  return new Promise<DrainOutcome>((resolve, reject) => {
    const timer = setTimeout(() => {
      // The page forgets the job; a late end of it changes nothing there.
      page.__opalWrightForceImportStallForJob?.(jobId);
      resolve({ kind: "timeout", jobId });
    }, timeoutMs);
    wait(jobId).then(
      (outcome) => {
        clearTimeout(timer);
        resolve(outcome);
      },
      (error) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

/** The file name for a queued entry: the payload's name, else the path's last segment, else "import". */
function fileNameOf(payload: OpenImportPayload | null | undefined, path: string): string {
  if (payload && typeof payload.name === "string" && payload.name !== "") return payload.name;
  const segment = path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
  return segment || "import";
}

/** The drain of one page load: `schedule` queues a drain on the one chain. */
export interface OpenQueueDrain {
  /** Queues a drain after the ones already scheduled; resolves when it has run. */
  schedule: () => Promise<void>;
}

/**
 * Makes the drain. Drains run one after another on one promise chain; a
 * drain that finds another running, the library not in use or not ready
 * returns at once. A failure escaping a drain is written to the console and
 * logged as "drain-fatal"; the chain goes on.
 */
export function createOpenQueueDrain(env: DrainEnvironment): OpenQueueDrain {
  let chain: Promise<void> = Promise.resolve();
  let running = false;
  const timeoutMs = env.timeoutMs ?? IMPORT_TIMEOUT_MS;

  const log = async (line: string): Promise<void> => {
    try {
      await env.invoke("opalwright_append_log", { kind: "open-queue", line });
    } catch {
      // Logging is best effort: a failed log line never stops the drain.
    }
  };

  const drainOnce = async (): Promise<void> => {
    for (;;) {
      const list = await env.invoke<QueuedOpenFile[]>("open_files_queue_list");
      if (!Array.isArray(list) || list.length === 0) return;
      await log(`drain batch=${list.length}`);
      for (const entry of list) {
        await log(`import-start id=${entry.id} path=${entry.path}`);
        try {
          const payload = await env.invoke<OpenImportPayload>("read_open_file", { path: entry.path });
          const name = fileNameOf(payload, entry.path);
          if (!payload || payload.bytes === undefined || payload.bytes === null) {
            await log(`skip-empty id=${entry.id}`);
          } else {
            const outcome = await importWithTimeout(env.page, name, payload.bytes, timeoutMs);
            await log(`import-done id=${entry.id} outcome=${outcomeJson(outcome)}`);
          }
        } catch (error) {
          const message = messageOf(error);
          env.console.error("Could not open file", entry.path, error);
          env.libraryToast(message || `Could not open ${entry.path}`);
          await log(`import-error id=${entry.id} err=${message}`);
        }
        // Acknowledged whatever happened, so a file that cannot be imported
        // is not offered again. A failed acknowledgement escapes: the entry
        // stays queued and the next drain finds the earlier map by digest.
        await env.invoke("open_files_queue_ack", { ids: [entry.id] });
        await log(`ack id=${entry.id}`);
      }
    }
  };

  const drain = async (): Promise<void> => {
    if (running || !env.libraryInUse() || !env.libraryReady()) return;
    running = true;
    try {
      await drainOnce();
    } catch (error) {
      env.console.error("Could not drain open file queue", error);
      await log(`drain-fatal ${messageOf(error)}`);
    } finally {
      running = false;
    }
  };

  return {
    schedule: () => {
      chain = chain.then(drain, drain);
      return chain;
    },
  };
}

/** Where the drain listens for its wake-ups. */
export interface DrainTriggers {
  /** Registers a host-event listener (the host bridge's `listen`). */
  listen: (event: string, handler: () => void) => Promise<unknown>;
  /** The page window, for the "opalwright:library-ready" event. */
  target: EventTarget;
}

/**
 * Schedules a drain on each "opalwright:open-files-wake" host event and each
 * "opalwright:library-ready" window event (the drain itself waits for the
 * library to be ready). A failed registration is written to the console.
 */
export function installOpenQueueDrain(drain: OpenQueueDrain, triggers: DrainTriggers, console: Pick<Console, "error">): void {
  const wake = (): void => {
    void drain.schedule();
  };
  triggers.target.addEventListener("opalwright:library-ready", wake);
  triggers.listen("opalwright:open-files-wake", wake).catch((error) => {
    console.error("Could not listen for opened files", error);
  });
}
