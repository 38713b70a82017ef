/** Plugs the self-test into the boot's automation hooks (boot calls them only in self-test mode). */
import { automation } from "../boot";
import { runSelfTest, startSelfTest } from "./run";

export function installSelfTest(): void {
  automation.startSelfTest = () => startSelfTest();
  // The run reports its own failures as checks; anything escaping it reaches the error trap.
  automation.runSelfTest = () => void runSelfTest();
}
