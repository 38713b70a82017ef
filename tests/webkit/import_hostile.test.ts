/**
 * Hostile and damaged files in WebKitGTK: the hostile set of the robustness
 * run (deep nesting, huge texts, delimiter floods, bad encodings) and a
 * sample of its mutated seeds, in one page load. Every input must end in a
 * map or in an importer's message; how long each took is the benchmark's
 * business (bench/import-fuzz).
 */
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import { seeds } from "../../bench/import-fuzz/fixtures";
import { classifyError } from "../../bench/import-fuzz/outcomes";
import { runWithImportBundle } from "./import_page";

const ROOT = resolve(new URL("../..", import.meta.url).pathname);
const PAGE_SCRIPTS = ["bench/import-fuzz/page-fuzzer.js", "bench/import-fuzz/hostile.js"].map((file) => readFileSync(resolve(ROOT, file), "utf8"));
const PER_FORMAT = 200;

interface HostileResult {
  label: string;
  name: string;
  map?: boolean;
  error?: string;
  message?: string;
}
interface FuzzResult {
  maps: number;
  messages: Record<string, { name: string; message: string; count: number }>;
}

let hostile: HostileResult[] = [];
let fuzz: Record<string, FuzzResult> = {};
const byFormat = new Map<string, Array<{ name: string; bytes: number[] }>>();
for (const seed of seeds()) {
  const list = byFormat.get(seed.format) ?? [];
  list.push({ name: seed.name, bytes: Array.from(seed.bytes) });
  byFormat.set(seed.format, list);
}

beforeAll(async () => {
  const result = (await runWithImportBundle(
    `const fuzz = {};
    for (const [format, seeds] of Object.entries(${JSON.stringify(Object.fromEntries(byFormat))})) {
      fuzz[format] = window.__fuzzBatch(seeds, 7 + format.length, ${PER_FORMAT}, 2000);
    }
    return { hostile: window.__hostileRun(), fuzz };`,
    PAGE_SCRIPTS,
    240_000,
  )) as { hostile: HostileResult[]; fuzz: Record<string, FuzzResult> };
  ({ hostile, fuzz } = result);
}, 300_000);

const formatOf = (name: string) => (name.endsWith(".imx") ? "imx" : name.slice(name.lastIndexOf(".") + 1));

describe("the hostile set", () => {
  it("ends every input in a map or an importer's message", () => {
    expect(hostile).not.toEqual([]);
    const faults = hostile.filter((r) => !r.map && classifyError(formatOf(r.name), { name: r.error ?? "", message: r.message ?? "" }) === "other");
    expect(faults).toEqual([]);
  });
});

describe("mutated seeds", () => {
  it.each([...byFormat.keys()])("%s: every input ends in a map or an importer's message", (format) => {
    const result = fuzz[format];
    const faults = Object.values(result.messages).filter((entry) => classifyError(format, entry) === "other");
    expect(faults).toEqual([]);
    expect(result.maps + Object.values(result.messages).reduce((n, entry) => n + entry.count, 0)).toBe(PER_FORMAT);
  });
});
