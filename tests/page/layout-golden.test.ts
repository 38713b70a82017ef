import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import type { ViewId } from "../../page/src/model/types";
import { buildScene } from "../../page/src/layout/scene";
import { ensurePlaced } from "../../page/src/layout/placement";
import { forkOffsets, organicFrame, organicOutline } from "../../page/src/layout/organic-path";
import { centreOutline } from "../../page/src/layout/organic-centre";
import { f2 } from "../../page/src/layout/number-format";
import { kyotoMap, testEnv } from "./map-fixture";

const GOLDEN = new URL("./golden/kyoto-layout.json", import.meta.url).pathname;

const r = (v: number | undefined) => (v === undefined ? null : Number(f2(v)));
const pt = (p: { x: number; y: number } | undefined) => (p ? [r(p.x), r(p.y)] : null);

/** Both drawings of the demo map "Kyoto in autumn", placed from scratch in Crisp contrast. */
function drawings(): Record<ViewId, unknown> {
  const out = {} as Record<ViewId, unknown>;
  for (const view of ["classic", "organic"] as ViewId[]) {
    const map = kyotoMap(view);
    const env = testEnv(true);
    ensurePlaced(map, view, { env });
    const s = buildScene(map, view, { env });
    const offsets = view === "organic" ? forkOffsets(s) : new Map<string, number>();
    out[view] = s.order.map((id) => {
      const it = s.info.get(id)!;
      const row: Record<string, unknown> = {
        id,
        text: map.nodes[id]!.text,
        lines: it.m.lines,
        side: it.side,
        A: pt(it.A),
        C: pt(it.C),
        box: [r(it.box.x), r(it.box.y), r(it.box.w), r(it.box.h)],
        hint: map.nodes[id]!.viewHints[view] ?? null,
      };
      if (view === "organic") {
        if (it.parent) {
          Object.assign(row, { r0: r(it.r0), rEnd: r(it.rEnd), T: pt(it.T), fork: r(offsets.get(id) ?? 0) });
          row.outline = organicOutline(it, organicFrame(it, offsets.get(id) ?? 0));
        } else {
          row.centre = centreOutline(it.m, it.C.x, it.C.y);
        }
      }
      return row;
    });
  }
  return out;
}

describe("golden layout", () => {
  it("draws the demo map as recorded", () => {
    const now = JSON.parse(JSON.stringify(drawings()));
    // Only an explicit update writes the golden file; a missing one is a failure, not a new record.
    if (process.env.UPDATE_GOLDEN === "1") writeFileSync(GOLDEN, JSON.stringify(now, null, 1) + "\n");
    expect(existsSync(GOLDEN), `${GOLDEN} is missing; UPDATE_GOLDEN=1 records it`).toBe(true);
    expect(now).toEqual(JSON.parse(readFileSync(GOLDEN, "utf8")));
  });
});
