import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  DOWNLOAD_URL_LIFETIME_MS,
  downloadFailedText,
  downloadFinishedText,
  exportFileName,
  exportJsonText,
  exportMap,
  exportMarkdownText,
} from "../../page/src/import-jobs/export";
import type { ExportEnvironment } from "../../page/src/import-jobs/environment";
import { childrenOf } from "../../page/src/model/tree";
import type { MapRecord, NodeRecord } from "../../page/src/model/types";

function node(id: string, text: string, parent: string | null, order: number, extra: Partial<NodeRecord> = {}): NodeRecord {
  return { id, text, note: "", parent, color: null, folded: false, shape: null, viewHints: {}, created: 1, modified: 1, order, ...extra };
}

function sample(name = "Q3: plan/draft"): MapRecord {
  return {
    id: "m1", name, created: 1, modified: 2, rootId: "r", view: "organic",
    nodes: {
      b: node("b", "B", "r", 1),
      r: node("r", "R", null, 0),
      a: node("a", "A", "r", 0, { note: "n", folded: true }),
      a1: node("a1", "A1", "a", 0, { note: "two\nlines" }),
    },
  };
}

describe("export texts", () => {
  it.each([
    ["Q3: plan/draft", "json", "Q3-plan-draft.json"],
    ["", "md", "map.md"],
    ["Ünïcode — map", "md", "-n-code-map.md"],
    ["keep_this-name", "json", "keep_this-name.json"],
  ] as const)("file name of %j (%s) is %j", (name, kind, want) => {
    expect(exportFileName(name, kind)).toBe(want);
  });

  it("writes Markdown depth first in sibling order with notes after an em dash, folded branches included", () => {
    expect(exportMarkdownText(sample("Plan"), childrenOf)).toBe(
      "# Plan\n\n- R\n  - A — n\n    - A1 — two\nlines\n  - B\n",
    );
  });

  it("writes each node once when parents form a cycle", () => {
    const map = sample("Loop");
    map.nodes.r.parent = "a1";
    expect(exportMarkdownText(map, childrenOf)).toBe("# Loop\n\n- R\n  - A — n\n    - A1 — two\nlines\n  - B\n");
  });

  it("writes JSON as {version, map} indented by two spaces without a final line break", () => {
    const map = sample();
    const text = exportJsonText(map);
    expect(text.startsWith('{\n  "version": 1,\n  "map": {\n    "id": "m1"')).toBe(true);
    expect(text.endsWith("}")).toBe(true);
    expect(JSON.parse(text)).toEqual({ version: 1, map });
  });
});

describe("export download", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function fakeEnv(map: MapRecord | undefined, hostReports = false) {
    const log: string[] = [];
    const blobs: Blob[] = [];
    const links: Array<Record<string, unknown>> = [];
    const env: ExportEnvironment = {
      currentMap: () => map,
      childrenOf,
      showToast: (m) => log.push(`toast ${m}`),
      hostReportsDownloads: () => hostReports,
      createObjectURL: (blob) => (blobs.push(blob), `blob:${blobs.length}`),
      revokeObjectURL: (url) => log.push(`revoke ${url}`),
      document: {
        createElement: () => {
          const link: Record<string, unknown> = { style: {} };
          link.click = () => log.push(`click ${link.download} ${link.href}`);
          link.remove = () => log.push("remove");
          links.push(link);
          return link;
        },
        body: { appendChild: () => log.push("append") },
      } as unknown as Document,
    };
    return { env, log, blobs };
  }

  it("offers the file through a temporary link, shows the toast and releases the address later", async () => {
    const { env, log, blobs } = fakeEnv(sample());
    exportMap(env, "md");
    expect(log).toEqual(["append", "click Q3-plan-draft.md blob:1", "remove", "toast Exported Q3-plan-draft.md"]);
    expect(blobs[0].type).toBe("text/markdown");
    expect(await blobs[0].text()).toBe(exportMarkdownText(sample(), childrenOf));
    vi.advanceTimersByTime(DOWNLOAD_URL_LIFETIME_MS);
    expect(log.at(-1)).toBe("revoke blob:1");
    exportMap(env, "json");
    expect(blobs[1].type).toBe("application/json");
  });

  it("leaves the toast to the host's report of where the file went, when there is a host", () => {
    const { env, log } = fakeEnv(sample(), true);
    exportMap(env, "md");
    expect(log).toEqual(["append", "click Q3-plan-draft.md blob:1", "remove"]);
  });

  it.each([
    [{ file: "Plan (1).md", folder: "Downloads" }, "Exported Plan (1).md to Downloads"],
    [{ file: "Plan.md", folder: "" }, "Exported Plan.md"],
    [{}, "Exported the map"],
  ])("says where the host put the download: %j", (report, text) => expect(downloadFinishedText(report)).toBe(text));

  it.each([
    [{ file: "Plan.md", folder: "Downloads", reason: "No space left on device" }, "Could not export Plan.md: No space left on device"],
    [{ file: "Plan.md" }, "Could not export Plan.md"],
  ])("says why the host could not finish the download: %j", (report, text) => expect(downloadFailedText(report)).toBe(text));

  it("does nothing without a current map", () => {
    const { env, log } = fakeEnv(undefined);
    exportMap(env, "json");
    expect(log).toEqual([]);
  });
});
