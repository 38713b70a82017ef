/**
 * The self-test bundle (`selftest.js`). The page adds its script before
 * the page script, and only for a self-test run, so a normal start parses
 * none of the self-test's code. Running the bundle defines one function and
 * runs nothing else: the self-test's modules start when the page first
 * asks for them, by then the page has published its own modules for them
 * (`shared-modules.ts`).
 */
type SelfTestRun = typeof import("./run");

declare global {
  interface Window {
    /** The self-test's run functions; its modules start at the first call. */
    __opalWrightSelfTest?: () => SelfTestRun;
    /** The page's module instances the self-test bundle imports (`shared-modules.ts`). */
    __opalWrightSharedModules?: Record<string, unknown>;
  }
}

export {};

// A require, unlike an import, starts the module (and what it imports) only when it runs.
window.__opalWrightSelfTest = () => require("./run") as SelfTestRun;
