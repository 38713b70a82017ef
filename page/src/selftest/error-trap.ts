/** In self-test mode, turns any uncaught page error into a failed verdict at once. */

declare global {
  interface Window {
    /** The message of the first uncaught error of a self-test run. */
    __mmError?: string;
  }
}

/** The verdict title of a failed self-test. */
export const SELFTEST_FAIL_TITLE = "SELFTEST FAIL";

function messageOf(reason: unknown, fallback: string): string {
  if (reason instanceof Error) return reason.message || reason.name;
  if (typeof reason === "string" && reason) return reason;
  return fallback;
}

/**
 * Installs the trap on `target`: an uncaught error or an unhandled promise
 * rejection records its message as `__mmError` and sets the document title
 * to "SELFTEST FAIL", so a crash before the checks finish still ends the run
 * as failed. The first message is kept: later errors usually follow from it.
 */
export function installErrorTrap(target: Window): void {
  const fail = (message: string): void => {
    if (target.__mmError === undefined) target.__mmError = message;
    target.document.title = SELFTEST_FAIL_TITLE;
  };
  target.addEventListener("error", (event: ErrorEvent) => {
    fail(messageOf(event.error, event.message || "Uncaught error"));
  });
  target.addEventListener("unhandledrejection", (event: PromiseRejectionEvent) => {
    fail(messageOf(event.reason, "Unhandled promise rejection"));
  });
}
