/**
 * The self-test's run: the boot-time dispatch around the real reload, the
 * main run of the thirteen check groups in order, and the report.
 */
import { CheckList, errorMessage, type Check } from "./checks";
import { removeSelfTestStore } from "./drive";
import { selfTestPhase, setSelfTestPhase } from "./phase";
import { reportSelfTest } from "./report";
import { pendingRoundTripChecks, roundTripAfterReload, roundTripBeforeReload } from "./round-trip";
import { selfTestTools, type SelfTestTools } from "./tools";
import { runGroup01 } from "./groups/group01";
import { runGroup02 } from "./groups/group02";
import { runGroup03 } from "./groups/group03";
import { runGroup04 } from "./groups/group04";
import { runGroup05 } from "./groups/group05";
import { runGroup06 } from "./groups/group06";
import { runGroup07 } from "./groups/group07";
import { runGroup08 } from "./groups/group08";
import { runGroup09 } from "./groups/group09";
import { runGroup10 } from "./groups/group10";
import { runGroup11 } from "./groups/group11";
import { runGroup12 } from "./groups/group12";
import { runGroup13 } from "./groups/group13";

/** One check group: it may run synchronously or return a promise the run waits for. */
export type Group = (c: CheckList, t: SelfTestTools) => void | Promise<void>;

/** The thirteen groups in run order. */
export const GROUPS: readonly Group[] = [
  runGroup01,
  runGroup02,
  runGroup03,
  runGroup04,
  runGroup05,
  runGroup06,
  runGroup07,
  runGroup08,
  runGroup09,
  runGroup10,
  runGroup11,
  runGroup12,
  runGroup13,
];

/**
 * Runs during boot in self-test mode: after the reload it runs the second
 * half of the round trip; with no record it runs the first half. True when
 * the page is navigating away.
 */
export function startSelfTest(): boolean {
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
