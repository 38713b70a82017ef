/**
 * The page's own module instances the self-test bundle works with, by
 * path from the repository's root ("page/src/state.ts"). The self-test is
 * a bundle of its own, loaded only for a self-test run (see `entry.ts`);
 * every module of the page it imports is the very instance the page runs,
 * taken from this table, so both see one state, one drawing and one set
 * of hooks. The page build (scripts/build-page.mjs) fills the table with
 * the modules the self-test imports; unbundled (in the unit tests) it is
 * empty.
 */
export const sharedModules: Record<string, unknown> = {};
