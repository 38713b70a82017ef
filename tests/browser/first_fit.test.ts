import { describe, expect, it } from "vitest";
import type { Browser } from "playwright-core";
import { type ServedPage, useBrowserAndPage } from "./harness";
import { type MapBuilder, type View, generatedTree, openEditor, storeOfMap } from "./painting_helpers";

let browser: Browser;
let server: ServedPage;

useBrowserAndPage((b, s) => ((browser = b), (server = s)));

const shapes: Record<string, MapBuilder> = {
  "a single root": (add) => void add(null, { text: "Only the root" }),
  "a wide tree": (add) => {
    const root = add(null);
    for (let i = 0; i < 14; i++) {
      const main = add(root);
      for (let j = 0; j < 3; j++) add(main, { text: "Leaf " + i + "." + j });
    }
  },
  "a tall tree": (add) => {
    let at = add(null);
    for (let i = 0; i < 30; i++) at = add(at, { text: "Step " + i });
  },
  "long and multi-line labels": (add) => {
    const root = add(null, { text: "A root with a rather long title that goes on" });
    add(root, { text: "An extraordinarily long label that runs on and on past any sensible width for a node in a map" });
    add(root, { text: "First line\nSecond, longer line\nThird" });
    const deep = add(root, { text: "Short" });
    add(deep, { text: "Another\nmulti-line\nlabel with\nfive lines\nin all" });
    add(deep, { text: "W".repeat(60), shape: "rect" });
  },
  "folded branches": (add) => {
    const root = add(null);
    for (let i = 0; i < 6; i++) {
      const main = add(root, { folded: i % 2 === 0 });
      for (let j = 0; j < 4; j++) add(main);
    }
  },
  "pinned nodes": (add) => {
    const root = add(null);
    const a = add(root);
    add(a, { text: "Pinned far up", hint: { x: 0, y: 0, side: 1, pinned: true, rel: { x: 420, y: -640 } } });
    add(root, { text: "Pinned left", hint: { x: 0, y: 0, side: -1, pinned: true, rel: { x: -900, y: 120 } } });
    add(root);
  },
  // An Organic branch bent this far reaches past every node's box.
  "bent branches": (add) => {
    const root = add(null);
    add(root, { text: "Bent up", hint: { x: 160, y: -220, side: 1, bend: 140 } });
    add(root, { text: "Bent down", hint: { x: -160, y: 220, side: -1, bend: -140 } });
    add(root);
  },
  "200 generated nodes": generatedTree(200),
  "1,000 generated nodes": generatedTree(1000),
};

const windows = [
  { width: 1440, height: 900 },
  { width: 800, height: 600 },
  { width: 1920, height: 1080 },
  { width: 700, height: 1000 },
];

const cases = (["classic", "organic"] as View[]).flatMap((view) =>
  Object.entries(shapes).flatMap(([name, build]) => windows.map((size) => ({ view, name, build, size }))),
);

describe("the first fit", () => {
  // The first fit takes the drawing's box from the scene where it can; the
  // camera must be the one fitted to the box of the drawing painted complete.
  it("gives the camera of the complete drawing's rendered box", async () => {
    const mismatches: string[] = [];
    for (const c of cases) {
      const { context, page, errors } = await openEditor(browser, server.url, { stored: storeOfMap(c.view, c.build), context: { viewport: c.size } });
      try {
        const cameras = await page.evaluate(() => {
          const world = document.getElementById("world")!;
          const first = world.getAttribute("transform");
          (window as { __opalWrightPaintAll?: boolean }).__opalWrightPaintAll = true;
          for (const id of ["branches", "nodes"]) document.getElementById(id)!.replaceChildren();
          window.__mm!.render();
          window.dispatchEvent(new CustomEvent("opalwright:map-scale-action", { detail: "fit" }));
          return { first, rendered: world.getAttribute("transform") };
        });
        expect(errors).toEqual([]);
        expect(cameras.rendered).toMatch(/^translate\(/);
        if (cameras.first !== cameras.rendered)
          mismatches.push(`${c.view} ${c.name} ${c.size.width}x${c.size.height}: ${cameras.first} vs ${cameras.rendered}`);
      } finally {
        await context.close();
      }
    }
    expect(mismatches).toEqual([]);
  }, 300_000);
});
