/**
 * The page's text measurer in WebKitGTK, where it measures on an
 * OffscreenCanvas: every label of the shared table, in every font, must
 * measure exactly what a document canvas's context measures, since the
 * node boxes and line breaks of both drawings are built from these widths.
 */
import { expect, it } from "vitest";
import { bundleForPage, servePage } from "../browser/harness";
import { MEASURE_BUNDLE_ENTRY, MEASURE_CASE_RUNNER, MEASURE_FONTS, MEASURE_LABELS, type MeasureOutcome } from "../browser/measure_cases";
import { evalInWebKit } from "./driver";

it("measures every label exactly as a document canvas does", async () => {
  const bundle = await bundleForPage(MEASURE_BUNDLE_ENTRY);
  const server = await servePage();
  let got: MeasureOutcome;
  try {
    got = (await evalInWebKit({
      url: `${server.url}import-bundle.js`,
      script: `${bundle};\nreturn (${MEASURE_CASE_RUNNER})(${JSON.stringify({ labels: MEASURE_LABELS, fonts: MEASURE_FONTS })});`,
      timeoutMs: 120_000,
    })) as MeasureOutcome;
  } finally {
    await server.close();
  }
  expect(got.offscreen).toBe(true);
  expect(got.rows.filter((r) => r.measured !== r.reference)).toEqual([]);
  expect(got.rows.every((r) => r.measured > 0)).toBe(true);
}, 180_000);
