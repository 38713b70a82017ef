/**
 * Updating a painted layer in place against parsing the same groups afresh:
 * through seeded random sequences of edits (groups changed, added, removed
 * and moved, the same group objects kept elsewhere) with other code changing
 * classes on the layer's elements and putting them into another order in
 * between, and now and then a key twice, every update must leave the very markup a full paint gives, and
 * keep the element of every group that is the very one painted before.
 */
import { describe, expect, it } from "vitest";
import type { Browser } from "playwright-core";
import { bundleForPage, useBrowserAndPage } from "./harness";

let browser: Browser;
let bundle: string;
useBrowserAndPage(async (b) => {
  browser = b;
  bundle = await bundleForPage(`
    import { layerMoved, layerReordered, updateLayer } from "./page/src/paint/layer";
    import { layerMarkup } from "./page/src/paint/paint";
    import { seededRandom } from "./tests/page/helpers/seeded-random";
    (window as any).__layer = { layerMoved, layerReordered, layerMarkup, seededRandom, updateLayer };`);
});

interface Outcome {
  /** Steps whose layer differed from a full paint: step, what happened before, the first element that differs. */
  wrong: Array<{ step: number; did: string[]; got: string; want: string }>;
  /** Steps where a group painted before, kept as the same object, got another element. */
  replaced: Array<{ step: number; key: string }>;
  /** How many group elements were kept across all steps (so the run is known to have kept some). */
  kept: number;
}

/** Runs the random sequence of `seed` in the page (see the file comment). */
async function run(seed: number): Promise<Outcome> {
  const page = await browser.newPage();
  try {
    await page.setContent(`<svg xmlns="http://www.w3.org/2000/svg"><g id="layer"></g><g id="fresh"></g></svg>`);
    await page.addScriptTag({ content: bundle });
    return await page.evaluate((seed) => {
      const { layerMoved, layerReordered, layerMarkup, seededRandom, updateLayer } = (window as any).__layer;
      const rand: () => number = seededRandom(seed);
      const pick = (n: number) => Math.floor(rand() * n);
      const layer = document.getElementById("layer")!;
      const fresh = document.getElementById("fresh")!;
      let made = 0;
      const group = (key: string) => {
        const lines = 1 + pick(3);
        const kids = [{ tag: "rect", attrs: { class: "shape", width: String(10 + pick(50)), height: "20" }, kids: [], text: null }];
        const label = { tag: "text", attrs: { class: "label" }, kids: [] as unknown[], text: null };
        for (let i = 0; i < lines; i++) label.kids.push({ tag: "tspan", attrs: { x: "0", dy: String(i * 14) }, kids: [], text: `${key} line ${i} <&>` });
        kids.push(label as never);
        const attrs: Record<string, string | null> = { class: rand() < 0.2 ? "node is-leaf" : "node", "data-id": key, transform: `translate(${pick(900)},${pick(600)})` };
        if (rand() < 0.3) attrs["aria-selected"] = "true";
        return { key, tag: "g", attrs, kids };
      };
      let groups = Array.from({ length: 40 }, () => group(`k${made++}`));
      updateLayer(layer, groups, true);
      const out = { wrong: [] as unknown[], replaced: [] as unknown[], kept: 0 };
      for (let step = 0; step < 250; step++) {
        const did: string[] = [];
        const next = groups.slice();
        const edits = pick(4);
        for (let e = 0; e < edits; e++) {
          const r = rand();
          if (r < 0.35 && next.length) {
            const i = pick(next.length);
            next[i] = group(next[i].key);
            did.push(`changed ${next[i].key}`);
          } else if (r < 0.55) {
            // Now and then a key that is there already: both groups are drawn.
            const key = r < 0.38 && next.length ? next[pick(next.length)].key : `k${made++}`;
            const i = pick(next.length + 1);
            next.splice(i, 0, group(key));
            did.push(`added ${key} at ${i}`);
          } else if (r < 0.75 && next.length > 1) {
            const [g] = next.splice(pick(next.length), 1);
            did.push(`removed ${g.key}`);
          } else if (next.length > 1) {
            const [g] = next.splice(pick(next.length), 1);
            const i = pick(next.length + 1);
            next.splice(i, 0, g);
            did.push(`moved ${g.key} to ${i}`);
          }
        }
        // Other code between two paints: classes changed (a highlight, an editor's mark), or
        // the elements put into another order and the layer told so.
        const els = Array.from(layer.children);
        if (rand() < 0.4 && els.length) {
          const el = els[pick(els.length)];
          el.classList.toggle(rand() < 0.5 ? "hot" : "is-editing");
          did.push(`class of ${el.getAttribute("data-id")}`);
        }
        if (rand() < 0.15 && els.length > 2) {
          const el = els[pick(els.length)];
          layer.insertBefore(el, els[pick(els.length)]);
          layerReordered(layer);
          did.push(`reordered ${el.getAttribute("data-id")}`);
        } else if (rand() < 0.2 && els.length > 2) {
          // A few elements moved by a caller that names them (the hover highlight moving to
          // another chain); the layer is read in full only when it cannot tell their places.
          const moved = Array.from({ length: 1 + pick(3) }, () => els[pick(els.length)]);
          for (const el of moved) layer.insertBefore(el, rand() < 0.2 ? null : els[pick(els.length)]);
          if (!layerMoved(layer, [...new Set(moved)])) layerReordered(layer);
          did.push(`moved ${moved.map((el) => el.getAttribute("data-id")).join(" ")}`);
        }
        const before = new Map<unknown, Element>();
        for (const el of Array.from(layer.children)) before.set(el.getAttribute("data-id"), el);
        const prevGroups = new Set(groups);
        groups = next;
        updateLayer(layer, groups, false);
        fresh.innerHTML = layerMarkup(groups);
        if (layer.innerHTML !== fresh.innerHTML) {
          const got = Array.from(layer.children);
          const want = Array.from(fresh.children);
          const at = want.findIndex((el, i) => got[i]?.outerHTML !== el.outerHTML);
          out.wrong.push({ step, did, got: got[at]?.outerHTML ?? "(none)", want: want[at]?.outerHTML ?? "(none)" });
        }
        const seen = new Map<string, number>();
        for (const g of [...prevGroups, ...groups]) seen.set(g.key, (seen.get(g.key) ?? 0) + 1);
        Array.from(layer.children).forEach((el, i) => {
          const g = groups[i];
          // A key drawn twice has no one element of its own to keep.
          if (!g || !prevGroups.has(g) || seen.get(g.key)! > 2) return;
          if (before.get(g.key) === el) out.kept++;
          else out.replaced.push({ step, key: g.key });
        });
      }
      return out as Outcome;
    }, seed);
  } finally {
    await page.close();
  }
}

describe("a layer updated in place", () => {
  it.each([1, 2, 3])("equals a full paint and keeps the elements of unchanged groups (seed %i)", async (seed) => {
    const out = await run(seed);
    expect(out.wrong.slice(0, 2)).toEqual([]);
    expect(out.replaced.slice(0, 5)).toEqual([]);
    expect(out.kept).toBeGreaterThan(1000);
  });
});
