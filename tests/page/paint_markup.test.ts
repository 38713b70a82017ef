import { describe, expect, it } from "vitest";
import { createTextGeometry } from "../../page/src/layout/text";
import { childIndex } from "../../page/src/model/tree";
import { outlineMarkup } from "../../page/src/outline/outline";
import type { NodeMetrics, Scene, SceneItem } from "../../page/src/paint/layout-api";
import { groupMarkup, layerMarkup, paintClassicLink as paintLink, revealDelay, revealStep, sceneMarkup as paintLayers, type PaintInput } from "../../page/src/paint/paint";
import { esc, tag } from "../../page/src/paint/markup";
import { contrastRatio, themeColours } from "../../page/src/theme/colour";
import { mapOf } from "./model_fixtures";

// Text widths here are 7 px per character, so the fixtures stay exact.
const text = createTextGeometry((_font, t) => 7 * t.length);

const theme = themeColours(false, true, "#f5f5f7");

function metrics(depth: number, label: string, shape: NodeMetrics["shape"] = "frame"): NodeMetrics {
  return { depth, shape, boxed: true, lines: [label], size: 15, weight: 600, lh: 19, family: "Inter", tw: 7 * label.length, th: 19, w: 100, h: 36, r: 18, portDy: 0, color: "#4C5BD4" };
}

/** A Classic scene laid out by hand: the root at (0, 0), children to the right or left. */
function classicScene(map = mapOf([
  ["r", null, "Root"],
  ["a", "r", "Alpha"],
  ["b", "r", "Beta", { folded: true }],
  ["b1", "b", "B one"],
  ["b2", "b1", "B two"],
  ["c", "r", "Gamma"],
])): Scene {
  map.view = "classic";
  const kids = childIndex(map);
  const vis = new Set(["r", "a", "b", "c"]);
  const info = new Map<string, SceneItem>();
  const root: SceneItem = { id: "r", m: metrics(0, "Root"), kids: 3, side: 0, A: { x: 0, y: 0 }, C: { x: 0, y: 0 }, box: { x: -50, y: -18, w: 100, h: 36 }, bend: 0 };
  info.set("r", root);
  const place = (id: string, side: 1 | -1, y: number) => {
    const A = { x: side * 110, y };
    const C = { x: A.x + side * 50, y };
    info.set(id, { id, m: metrics(1, map.nodes[id].text), kids: 0, side, A, C, box: { x: C.x - 50, y: y - 18, w: 100, h: 36 }, parent: root, bend: 0 });
  };
  place("a", 1, -60);
  place("b", 1, 0);
  place("c", -1, 60);
  return { map, view: "classic", idx: { kids, depth: new Map([["r", 0], ["a", 1], ["b", 1], ["c", 1]]), color: new Map(), vis }, info, order: ["r", "a", "b", "c"] };
}

/** Both layers of a scene as markup text. */
function sceneMarkup(scene: Scene, inp: PaintInput): { branches: string; nodes: string } {
  const layers = paintLayers(scene, inp);
  return { branches: layerMarkup(layers.branches), nodes: layerMarkup(layers.nodes) };
}

const paintClassicLink = (...args: Parameters<typeof paintLink>) => groupMarkup(paintLink(...args));

function input(extra: Partial<PaintInput> = {}): PaintInput {
  return { theme, text, selected: "a", selectedIds: new Set(["a"]), editingId: null, findHighlightId: null, reveal: false, revealOnce: new Set(), ...extra };
}

/** Parses markup into a throwaway element tree using a tiny tag reader (node has no DOM). */
function groups(markup: string, cls: string): string[] {
  return markup.match(new RegExp(`<g class="${cls}[^"]*"[^>]*>`, "g")) ?? [];
}

