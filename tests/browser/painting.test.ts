import { describe, expect, it } from "vitest";
import type { Browser } from "playwright-core";
import { type ServedPage, useBrowserAndPage } from "./harness";
import { openEditor } from "./painting_helpers";

let browser: Browser;
let server: ServedPage;

useBrowserAndPage((b, s) => ((browser = b), (server = s)));

/** The structure facts of the drawing as painted now. */
function drawingFacts() {
  const world = document.getElementById("world")!;
  const layers = Array.from(world.children).map((c) => c.id);
  const nodes = Array.from(document.querySelectorAll("#nodes > .node")) as SVGGElement[];
  const branches = Array.from(document.querySelectorAll("#branches > .branch")) as SVGGElement[];
  const map = window.__mm!.currentMap()!;
  const depth = (id: string) => {
    let d = 0;
    for (let n = map.nodes[id]; n && n.parent; n = map.nodes[n.parent]) d++;
    return d;
  };
  return {
    layers,
    nodesLayer: [document.getElementById("nodes")!.getAttribute("role"), document.getElementById("nodes")!.getAttribute("aria-label")],
    nodeCount: nodes.length,
    branchCount: branches.length,
    nodeDepths: nodes.map((n) => depth(n.getAttribute("data-id")!)),
    lastNode: nodes[nodes.length - 1]?.getAttribute("data-id"),
    rootId: map.rootId,
    branchDepths: branches.map((b) => depth(b.getAttribute("data-child")!)),
    branchContent: Array.from(new Set(branches.map((b) => Array.from(b.children).map((c) => c.getAttribute("class")).join("+")))),
    bendHandles: branches.every((b) => b.querySelector(".o-hit")?.getAttribute("data-bend") === b.getAttribute("data-child")),
    rootClasses: document.querySelector(`#nodes > .node[data-id="${map.rootId}"]`)?.getAttribute("class"),
    wordCount: nodes.filter((n) => n.classList.contains("word")).length,
    boxedCount: nodes.filter((n) => n.classList.contains("boxed")).length,
    bodies: nodes.every((n) => n.children.length === 1 && n.children[0].getAttribute("class") === "node-body"),
    treeitems: nodes.every((n) => n.getAttribute("role") === "treeitem" && n.getAttribute("tabindex") === "-1" && n.getAttribute("aria-label") === map.nodes[n.getAttribute("data-id")!].text),
    vars: branches.every((b) => /--b:#[0-9a-f]{6}/.test(b.getAttribute("style") ?? "") && /--bd:#[0-9a-f]{6}/.test(b.getAttribute("style") ?? "")),
    tints: nodes.every((n) => /--t:/.test(n.getAttribute("style") ?? "") && /--t-ink:/.test(n.getAttribute("style") ?? "")),
  };
}

/** Every number written into the drawing's geometry attributes. */
function drawingNumbers(): string[] {
  const out: string[] = [];
  for (const el of Array.from(document.querySelectorAll("#world *"))) {
    for (const name of ["transform", "d", "x", "y", "width", "height", "rx", "cx", "cy", "r", "ry"]) {
      const v = el.getAttribute(name);
      if (v) out.push(...(v.match(/-?\d*\.?\d+(?:e[-+]?\d+)?/g) ?? []));
    }
  }
  return out;
}

describe("painting the demo map", () => {
  for (const view of ["organic", "classic"] as const) {
    it(`paints the ${view} drawing with its layers, classes and drawing order`, async () => {
      const { page, context, errors } = await openEditor(browser, server.url, { query: `?mapview=${view}` });
      const f = await page.evaluate(drawingFacts);
      expect(f.layers).toEqual(["branches", "nodes"]);
      expect(f.nodesLayer).toEqual(["tree", "Mind map nodes"]);
      expect(f.nodeCount).toBe(23);
      expect(f.branchCount).toBe(22);
      // Nodes deepest first, the root on top.
      expect(f.nodeDepths).toEqual([...f.nodeDepths].sort((a, b) => b - a));
      expect(f.lastNode).toBe(f.rootId);
      expect(f.bodies).toBe(true);
      expect(f.treeitems).toBe(true);
      expect(f.vars).toBe(true);
      expect(f.tints).toBe(true);
      if (view === "organic") {
        expect(f.branchDepths).toEqual([...f.branchDepths].sort((a, b) => b - a));
        expect(f.branchContent).toEqual(["o-branch+o-hit"]);
        expect(f.bendHandles).toBe(true);
        // The library refresh that follows boot repaints the map, without the entrance.
        expect(f.rootClasses).toMatch(/^node v-organic d0 is-root boxed shape-blob selected( reveal)?$/);
        expect(f.wordCount).toBe(22);
      } else {
        expect(f.branchContent).toEqual(["c-link"]);
        // The library refresh that follows boot repaints the map, without the entrance.
        expect(f.rootClasses).toMatch(/^node v-classic d0 is-root boxed shape-frame selected( reveal)?$/);
        expect(f.boxedCount).toBe(23);
      }
      // Every number is in the shortest form with at most two decimals, never "-0".
      const numbers = await page.evaluate(drawingNumbers);
      expect(numbers.length).toBeGreaterThan(500);
      expect(numbers.filter((n) => /^-0(\.0*)?$/.test(n) || /\.\d*0$/.test(n) || /\.\d{3,}/.test(n))).toEqual([]);
      // The camera: offsets with two decimals, the scale with four.
      const camera = await page.evaluate(() => document.getElementById("world")!.getAttribute("transform"));
      expect(camera).toMatch(/^translate\(-?\d+(\.\d{1,2})? -?\d+(\.\d{1,2})?\) scale\(\d+(\.\d{1,4})?\)$/);
      expect(errors).toEqual([]);
      await context.close();
    });
  }

  it("plays the entrance on node bodies, never on the node groups that carry the place", async () => {
    const { page, context } = await openEditor(browser, server.url);
    const names = await page.evaluate(() => {
      // Opening the map plays the entrance on its next paint, which the opening does at once.
      window.__mm!.openMap(window.__mm!.currentMap()!.id);
      const groups = Array.from(document.querySelectorAll("#nodes > .node.reveal"));
      return {
        revealed: groups.length,
        groups: Array.from(new Set(groups.map((g) => getComputedStyle(g).animationName))),
        bodies: Array.from(new Set(groups.map((g) => getComputedStyle(g.querySelector(".node-body")!).animationName))),
        branches: Array.from(new Set(Array.from(document.querySelectorAll("#branches > .branch.reveal")).map((b) => getComputedStyle(b).animationName))),
        // Branches lie under every node: fading a branch group's own opacity
        // would make the browser re-layer the whole drawing on each frame.
        branchProps: Array.from(new Set(document.getAnimations()
          .filter((a) => (a as CSSAnimation).animationName === "branchIn")
          .flatMap((a) => (a.effect as KeyframeEffect).getKeyframes().flatMap((k) => Object.keys(k)))
          .filter((k) => !["offset", "computedOffset", "easing", "composite"].includes(k)))).sort(),
      };
    });
    expect(names).toEqual({ revealed: 23, groups: ["none"], bodies: ["nodeIn"], branches: ["branchIn"], branchProps: ["fillOpacity", "strokeOpacity"] });
    await context.close();
  });

  it("leaves no entrance animation in effect once it has played", async () => {
    // An animation that keeps filling after its end makes the browser repaint
    // the whole drawing on every later frame, so a played entrance must let go.
    const { page, context } = await openEditor(browser, server.url);
    const left = await page.evaluate(() => {
      window.__mm!.openMap(window.__mm!.currentMap()!.id);
      const stage = document.getElementById("stage")!;
      const onStage = () => document.getAnimations().filter((a) => {
        const target = (a.effect as KeyframeEffect | null)?.target;
        return !!target && stage.contains(target);
      });
      const started = onStage().length;
      for (const a of onStage()) a.finish();
      return { started, afterwards: onStage().length };
    });
    expect(left.started).toBeGreaterThan(20);
    expect(left.afterwards).toBe(0);
    await context.close();
  });

  it("closing a rename field takes the entrance marks off what was revealed, without a look through the layers", async () => {
    const { page, context } = await openEditor(browser, server.url);
    const got = await page.evaluate(() => {
      const key = (target: EventTarget, key: string) => target.dispatchEvent(new KeyboardEvent("keydown", { key, code: key, bubbles: true, cancelable: true }));
      const marks = () => ({
        reveal: Array.from(document.querySelectorAll("#stage .reveal"), (g) => g.getAttribute("data-id") ?? "branch " + g.getAttribute("data-child")).sort(),
        staggered: document.querySelectorAll("#nodes .node-body[style], #branches > [style*='animation-delay']").length,
        editing: document.querySelectorAll("#stage .is-editing").length,
      });
      // Every selector query made while the field closes, on the document or inside the drawing.
      const asked: string[] = [];
      const watch = <T extends object>(proto: T, name: "querySelector" | "querySelectorAll") => {
        const own = (proto as Record<string, (s: string) => unknown>)[name];
        (proto as Record<string, unknown>)[name] = function (this: Node, selector: string) {
          if (this === document || document.getElementById("stage")?.contains(this)) asked.push(selector);
          return own.call(this, selector);
        };
      };
      for (const proto of [Document.prototype, Element.prototype]) {
        watch(proto, "querySelector");
        watch(proto, "querySelectorAll");
      }
      const mm = window.__mm!;
      const closing = (name: string) => {
        asked.length = 0;
        key(document.activeElement!, name);
        return { asked: asked.filter((q) => /#nodes|#branches|\.reveal/.test(q)), ...marks() };
      };
      // Right after the map's staggered entrance: the delays go by a repaint.
      mm.openMap(mm.currentMap()!.id);
      const before = marks();
      mm.setSelected(mm.currentMap()!.rootId);
      key(document, "F2");
      const afterEntrance = closing("Escape");
      // A new node plays its own entrance; closing its field unchanged takes that mark off.
      document.getElementById("canvas")!.focus();
      key(document, "Tab");
      const added = marks();
      const afterAdd = closing("Escape");
      return { before, afterEntrance, added, afterAdd };
    });
    expect(got.before.reveal.length).toBeGreaterThan(20);
    expect(got.before.staggered).toBeGreaterThan(20);
    expect(got.afterEntrance).toEqual({ asked: [], reveal: [], staggered: 0, editing: 0 });
    expect(got.added.reveal).toHaveLength(2);
    expect(got.added.editing).toBe(1);
    expect(got.afterAdd).toEqual({ asked: [], reveal: [], staggered: 0, editing: 0 });
    await context.close();
  });

  it("writes aria levels, set sizes and positions from the visible tree", async () => {
    const { page, context } = await openEditor(browser, server.url);
    const rows = await page.evaluate(() => {
      const map = window.__mm!.currentMap()!;
      const pick = (text: string) => {
        const id = Object.values(map.nodes).find((n) => n.text === text)!.id;
        const g = document.querySelector(`#nodes > .node[data-id="${id}"]`)!;
        return ["aria-level", "aria-setsize", "aria-posinset", "aria-expanded", "aria-selected"].map((a) => g.getAttribute(a));
      };
      return ["Kyoto in autumn", "Before we go", "Places", "Fushimi Inari", "Torii gates", "Notes"].map(pick);
    });
    expect(rows).toEqual([
      ["1", "1", "1", "true", "true"],
      ["2", "5", "1", "true", "false"],
      ["2", "5", "2", "true", "false"],
      ["3", "4", "1", "true", "false"],
      ["4", "1", "1", null, "false"],
      ["2", "5", "5", "true", "false"],
    ]);
    await context.close();
  });

  it("lights the chain of a hovered main branch and dims the rest", async () => {
    const { page, context } = await openEditor(browser, server.url);
    const counts = await page.evaluate(() => {
      const map = window.__mm!.currentMap()!;
      const food = Object.values(map.nodes).find((n) => n.text === "Food")!.id;
      window.__mm!.hover(food);
      const groups = Array.from(document.querySelectorAll("#branches > .branch"));
      const hot = groups.filter((g) => g.classList.contains("hot"));
      return {
        hot: hot.length,
        dim: groups.filter((g) => g.classList.contains("dim")).length,
        hotOnTop: groups.slice(-hot.length).every((g) => g.classList.contains("hot")),
        hotIds: hot.map((g) => map.nodes[g.getAttribute("data-child")!].text).sort(),
      };
    });
    expect(counts).toEqual({ hot: 4, dim: 23 - 2 - 3, hotOnTop: true, hotIds: ["Food", "Kaiseki dinner", "Kissa coffee", "Nishiki market"] });
    // A repaint keeps the highlight; a drawing switch clears it.
    const after = await page.evaluate(() => {
      window.__mm!.render();
      const kept = document.querySelectorAll("#branches > .branch.hot").length;
      window.__mm!.setMapView("classic", { instant: true });
      return [kept, document.querySelectorAll("#branches > .hot, #branches > .dim").length];
    });
    expect(after).toEqual([4, 0]);
    await context.close();
  });

  it("lets the layer's watch take no note per branch group when the highlight is lit or cleared by a look at every group", async () => {
    const { page, context } = await openEditor(browser, server.url);
    const seen = await page.evaluate(() => {
      const mm = window.__mm!;
      const map = mm.currentMap()!;
      const food = Object.values(map.nodes).find((n) => n.text === "Food")!.id;
      // Notes of class changes on branch groups, as any watch of the page takes them in.
      let notes = 0;
      const take = MutationObserver.prototype.takeRecords;
      MutationObserver.prototype.takeRecords = function () {
        const list = take.call(this);
        for (const m of list) if (m.type === "attributes" && (m.target as Element).parentElement?.id === "branches") notes++;
        return list;
      };
      const classes = () => Array.from(document.querySelectorAll("#branches > .branch")).map((g) => g.getAttribute("class"));
      try {
        // Lit from no highlight, then cleared: each a look at every branch group.
        mm.hover(food);
        const lit = [document.querySelectorAll("#branches > .hot").length, document.querySelectorAll("#branches > .dim").length];
        mm.hover(null as never);
        const cleared = classes();
        // A repaint after both draws the groups as they stand.
        mm.render();
        return { notes, lit, cleared: cleared.filter((c) => /\b(hot|dim)\b/.test(c ?? "")).length, same: classes().join("|") === cleared.join("|") };
      } finally {
        MutationObserver.prototype.takeRecords = take;
      }
    });
    expect(seen).toEqual({ notes: 0, lit: [4, 18], cleared: 0, same: true });
    await context.close();
  });

  it("moves the highlight from chain to chain as a paint with it draws the branches", async () => {
    const { page, context } = await openEditor(browser, server.url);
    const wrong = await page.evaluate(() => {
      const mm = window.__mm!;
      let seed = 7;
      const rand = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
      const layer = () => Array.from(document.querySelectorAll("#branches > .branch"));
      const shown = () => layer().map((g) => `${g.getAttribute("data-child")} ${g.getAttribute("class")}`);
      // The drawing order without a highlight, read after one is cleared by a look at every group.
      let order: string[] = [];
      const unlit = () => {
        mm.hover(null as never);
        mm.render();
        order = layer().map((g) => g.getAttribute("data-child")!);
      };
      // A chain lit: its ancestors below the root, itself and its children, hot and on top.
      const want = (id: string) => {
        const map = mm.currentMap()!;
        const chain = new Set(Object.values(map.nodes).filter((n) => n.parent === id).map((n) => n.id));
        for (let cur = map.nodes[id]; cur && cur.parent; cur = map.nodes[cur.parent]) chain.add(cur.id);
        const cls = (c: string) => (layer().find((g) => g.getAttribute("data-child") === c)!.getAttribute("class") ?? "").replace(/ (hot|dim)\b/g, "");
        const back = order.filter((c) => !chain.has(c)).map((c) => `${c} ${cls(c)} dim`);
        return [...back, ...order.filter((c) => chain.has(c)).map((c) => `${c} ${cls(c)} hot`)];
      };
      const out: Array<{ step: number; did: string; got: string[]; want: string[] }> = [];
      const ids = () => Object.keys(mm.currentMap()!.nodes);
      unlit();
      let lit = ids()[1]!;
      mm.hover(lit);
      for (let step = 0; step < 60; step++) {
        const all = ids();
        const id = all[Math.floor(rand() * all.length)]!;
        const r = rand();
        let did = "";
        // Now and then a repaint of a changed tree with the highlight on (its chain may grow),
        // or one after the move.
        if (r < 0.2) {
          const under = rand() < 0.5 ? lit : all[Math.floor(rand() * all.length)]!;
          mm.addChild(under);
          mm.render();
          did += `add under ${under}, `;
        }
        mm.hover(id);
        did += `hover ${id}`;
        if (r > 0.8) {
          mm.render();
          did += ", repaint";
        }
        const got = shown();
        // What lighting the chain with a look at every group gives, from no highlight.
        unlit();
        const expected = want(id);
        if (got.join("|") !== expected.join("|")) out.push({ step, did, got, want: expected });
        mm.hover(id);
        lit = id;
      }
      return out.slice(0, 2);
    });
    expect(wrong).toEqual([]);
    await context.close();
  });

  it("shows a folded branch's descendant count in a badge", async () => {
    const { page, context } = await openEditor(browser, server.url);
    const badge = await page.evaluate(() => {
      const map = window.__mm!.currentMap()!;
      const places = Object.values(map.nodes).find((n) => n.text === "Places")!;
      places.folded = true;
      window.__mm!.noteNodeWrite(places.id);
      window.__mm!.render();
      const fold = document.querySelector(`#nodes .n-fold[data-fold="${places.id}"]`)!;
      return {
        cls: fold.getAttribute("class"),
        text: fold.querySelector(".n-fold-txt")?.textContent,
        width: Number(fold.querySelector(".n-fold-bg")?.getAttribute("width")),
        visible: window.__mm!.visibleIds().size,
        painted: document.querySelectorAll("#nodes > .node").length,
        expanded: document.querySelector(`#nodes > .node[data-id="${places.id}"]`)!.getAttribute("aria-expanded"),
      };
    });
    expect(badge).toEqual({ cls: "n-fold closed", text: "5", width: 18, visible: 18, painted: 18, expanded: "false" });
    await context.close();
  });
});
