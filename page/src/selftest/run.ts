/**
 * The self-test's run: the boot-time dispatch around the real reload, the
 * main run of the thirteen check groups in order, and the report.
 */
import { checkNodeWrites } from "../model/node-writes";
import { CheckList, errorMessage, type Check } from "./checks";
import { removeSelfTestStore } from "./drive";
import { selfTestPhase, setSelfTestPhase } from "./phase";
import { reportSelfTest } from "./report";
import { pendingRoundTripChecks, roundTripAfterReload, roundTripBeforeReload } from "./round-trip";
import { selfTestTools, type SelfTestTools } from "./tools";
import { runSeedChecks } from "./groups/seed";
import { runDrawingChecks } from "./groups/drawings";
import { runChromeAndEditingChecks } from "./groups/chrome-and-editing";
import { runDeepChainChecks } from "./groups/deep-chain";
import { runPinChecks } from "./groups/pins";
import { runDrawingSwitchChecks } from "./groups/drawing-switch";
import { runArrangeChecks } from "./groups/arrange";
import { runBendAndShapeChecks } from "./groups/bends-and-shapes";
import { runNoGlowChecks } from "./groups/no-glow";
import { runPersistenceAndDialogChecks } from "./groups/persistence-and-dialogs";
import { runThemeChecks } from "./groups/theme";
import { runContrastChecks } from "./groups/contrast";
import { runImportChecks } from "./groups/imports";

/** One check group: it may run synchronously or return a promise the run waits for. */
export type Group = (c: CheckList, t: SelfTestTools) => void | Promise<void>;

/** The thirteen groups in run order. */
export const GROUPS: readonly Group[] = [
  runSeedChecks,
  runDrawingChecks,
  runChromeAndEditingChecks,
  runDeepChainChecks,
  runPinChecks,
  runDrawingSwitchChecks,
  runArrangeChecks,
  runBendAndShapeChecks,
  runNoGlowChecks,
  runPersistenceAndDialogChecks,
  runThemeChecks,
  runContrastChecks,
  runImportChecks,
];

/**
 * Runs during boot in self-test mode: after the reload it runs the second
 * half of the round trip; with no record it runs the first half. True when
 * the page is navigating away.
 */
export function startSelfTest(): boolean {
  // A self-test run checks the node-write journal against whole reads (see `node-writes.ts`).
  checkNodeWrites(true);
  const tools = selfTestTools();
  const rec = selfTestPhase();
  if (rec?.phase === "reload") {
    const checks = roundTripAfterReload(rec, tools);
    setSelfTestPhase({ phase: "done", at: Date.now(), checks });
    return false;
  }
  if (rec?.phase === "done") return false;
  return roundTripBeforeReload({ tools, reload: () => location.reload() });
}

/** The main run: the round trip's checks first, then every group; an exception ends the groups early. */
export async function runSelfTest(groups: readonly Group[] = GROUPS): Promise<Check[]> {
  checkNodeWrites(true);
  const tools = selfTestTools();
  const c = new CheckList();
  const rec = selfTestPhase();
  setSelfTestPhase(null);
  if (rec?.phase === "done") {
    c.check("round trip ran through a real reload", true);
    c.append(rec.checks);
  } else {
    c.check("round trip ran through a real reload", false);
    c.append(pendingRoundTripChecks);
  }
  try {
    removeSelfTestStore();
    tools.reseed();
    for (const group of groups) await group(c, tools);
  } catch (error) {
    c.check("exception: " + errorMessage(error), false);
  }
  reportSelfTest(c.items, tools);
  return c.items;
}