describe("painting a Classic scene", () => {
  it("paints one branch per non-root item and the nodes deepest first with the root last", () => {
    const { branches, nodes } = sceneMarkup(classicScene(), input());
    expect(groups(branches, "branch").map((g) => /data-child="([^"]+)"/.exec(g)?.[1])).toEqual(["a", "b", "c"]);
    const order = groups(nodes, "node ").map((g) => /data-id="([^"]+)"/.exec(g)?.[1]);
    expect(order).toEqual(["a", "b", "c", "r"]);
  });

  it("gives every node group its classes and accessibility attributes", () => {
    const { nodes } = sceneMarkup(classicScene(), input({ editingId: "c" }));
    const byId = Object.fromEntries(groups(nodes, "node ").map((g) => [/data-id="([^"]+)"/.exec(g)?.[1], g]));
    const cases: Array<[string, string, Record<string, string | null>]> = [
      ["r", "node v-classic d0 is-root boxed shape-frame", { "aria-level": "1", "aria-setsize": "1", "aria-posinset": "1", "aria-selected": "false", "aria-expanded": "true" }],
      ["a", "node v-classic d1 boxed shape-frame selected", { "aria-level": "2", "aria-setsize": "3", "aria-posinset": "1", "aria-selected": "true", "aria-expanded": null }],
      ["b", "node v-classic d1 boxed shape-frame", { "aria-posinset": "2", "aria-expanded": "false" }],
      ["c", "node v-classic d1 boxed shape-frame is-editing", { "aria-posinset": "3", "aria-label": "Gamma", transform: "translate(-110 60)" }],
    ];
    for (const [id, cls, attrs] of cases) {
      expect(byId[id]).toContain(`class="${cls}"`);
      expect(byId[id]).toContain('role="treeitem"');
      expect(byId[id]).toContain('tabindex="-1"');
      for (const [name, value] of Object.entries(attrs)) {
        if (value === null) expect(byId[id]).not.toContain(`${name}=`);
        else expect(byId[id]).toContain(`${name}="${value}"`);
      }
    }
  });

  it("draws link paths from the parent's exit point with rounded numbers", () => {
    const scene = classicScene();
    const link = (id: string) => / d="([^"]+)"/.exec(paintClassicLink(scene.info.get(id) as SceneItem, theme, "", null))?.[1];
    // Exit right at x 50, anchor at x 110 (k = max(18, 30)); left exit at -50, anchor -110.
    expect(link("a")).toBe("M48 0L50 0C80 0 80 -60 110 -60");
    expect(link("c")).toBe("M-48 0L-50 0C-80 0 -80 60 -110 60");
    const near = scene.info.get("a") as SceneItem;
    near.A = { x: 60.004, y: -0.001 };
    // Half the horizontal distance is 5: the control reach is raised to 18.
    expect(/ d="([^"]+)"/.exec(paintClassicLink(near, theme, "", null))?.[1]).toBe("M48 0L50 0C68 0 42 0 60 0");
  });

  it("puts the fold badge with the descendant count and the add buttons beside the edge", () => {
    const { nodes } = sceneMarkup(classicScene(), input());
    // b is folded with 2 descendants: the badge text is 2, at least 18 px wide, grown to the right
    // from 2 px past its card edge (edge 100 relative to the anchor, centre 102 + 9).
    expect(nodes).toMatch(/<g class="n-fold closed" data-fold="b" transform="translate\(111 0\)">/);
    expect(nodes).toMatch(/<rect class="n-fold-bg" x="-9" y="-8" width="18" height="16" rx="8"\/><text class="n-fold-txt"[^>]*>2<\/text>/);
    // b has children: add button 34 px out from its edge (160 + 34 relative to its anchor = 134).
    expect(nodes).toContain('<g class="n-plus" transform="translate(134 0)" data-add="b">');
    // a has none: 16 px out.
    expect(nodes).toContain('<g class="n-plus" transform="translate(116 0)" data-add="a">');
    // c grows left: minus side.
    expect(nodes).toContain('<g class="n-plus" transform="translate(-116 0)" data-add="c">');
    // The root's open children: the add button 15 px below its card.
    expect(nodes).toContain('<g class="n-plus" transform="translate(0 33)" data-add="r">');
  });

  it("a folded root shows its badge below the card instead of the add button", () => {
    const scene = classicScene();
    scene.map.nodes.r.folded = true;
    const { nodes } = sceneMarkup(scene, input());
    expect(nodes).toContain('data-fold="r" transform="translate(0 33)"');
    expect(nodes).not.toContain('data-add="r"');
  });

  it("writes the reveal class and staggered delays", () => {
    const { branches, nodes } = sceneMarkup(classicScene(), input({ reveal: true }));
    expect(groups(branches, "branch v-classic reveal")).toHaveLength(3);
    expect(nodes.match(/class="node-body" style="animation-delay:(\d+)ms"/g)?.length).toBe(4);
    expect(branches).toContain('data-child="c" style="--b:');
    expect(branches).toMatch(/data-child="c" style="[^"]*animation-delay:72ms"/);
    const once = sceneMarkup(classicScene(), input({ revealOnce: new Set(["b"]) }));
    expect(groups(once.branches, "branch v-classic reveal")).toHaveLength(1);
    expect(once.nodes).not.toContain("animation-delay");
  });

  it("rings the found node", () => {
    const { nodes } = sceneMarkup(classicScene(), input({ findHighlightId: "a" }));
    expect(nodes).toContain('<rect class="find-ring" x="104" y="-84" width="112" height="48" rx="10"');
  });

  it("paints a node colour near the canvas colour shifted to 3:1, in its branch, its tints and its find ring", () => {
    const cases: Array<[string, ReturnType<typeof themeColours>]> = [
      ["#ffffff", themeColours(false, true, "#fafaf8")],
      ["#ffffff", themeColours(false, false, "#fafaf8")],
      ["#333333", themeColours(true, false, "#1c1c1e")],
      ["#000000", themeColours(true, true, "#1c1c1e")],
    ];
    for (const [colour, canvas] of cases) {
      const scene = classicScene();
      const a = scene.info.get("a") as SceneItem;
      a.m = { ...a.m, color: colour };
      const { branches, nodes } = sceneMarkup(scene, input({ theme: canvas, findHighlightId: "a" }));
      const branch = groups(branches, "branch").find((g) => g.includes('data-child="a"')) ?? "";
      const node = groups(nodes, "node ").find((g) => g.includes('data-id="a"')) ?? "";
      const ring = /class="find-ring"[^>]*style="--t:([^"]+)"/.exec(nodes)?.[1] ?? "";
      const ink = /--b:(#[0-9a-f]{6})/.exec(branch)?.[1] ?? "";
      const tint = /--t:(#[0-9a-f]{6})/.exec(node)?.[1] ?? "";
      for (const drawn of [ink, tint, ring]) expect(contrastRatio(drawn, canvas.bg), `${colour} on ${canvas.bg}: ${drawn}`).toBeGreaterThanOrEqual(3);
      // What is stored is not touched.
      expect(a.m.color).toBe(colour);
    }
  });

  it("escapes node texts and ids", () => {
    const evil = '<img src=x onerror="alert(1)">';
    const map = mapOf([
      ["r", null, "Root"],
      ['a"><svg onload=alert(1)>', "r", evil],
    ]);
    const scene = classicScene(mapOf([["r", null, "Root"], ["a", "r", "A"], ["b", "r", "B"], ["c", "r", "C"]]));
    const it = scene.info.get("a") as SceneItem;
    const id = 'a"><svg onload=alert(1)>';
    it.id = id;
    it.m.lines = [evil];
    scene.map.nodes[id] = { ...map.nodes[id] };
    scene.order = ["r", id, "b", "c"];
    scene.info = new Map(scene.order.map((k) => [k, k === id ? it : scene.info.get(k)!]));
    const { branches, nodes } = sceneMarkup(scene, input({ selected: id, selectedIds: new Set([id]) }));
    for (const text of [branches, nodes]) {
      expect(text).not.toContain("<img");
      expect(text).not.toContain("<svg");
    }
    expect(nodes).toContain("&lt;img src=x onerror=&quot;alert(1)&quot;&gt;");
    expect(nodes).toContain('data-id="a&quot;&gt;&lt;svg onload=alert(1)&gt;"');
  });
});

