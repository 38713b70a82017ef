/** The delayed save: a burst of changes is saved once, a quiet period after the last. */

/** The quiet period of `saveSoon`, in milliseconds. */
export const SAVE_DELAY_MS = 250;

/** The timer functions the scheduler uses; the page passes the window's, tests a fake clock's. */
export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

/** The default timers: the global ones. */
export const globalTimers: Timers = {
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/**
 * Restarts one timer per call and runs `fire` once the calls stop for
 * `delay` ms; `cancel` drops a pending run. The timer is restarted, never
 * stacked, so at most one run is ever pending.
 */
export class RestartableTimer {
  private handle: unknown = null;

  constructor(
    private readonly fire: () => void,
    private readonly delay: number,
    private readonly timers: Timers = globalTimers,
  ) {}

  /** Whether a run is pending. */
  get pending(): boolean {
    return this.handle !== null;
  }

  /** (Re)starts the timer. */
  restart(): void {
    this.cancel();
    this.handle = this.timers.setTimeout(() => {
      this.handle = null;
      this.fire();
    }, this.delay);
  }

  /** Drops a pending run; nothing when none is pending. */
  cancel(): void {
    if (this.handle === null) return;
    this.timers.clearTimeout(this.handle);
    this.handle = null;
  }
}
