/**
 * Plugs the self-test into the boot's automation hooks (boot calls them
 * only in self-test mode). The self-test's code is its own bundle, which
 * the page loads before the page script in a self-test run only (`entry.ts`).
 */
import { automation } from "../boot";
import { SELFTEST } from "../mode";
import { sharedModules } from "./shared-modules";

/** The self-test's run functions, from its bundle. */
function selfTest(): typeof import("./run") {
  const load = window.__opalWrightSelfTest;
  if (!load) throw new Error("The self-test could not start: its script (selftest.js) did not load.");
  return load();
}

export function installSelfTest(): void {
  if (!SELFTEST) return;
  window.__opalWrightSharedModules = sharedModules;
  automation.startSelfTest = () => selfTest().startSelfTest();
  // The run reports its own failures as checks; anything escaping it reaches the error trap.
  automation.runSelfTest = () => void selfTest().runSelfTest();
}