describe("markup values", () => {
  it.each([
    ["a plain value as it is", "node v-classic d3", "node v-classic d3"],
    ["a number", 12.5, "12.5"],
    ["nothing as empty", null, ""],
    ["&", "Q&A", "Q&amp;A"],
    ["<", "<", "&lt;"],
    [">", "a>b", "a&gt;b"],
    ['"', 'say "hi"', "say &quot;hi&quot;"],
    ["'", "it's", "it&#39;s"],
    ["every one, repeated", `&<>"'&<>"'`, "&amp;&lt;&gt;&quot;&#39;&amp;&lt;&gt;&quot;&#39;"],
    ["an escaped text again", "&amp;", "&amp;amp;"],
  ])("escapes %s", (_name, value, want) => {
    expect(esc(value)).toBe(want);
    // The same in attribute values and texts, one call after another (a missing attribute is left out).
    if (typeof value === "string") expect(tag("text", { "aria-label": value }, esc(value))).toBe(`<text aria-label="${want}">${want}</text>`);
  });
});

describe("reveal timing", () => {
  const cases: Array<[number, number]> = [
    [10, 24],
    [100, 9],
    [40, 16],
    [1, 24],
  ];
  for (const [count, step] of cases) it(`${count} items step ${step} ms`, () => expect(revealStep(count, true)).toBe(step));
  it("no step without a reveal and delays capped at 720 ms", () => {
    expect(revealStep(10, false)).toBe(0);
    expect(revealDelay(99, 9)).toBe(720);
    expect(revealDelay(3, 24)).toBe(72);
  });
});

