/** Hand-built maps for layout tests, with predictable ids ("r" for the root, then n1, n2, ...). */
import type { MapRecord, NodeRecord, ViewId } from "../../page/src/model/types";
import { COLORS } from "../../page/src/model/vocabulary";
import { createTextGeometry } from "../../page/src/layout/text";
import type { LayoutEnv } from "../../page/src/layout/scene-types";
import { fixedMeasurer } from "./measure-fixture";

/** A branch: its text, or {text, color?, kids?}. */
export type Branch = string | { text: string; color?: string; kids?: Branch[]; shape?: NodeRecord["shape"]; folded?: boolean };

export function makeNodeRecord(id: string, text: string, parent: string | null, order: number, color: string | null = null): NodeRecord {
  return { id, text, note: "", parent, color, folded: false, shape: null, viewHints: {}, created: 1, modified: 1, order };
}

/** A map built depth first from branches; main branches take the palette by index unless coloured. */
export function buildMap(rootText: string, branches: Branch[], view: ViewId = "organic"): MapRecord {
  const nodes: Record<string, NodeRecord> = {};
  let counter = 0;
  nodes.r = makeNodeRecord("r", rootText, null, 0);
  const add = (branch: Branch, parent: string, order: number, depth: number): void => {
    const s = typeof branch === "string" ? { text: branch } : branch;
    const id = `n${++counter}`;
    const color = s.color ?? (depth === 1 ? COLORS[order % 16]!.hex : null);
    const node = makeNodeRecord(id, s.text, parent, order, color);
    if (s.shape) node.shape = s.shape;
    if (s.folded) node.folded = true;
    nodes[id] = node;
    (s.kids ?? []).forEach((k, i) => add(k, id, i, depth + 1));
  };
  branches.forEach((b, i) => add(b, "r", i, 1));
  return { id: "m1", name: rootText, created: 1, modified: 1, rootId: "r", nodes, view };
}

/** The demo map "Kyoto in autumn" (23 nodes). */
export function kyotoMap(view: ViewId = "organic"): MapRecord {
  return buildMap(
    "Kyoto in autumn",
    [
      { text: "Before we go", kids: ["Book flights", { text: "Renew passport", kids: ["Photos"] }, "Travel insurance"] },
      { text: "Places", kids: [{ text: "Fushimi Inari", kids: ["Torii gates"] }, "Arashiyama", "Philosopher's Path", "Kiyomizu-dera"] },
      { text: "Food", kids: ["Nishiki market", "Kaiseki dinner", "Kissa coffee"] },
      { text: "Packing", kids: ["Layers", "Walking shoes", "Camera"] },
      { text: "Notes", color: COLORS[4]!.hex, kids: ["IC card", "No JR pass"] },
    ],
    view,
  );
}

/** A layout environment over the deterministic measurer. */
export function testEnv(crisp = false, perChar = 0.5): LayoutEnv {
  return { text: createTextGeometry(fixedMeasurer(perChar)), crisp };
}
