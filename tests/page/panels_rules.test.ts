import { describe, expect, it } from "vitest";
import { colorMenuPosition, colorMenuTitle, colorName, colorMenuMarkup } from "../../page/src/panels/color-menu";
import { confirmKeyAction, wrapFocusIndex } from "../../page/src/panels/confirm";
import { clampMenu, contextEntries } from "../../page/src/panels/context-menu";
import { topLayer, type Layer } from "../../page/src/panels/layers";
import { normContrastChoice, normThemeChoice, settingsMenuPosition } from "../../page/src/panels/menus";
import { overlapArea, TOOLS_GAP, toolbarPlacement, toolbarReach } from "../../page/src/panels/node-tools";
import { seededRandom } from "./helpers/seeded-random";
import { mapOf } from "./model_fixtures";

describe("confirmation sheet keys", () => {
  it.each([
    ["Escape", {}, "cancel"],
    ["Enter", {}, "accept"],
    ["Enter", { cancelFocused: true }, "cancel"],
    ["Enter", { repeat: true }, "ignore"],
    ["Enter", { repeat: true, cancelFocused: true }, "ignore"],
    ["Tab", {}, "next"],
    ["Tab", { shift: true }, "previous"],
    ["Shift", {}, "pass"],
    ["Meta", {}, "pass"],
    ["Control", {}, "pass"],
    ["Alt", {}, "pass"],
    ["a", {}, "swallow"],
    ["ArrowDown", {}, "swallow"],
    ["Delete", {}, "swallow"],
  ] as const)("%s %o -> %s", (key, opts, want) => {
    expect(confirmKeyAction(key, opts)).toBe(want);
  });

  it.each([
    [0, 2, 1, 1],
    [1, 2, 1, 0],
    [0, 2, -1, 1],
    [1, 2, -1, 0],
    [-1, 2, 1, 0],
    [-1, 2, -1, 0],
    [0, 0, 1, -1],
  ] as const)("focus from %i among %i, step %i -> %i", (from, count, step, want) => {
    expect(wrapFocusIndex(from, count, step)).toBe(want);
  });
});

describe("theme and contrast choices", () => {
  it.each([
    ["system", "system"],
    ["light", "light"],
    ["dark", "dark"],
    ["Dark", "system"],
    ["", "system"],
    [null, "system"],
  ])("theme %o -> %s", (value, want) => expect(normThemeChoice(value)).toBe(want));

  it.each([
    ["crisp", "crisp"],
    ["soft", "soft"],
    ["SOFT", "crisp"],
    [undefined, "crisp"],
  ])("contrast %o -> %s", (value, want) => expect(normContrastChoice(value)).toBe(want));

  it("opens the settings menu above its button, at least 8 px from the top and left", () => {
    expect(settingsMenuPosition({ left: 200, top: 800 }, 300)).toEqual({ left: 200, top: 494 });
    expect(settingsMenuPosition({ left: 2, top: 100 }, 300)).toEqual({ left: 8, top: 8 });
  });
});

