/**
 * The importers' case tables (the ones the Chromium tests run) in WebKitGTK,
 * whose XML parser and regular-expression engine differ from Chromium's:
 * entity declarations hang its parser, and Markdown that Chromium reads at
 * once took minutes. Every table runs in one page load.
 */
import { beforeAll, describe, expect, it } from "vitest";
import { IMPORT_CASE_RUNNER, IMPORT_CASE_TABLES, runnerInput, type Outcome } from "../browser/import_cases";
import { runWithImportBundle } from "./import_page";

let outcomes: Record<string, Outcome[]> = {};

beforeAll(async () => {
  const input = Object.fromEntries(Object.entries(IMPORT_CASE_TABLES).map(([table, cases]) => [table, runnerInput(cases)]));
  outcomes = (await runWithImportBundle(
    `const run = (${IMPORT_CASE_RUNNER});
    return Object.fromEntries(Object.entries(${JSON.stringify(input)}).map(([table, cases]) => [table, run(cases)]));`,
  )) as Record<string, Outcome[]>;
}, 180_000);

for (const [table, cases] of Object.entries(IMPORT_CASE_TABLES)) {
  describe(table, () => {
    it.each(cases.map((c, i) => [c[0], c[3], i] as const))("%s", (_label, want, i) => {
      expect(outcomes[table]?.[i]).toEqual(want);
    });
  });
}