describe("outline rows", () => {
  const map = () =>
    mapOf([
      ["r", null, "Root", { color: "#112233" }],
      ["a", "r", "Alpha", { note: 'Say "<b>hi</b>"' }],
      ["a1", "a", "Deep"],
      ["f", "r", "Folded", { folded: true }],
      ["f1", "f", "x"],
      ["f2", "f", "y"],
      ["f3", "f", "z"],
    ]);
  const rows = (html: string) => html.match(/<div class="ol-row[^"]*"[^>]*>/g) ?? [];

  it("lists visible nodes in tree order with indents of 10 + 21 per level", () => {
    const html = outlineMarkup(map(), "a");
    const r = rows(html);
    expect(r.map((x) => /data-id="([^"]+)"/.exec(x)?.[1])).toEqual(["r", "a", "a1", "f"]);
    expect(r.map((x) => /padding-left:(\d+)px/.exec(x)?.[1])).toEqual(["10", "31", "52", "31"]);
    expect(r[1]).toContain('class="ol-row sel"');
    expect(r[1]).toContain('aria-selected="true"');
  });

  it("shows chevrons, counts, dots and note markers", () => {
    const html = outlineMarkup(map(), null);
    const row = (id: string) => html.split('<div class="ol-row').find((x) => x.includes(`data-id="${id}"`)) ?? "";
    expect(row("f")).toContain('class="ol-chev closed" data-fold="f" aria-label="Unfold"');
    expect(row("f")).toContain('<span class="ol-count">3</span>');
    expect(row("a1")).toContain('class="ol-chev blank" data-fold="a1" aria-label="Fold"');
    expect(row("a1")).not.toContain("ol-count");
    expect(row("r")).toContain("background:#112233");
    expect(row("r")).toContain('class="ol-label root"');
    expect(row("a")).toContain('title="Say &quot;&lt;b&gt;hi&lt;/b&gt;&quot;"');
    expect(html).not.toContain("<b>");
  });

  it("says how to get an outline without a map", () => {
    expect(outlineMarkup(undefined, null)).toBe('<div class="ol-empty">Open or create a map to see the outline.</div>');
  });
});

describe("painting only what the window shows", () => {
  // The window and its margin lie left of the root: they reach Gamma (and its link), not the root or Alpha and Beta.
  const near = { x: -600, y: -200, w: 460, h: 400 };
  const seen = { x: -500, y: -100, w: 340, h: 200 };

  it("paints items outside the near part as shells with their classes, ids, accessible facts and place", () => {
    const layers = paintLayers(classicScene(), input({ near, seen }));
    const node = (id: string) => layers.nodes.find((g) => g.key === id)!;
    const branch = (id: string) => layers.branches.find((g) => g.key === id)!;
    const complete = paintLayers(classicScene(), input());
    const full = (id: string) => complete.nodes.find((g) => g.key === id)!;
    // Inside: exactly what a paint of everything gives.
    expect(groupMarkup(node("c"))).toBe(groupMarkup(full("c")));
    expect(groupMarkup(branch("c"))).toBe(groupMarkup(complete.branches.find((g) => g.key === "c")!));
    // Outside: the group without content or tint variables, every other attribute as painted.
    for (const id of ["r", "a", "b"]) {
      expect(node(id).kids).toEqual([]);
      const { style, ...rest } = full(id).attrs;
      expect(style).toMatch(/--t:/);
      expect(node(id).attrs).toEqual(rest);
      if (id !== "r") expect(branch(id)).toEqual({ key: id, tag: "g", attrs: { class: "branch v-classic", "data-child": id }, kids: [] });
    }
  });

  it("keeps what it is asked to keep complete, and plays the entrance only for what reaches into the window", () => {
    const layers = paintLayers(classicScene(), input({ near, seen, keep: new Set(["b"]), reveal: true }));
    const cls = (id: string) => String(layers.nodes.find((g) => g.key === id)!.attrs.class);
    expect(layers.nodes.find((g) => g.key === "b")!.kids.length).toBe(1);
    expect(layers.branches.find((g) => g.key === "b")!.kids.length).toBe(1);
    expect(["r", "a", "b", "c"].map((id) => cls(id).endsWith(" reveal"))).toEqual([false, false, false, true]);
  });

  it("without shells paints only the complete groups, each as a paint with shells draws it", () => {
    const kept = { near, seen, keep: new Set(["b"]), findHighlightId: "a" };
    const withShells = paintLayers(classicScene(), input(kept));
    const alone = paintLayers(classicScene(), input({ ...kept, shells: false }));
    const markups = (groups: { kids: unknown[]; tag: string }[]) => groups.map((g) => groupMarkup(g as never));
    // Complete groups have content; the find ring is complete without any.
    const complete = (groups: typeof withShells.nodes) => markups(groups.filter((g) => g.kids.length > 0 || g.tag === "rect"));
    expect(markups(alone.nodes)).toEqual(complete(withShells.nodes));
    expect(markups(alone.branches)).toEqual(complete(withShells.branches));
    expect(alone.nodes.map((g) => g.key)).toEqual(["b", "c", "\u0000find-ring"]);
    expect(alone.branchOrder).toEqual(["b", "c"]);
  });
});