describe("colour menu", () => {
  it.each([
    ["#4C5BD4", false, "Indigo"],
    ["#4B5563", true, "Graphite"],
    ["#123456", false, "Custom"],
    ["#4c5bd4", false, "Custom"],
    [null, true, "Default grey"],
    [null, false, "Inherited"],
  ] as const)("names %s (root %s) %s", (color, isRoot, want) => {
    expect(colorName(color, isRoot)).toBe(want);
  });

  it("titles the root and branches, with the highlighted count only when the node is one of several", () => {
    expect(colorMenuTitle(true, new Set(["r"]), "r")).toBe("Cover accent");
    expect(colorMenuTitle(false, new Set(["a", "b", "c"]), "b")).toBe("Branch color (3)");
    expect(colorMenuTitle(false, new Set(["a", "c"]), "b")).toBe("Branch color");
  });

  it("offers Default grey instead of inheriting on the root, and marks the stored swatch", () => {
    const map = mapOf([
      ["r", null, "Root"],
      ["a", "r", "A", { color: "#128C86" }],
    ]);
    const root = colorMenuMarkup(map, "r", new Set(["r"]));
    expect(root).toContain("Default grey");
    expect(root).not.toContain("Inherit from parent");
    expect(root).not.toMatch(/swatch inherit on/);
    const branch = colorMenuMarkup(map, "a", new Set(["a"]));
    expect(branch).toContain("Inherit from parent");
    expect(branch.match(/cm-swatch on/g)).toHaveLength(1);
    expect(branch).toContain('class="cm-swatch on" data-color="#128C86"');
    expect(branch.match(/class="cm-swatch/g)).toHaveLength(16);
  });

  const viewport = { w: 1000, h: 800 };
  const size = { w: 236, h: 240 };
  it.each([
    ["centred below", { left: 400, right: 440, top: 100, bottom: 130 }, { left: 302, top: 138 }],
    ["kept 8 px from the left", { left: 0, right: 20, top: 100, bottom: 130 }, { left: 8, top: 138 }],
    ["kept 8 px from the right", { left: 980, right: 1000, top: 100, bottom: 130 }, { left: 756, top: 138 }],
    ["above near the bottom", { left: 400, right: 440, top: 700, bottom: 730 }, { left: 302, top: 452 }],
    ["above but not past the top", { left: 400, right: 440, top: 100, bottom: 600 }, { left: 302, top: 8 }],
  ])("%s", (_name, anchor, want) => {
    expect(colorMenuPosition(anchor, size, viewport)).toEqual(want);
  });
});

describe("node toolbar placement", () => {
  const bar = { w: 142, h: 36 };
  const canvas = { w: 800, h: 600 };

  it("measures overlaps", () => {
    expect(overlapArea({ x: 0, y: 0, w: 10, h: 10 }, { x: 5, y: 5, w: 10, h: 10 })).toBe(25);
    expect(overlapArea({ x: 0, y: 0, w: 10, h: 10 }, { x: 10, y: 0, w: 10, h: 10 })).toBe(0);
  });

  it("goes below without obstacles, with its pointer facing the node", () => {
    expect(toolbarPlacement(400, 300, 40, bar, canvas, [])).toEqual({ x: 329, y: 333, pos: "below" });
  });

  it("goes above when the node below is in the way", () => {
    const below = { x: 300, y: 330, w: 200, h: 40 };
    expect(toolbarPlacement(400, 300, 40, bar, canvas, [below])).toEqual({ x: 329, y: 231, pos: "above" });
  });

  it("stays below when both sides are covered equally", () => {
    const below = { x: 300, y: 330, w: 200, h: 40 };
    const above = { x: 300, y: 230, w: 200, h: 40 };
    expect(toolbarPlacement(400, 300, 40, bar, canvas, [below, above]).pos).toBe("below");
  });

  it("near the bottom edge, where below is clamped up onto other nodes, goes above", () => {
    // Below would be at y 573 but is clamped to 600 - 36 - 38 = 526, onto the neighbour.
    const neighbour = { x: 300, y: 515, w: 200, h: 30 };
    const at = toolbarPlacement(400, 540, 40, bar, canvas, [neighbour]);
    expect(at.pos).toBe("above");
    expect(at.y).toBe(540 - 20 - 36 - 13);
  });

  it("clamps into the canvas sideways", () => {
    expect(toolbarPlacement(5, 300, 40, bar, canvas, []).x).toBe(10);
    expect(toolbarPlacement(795, 300, 40, bar, canvas, []).x).toBe(800 - 142 - 10);
  });

  it("places the same with only the boxes that overlap its reach as with every box", () => {
    // Boxes everywhere, many of them just outside where the toolbar may go (within the 3 px it grows them by).
    const rand = seededRandom(11);
    for (let round = 0; round < 200; round++) {
      const sx = rand() * 820 - 10;
      const sy = rand() * 620 - 10;
      const nodeH = 20 + rand() * 40;
      const boxes = Array.from({ length: 40 }, () => ({ x: rand() * 900 - 50, y: rand() * 700 - 50, w: 20 + rand() * 200, h: 10 + rand() * 40 }));
      const reach = toolbarReach(sx, sy, nodeH, bar, canvas);
      const near = boxes.filter((b) => overlapArea(b, reach) > 0);
      expect(near.length).toBeLessThan(boxes.length);
      expect(toolbarPlacement(sx, sy, nodeH, bar, canvas, near)).toEqual(toolbarPlacement(sx, sy, nodeH, bar, canvas, boxes));
      // Every box that, grown by 3 px, covers part of either place is in the reach.
      const clampX = (x: number) => Math.min(Math.max(x, 10), canvas.w - bar.w - 10);
      const clampY = (y: number) => Math.min(Math.max(y, 10), canvas.h - bar.h - 38);
      const places = [sy + nodeH / 2 + TOOLS_GAP, sy - nodeH / 2 - bar.h - TOOLS_GAP].map((y) => ({ x: clampX(sx - bar.w / 2), y: clampY(y), w: bar.w, h: bar.h }));
      for (const b of boxes) {
        const grown = { x: b.x - 3, y: b.y - 3, w: b.w + 6, h: b.h + 6 };
        if (places.some((p) => overlapArea(p, grown) > 0)) expect(overlapArea(b, reach), JSON.stringify(b)).toBeGreaterThan(0);
      }
    }
  });
});

describe("context menu entries", () => {
  const map = mapOf([
    ["r", null, "Root"],
    ["a", "r", "A"],
    ["a1", "a", "A1"],
    ["b", "r", "B", { folded: true }],
    ["b1", "b", "B1"],
    ["c", "r", "C", { viewHints: { organic: { x: 1, y: 2, side: 1, pinned: true, rel: { x: 1, y: 2 } } } }],
    ["d", "r", "D"],
  ]);
  const ctx = (m: typeof map, id: string | null) => contextEntries(m, id).map((e) => e.ctx + "=" + e.label);

  it.each([
    ["the root with children", "r", ["rename=Rename", "child=Add child", "color=Color…", "fold=Fold"]],
    ["an open branch", "a", ["rename=Rename", "child=Add child", "sibling=Add sibling", "color=Color…", "fold=Fold", "arrange-branch=Arrange branch", "delete=Delete"]],
    ["a folded branch", "b", ["rename=Rename", "child=Add child", "sibling=Add sibling", "color=Color…", "fold=Unfold", "arrange-branch=Arrange branch", "delete=Delete"]],
    ["a pinned leaf", "c", ["rename=Rename", "child=Add child", "sibling=Add sibling", "color=Color…", "arrange-branch=Arrange branch", "delete=Delete"]],
    ["a free leaf", "d", ["rename=Rename", "child=Add child", "sibling=Add sibling", "color=Color…", "delete=Delete"]],
    ["the empty canvas", null, ["newmap=New map", "fit=Fit view", "arrange-map=Arrange map", "other-view=Switch to Classic"]],
    ["a vanished node", "gone", ["newmap=New map", "fit=Fit view", "arrange-map=Arrange map", "other-view=Switch to Classic"]],
  ])("%s", (_name, id, want) => {
    expect(ctx(map, id)).toEqual(want);
  });

  it("a root leaf offers no fold, and a Classic map offers Organic", () => {
    const single = { ...mapOf([["r", null, "Root"]]), view: "classic" as const };
    expect(ctx(single, "r")).toEqual(["rename=Rename", "child=Add child", "color=Color…"]);
    expect(ctx(single, null).at(-1)).toBe("other-view=Switch to Organic");
  });

  it("keeps the whole menu 8 px inside the window", () => {
    expect(clampMenu(1430, 890, { w: 160, h: 180 }, { w: 1440, h: 900 })).toEqual({ left: 1272, top: 712 });
    expect(clampMenu(-5, 3, { w: 160, h: 180 }, { w: 1440, h: 900 })).toEqual({ left: 8, top: 8 });
    expect(clampMenu(100, 200, { w: 160, h: 180 }, { w: 1440, h: 900 })).toEqual({ left: 100, top: 200 });
  });
});

describe("Escape's layer order", () => {
  it.each([
    [["selection", "focus mode", "rename", "menus", "find", "palette", "about", "confirmation", "library row menu"], "library row menu"],
    [["selection", "about", "confirmation"], "confirmation"],
    [["selection", "palette", "about"], "about"],
    [["find", "palette"], "palette"],
    [["menus", "find"], "find"],
    [["rename", "menus"], "menus"],
    [["focus mode", "rename"], "rename"],
    [["selection", "focus mode"], "focus mode"],
    [["selection"], "selection"],
    [[], null],
  ] as [Layer[], Layer | null][])("open %j -> closes %s", (open, want) => {
    expect(topLayer(new Set(open))).toBe(want);
  });
});
