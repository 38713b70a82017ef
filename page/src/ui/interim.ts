/** Small page-wide helpers of the run mode and the library flags. */
import { isSelftestAddress } from "../store/keys";
import { libraryMustNotSeed as mustNotSeed } from "../store/load";

/** The page runs in self-test mode when its address carries "selftest". */
export function isSelfTest(): boolean {
  return isSelftestAddress(location.search);
}

/** Whether the library folder must not be seeded (blocked or unreadable), read from the page globals. */
export function libraryMustNotSeed(): boolean {
  return mustNotSeed(isSelfTest(), window);
}
