/** The page's transient messages: the toast and the polite live region. */
import { globalTimers, type Timers } from "./scheduler";

/** How long a toast stays, in milliseconds. */
export const TOAST_MS = 1900;

/** How long a toast that reports a failure stays: its text is longer and has to be read. */
export const LASTING_TOAST_MS = 6000;

/** The two elements the messages write into (both optional: a page without them stays quiet). */
export interface MessageElements {
  toast: HTMLElement | null;
  live: HTMLElement | null;
}

/**
 * Shows toasts and writes announcements. A new toast restarts the hide timer;
 * the chrome script's own library toast may hide the same element earlier.
 */
export class Messages {
  private toastTimer: unknown = null;

  constructor(
    private readonly elements: () => MessageElements,
    private readonly timers: Timers = globalTimers,
  ) {}

  /** Writes `message` into the live region, replacing its text; nothing is shown. */
  announce(message: string): void {
    const live = this.elements().live;
    if (live) live.textContent = String(message);
  }

  /** Shows `message` in the toast for `ms` (1900 ms unless told) and announces it. */
  showToast(message: string, ms = TOAST_MS): void {
    const { toast } = this.elements();
    if (toast) {
      toast.textContent = String(message);
      // Adding a class the element has rewrites its attribute all the same (a repaint for nothing).
      if (!toast.classList.contains("show")) toast.classList.add("show");
    }
    this.announce(message);
    if (this.toastTimer !== null) this.timers.clearTimeout(this.toastTimer);
    this.toastTimer = this.timers.setTimeout(() => {
      this.toastTimer = null;
      this.elements().toast?.classList.remove("show");
    }, ms);
  }
}
