/** The page's run mode, read once from its address. */
import { isSelftestAddress } from "./store/keys";

/** Whether this page load is a self-test run (the address carries the "selftest" query parameter). */
export const SELFTEST: boolean = typeof location !== "undefined" && isSelftestAddress(location.search);
