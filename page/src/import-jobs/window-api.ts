/** The import queue's window functions, through which the chrome script hands over files from the host. */
import type { ImportJobOutcome, ImportJobs } from "./jobs";

/** The page globals of the import queue. */
export interface ImportQueueGlobals {
  __opalWrightEnqueueImportJob?: (name: string, bytes: Uint8Array | ArrayLike<number>) => number;
  __opalWrightWaitImportJob?: (jobId: number) => Promise<ImportJobOutcome>;
  __opalWrightImportPathAsync?: (name: string, bytes: Uint8Array | ArrayLike<number>) => Promise<ImportJobOutcome>;
  __opalWrightImportPath?: (name: string, bytes: Uint8Array | ArrayLike<number>) => void;
  __opalWrightWhenImportIdle?: () => Promise<void>;
  __opalWrightForceImportStallForJob?: (jobId: number) => void;
  __opalWrightForceImportStall?: () => void;
}

declare global {
  interface Window extends ImportQueueGlobals {}
}

/** Publishes the queue's functions on `win`. */
export function installImportQueueGlobals(win: ImportQueueGlobals, jobs: ImportJobs): void {
  win.__opalWrightEnqueueImportJob = (name, bytes) => jobs.enqueue(name, bytes);
  win.__opalWrightWaitImportJob = (jobId) => jobs.wait(jobId);
  win.__opalWrightImportPathAsync = (name, bytes) => jobs.wait(jobs.enqueue(name, bytes));
  win.__opalWrightImportPath = (name, bytes) => {
    jobs.enqueue(name, bytes);
  };
  win.__opalWrightWhenImportIdle = () => jobs.whenIdle();
  win.__opalWrightForceImportStallForJob = (jobId) => jobs.abort(jobId);
  win.__opalWrightForceImportStall = () => jobs.abortRunning();
}
