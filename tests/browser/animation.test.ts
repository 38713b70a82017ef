import { describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { type ServedPage, useBrowserAndPage } from "./harness";
import { openEditor } from "./painting_helpers";

let browser: Browser;
let server: ServedPage;

useBrowserAndPage((b, s) => ((browser = b), (server = s)));

/** The ghost and world opacities and the drawing shown now. */
const frame = (page: Page) =>
  page.evaluate(() => {
    const ghosts = document.querySelectorAll("#stage > .ghost");
    const ghost = ghosts[0] as SVGElement | undefined;
    return {
      ghosts: ghosts.length,
      ghostOpacity: ghost ? Number(ghost.style.opacity || "1") : null,
      worldOpacity: Number(document.getElementById("world")!.style.opacity || "1"),
      classic: document.querySelectorAll("#nodes > .node.v-classic").length,
      camera: document.getElementById("world")!.getAttribute("transform"),
    };
  });

/**
 * The layers as painted now, and as a full paint of the same state paints
 * them; `dropped` is a class other code set on a painted group, left out of
 * the comparison.
 */
const updatedAndFull = (page: Page, dropped = "") =>
  page.evaluate((dropped) => {
    const html = (id: string) => document.getElementById(id)!.innerHTML;
    const layers = () => [html("branches"), html("nodes")].map((h) => (dropped ? h.split(dropped).join("") : h));
    const updated = layers();
    document.getElementById("branches")!.replaceChildren();
    document.getElementById("nodes")!.replaceChildren();
    window.__mm!.render();
    const full = layers();
    return { branches: updated[0] === full[0], nodes: updated[1] === full[1], size: updated[1].length };
  }, dropped);

describe("updating the drawing in place", () => {
  it("paints what a full paint gives, in every frame and after changes", async () => {
    const { page, context } = await openEditor(browser, server.url, { fakeClock: true });
    await page.clock.runFor(1500);
    await page.evaluate(() => window.__mm!.setMapView("classic"));
    await page.clock.runFor(120);
    expect(await updatedAndFull(page)).toMatchObject({ branches: true, nodes: true });
    await page.clock.runFor(1000);
    const steps = ["reveal", "fold", "rename", "hover", "select", "organic"];
    for (const step of steps) {
      await page.evaluate((which) => {
        const mm = window.__mm!;
        const map = mm.currentMap()!;
        const byText = (t: string) => Object.values(map.nodes).find((n) => n.text === t)!;
        // Opening the map paints the entrance; the repaint below drops it again.
        if (which === "reveal") mm.openMap(map.id);
        if (which === "fold") (byText("Places").folded = true), mm.noteNodeWrite(byText("Places").id);
        if (which === "rename") (byText("Food").text = "Food and drink, a longer title that wraps"), mm.noteNodeWrite(byText("Food and drink, a longer title that wraps").id);
        if (which === "hover") mm.hover(byText("Packing").id);
        if (which === "select") mm.setSelected(byText("Packing").id);
        if (which === "organic") mm.setMapView("organic", { instant: true });
        mm.render();
      }, step);
      expect(await updatedAndFull(page), step).toMatchObject({ branches: true, nodes: true });
    }
    await context.close();
  });
});

/** Dispatches one pointer event of a mouse drag at (x, y) on the element there. */
const pointerAt = (page: Page, type: string, x: number, y: number, shiftKey = false) =>
  page.evaluate(
    ({ type, x, y, shiftKey }) => {
      const target = document.elementFromPoint(x, y) ?? document.getElementById("stage")!;
      const init = { bubbles: true, cancelable: true, pointerId: 3, pointerType: "mouse", button: 0, buttons: type === "pointerup" ? 0 : 1, clientX: x, clientY: y, shiftKey };
      target.dispatchEvent(new PointerEvent(type, init));
    },
    { type, x, y, shiftKey },
  );

/** The screen centre of a node's label. */
const labelCentre = (page: Page, text: string) =>
  page.evaluate((t) => {
    const map = window.__mm!.currentMap()!;
    const id = Object.values(map.nodes).find((n) => n.text === t)!.id;
    const r = document.querySelector(`#nodes .node[data-id="${id}"] .node-label`)!.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  }, text);

describe("repaints during everyday edits", () => {
  it.each(["classic", "organic"] as const)("paint what a fresh full paint gives after every edit in %s", async (view) => {
    const { page, context } = await openEditor(browser, server.url, { fakeClock: true });
    await page.clock.runFor(1500);
    await page.evaluate((v) => window.__mm!.setMapView(v, { instant: true }), view);
    await page.clock.runFor(1000);
    const idOf = (text: string) =>
      page.evaluate((t) => Object.values(window.__mm!.currentMap()!.nodes).find((n) => n.text === t)!.id, text);
    const check = async (step: string) => {
      await page.clock.runFor(1000);
      expect(await updatedAndFull(page), step).toMatchObject({ branches: true, nodes: true });
    };

    await page.evaluate(async (id) => window.__mm!.setSelected(id), await idOf("Packing"));
    await page.keyboard.press("Tab");
    await page.keyboard.press("Escape");
    await check("add child");

    const from = await labelCentre(page, "Food");
    await pointerAt(page, "pointerdown", from.x, from.y);
    for (let i = 1; i <= 3; i++) {
      await pointerAt(page, "pointermove", from.x + 14 * i, from.y + 9 * i);
      await page.clock.runFor(40);
      // The dragged node's mark belongs to the drag, which sets it on the painted group.
      expect(await updatedAndFull(page, " is-dragging"), `drag step ${i}`).toMatchObject({ branches: true, nodes: true });
    }
    await pointerAt(page, "pointerup", from.x + 42, from.y + 27);
    await check("drop");

    await page.evaluate(async (id) => window.__mm!.setSelected(id), await idOf("Places"));
    await check("select");
    const food = await labelCentre(page, "Food");
    await pointerAt(page, "pointerdown", food.x, food.y, true);
    await pointerAt(page, "pointerup", food.x, food.y, true);
    await check("select several");
    // Taking the primary node out of the selection leaves it primary.
    await pointerAt(page, "pointerdown", food.x, food.y, true);
    await pointerAt(page, "pointerup", food.x, food.y, true);
    await check("select one fewer");
    await page.keyboard.press("F2");
    await page.evaluate(() => window.__mm!.render());
    await check("rename open");
    await page.keyboard.press("Escape");
    await check("rename closed");
    await page.evaluate(async (id) => window.__mm!.hover(id), await idOf("Food"));
    await page.evaluate(() => window.__mm!.render());
    await check("hover");
    await page.keyboard.press("Control+Alt+c");
    await check("colour");
    await page.click("#bSettings");
    await page.click('[data-theme-choice="dark"]');
    await page.keyboard.press("Escape");
    await check("theme");
    await page.evaluate(async (id) => window.__mm!.setSelected(id), await idOf("Places"));
    await page.keyboard.press("Space");
    await check("fold");
    for (let i = 0; i < 3; i++) await page.evaluate(() => window.__mm!.undo());
    await check("undo");
    await context.close();
  });
});

describe("switching drawings", () => {
  it("cross-fades a ghost of the old drawing while the new one fades in and the camera glides", async () => {
    const { page, context } = await openEditor(browser, server.url, { fakeClock: true });
    await page.clock.runFor(1500);
    const startCamera = (await frame(page)).camera;
    expect(await page.evaluate(() => window.__mm!.setMapView("classic"))).toBe(true);
    const first = await frame(page);
    expect(first).toMatchObject({ ghosts: 1, ghostOpacity: 1, worldOpacity: 0.2, classic: 23, camera: startCamera });
    const ghost = await page.evaluate(() => {
      const g = document.querySelector("#stage > .ghost")!;
      return {
        before: g.nextElementSibling?.id,
        hidden: g.getAttribute("aria-hidden"),
        ids: g.querySelectorAll("[id]").length + (g.id ? 1 : 0),
        organic: g.querySelectorAll(".node.v-organic").length,
        transform: g.getAttribute("transform") === document.getElementById("world")!.getAttribute("transform"),
      };
    });
    expect(ghost).toEqual({ before: "world", hidden: "true", ids: 0, organic: 23, transform: true });

    await page.clock.runFor(40);
    // Both fades follow one progress t: ghost 1 − t/0.45, drawing 0.2 + t/0.4.
    const early = await frame(page);
    const t = (1 - early.ghostOpacity!) * 0.45;
    expect(t).toBeGreaterThan(0);
    expect(t).toBeLessThan(0.3);
    expect(early.worldOpacity).toBeCloseTo(Math.min(1, 0.2 + t / 0.4), 2);

    await page.clock.runFor(260); // past 45 %: the ghost is gone, the drawing opaque
    const mid = await frame(page);
    expect(mid.ghostOpacity).toBe(0);
    expect(mid.worldOpacity).toBe(1);
    expect(mid.camera).not.toBe(startCamera);

    await page.clock.runFor(400);
    const end = await frame(page);
    expect(end).toMatchObject({ ghosts: 0, worldOpacity: 1, classic: 23 });
    // The last frame is what a full rebuild paints.
    const same = await page.evaluate(() => {
      const before = [document.getElementById("nodes")!.innerHTML, document.getElementById("branches")!.innerHTML, document.getElementById("world")!.getAttribute("transform")];
      window.__mm!.render();
      const after = [document.getElementById("nodes")!.innerHTML, document.getElementById("branches")!.innerHTML, document.getElementById("world")!.getAttribute("transform")];
      return before.every((v, i) => v === after[i]);
    });
    expect(same).toBe(true);
    await context.close();
  });

  it("finishTween ends in the state a plain repaint gives", async () => {
    const { page, context } = await openEditor(browser, server.url, { fakeClock: true });
    await page.clock.runFor(1500);
    await page.evaluate(() => window.__mm!.setMapView("classic"));
    await page.clock.runFor(100);
    const r = await page.evaluate(() => {
      const finished = window.__mm!.finishTween();
      const nodes = document.getElementById("nodes")!.innerHTML;
      const ghosts = document.querySelectorAll("#stage > .ghost").length;
      const again = window.__mm!.finishTween();
      window.__mm!.render();
      return { finished, again, ghosts, same: nodes === document.getElementById("nodes")!.innerHTML, opacity: document.getElementById("world")!.style.opacity };
    });
    expect(r).toEqual({ finished: true, again: false, ghosts: 0, same: true, opacity: "" });
    await context.close();
  });

  it("a switch to the drawing already shown changes nothing", async () => {
    const { page, context } = await openEditor(browser, server.url, { fakeClock: true });
    await page.clock.runFor(1500);
    const before = await frame(page);
    expect(await page.evaluate(() => window.__mm!.setMapView("organic"))).toBe(false);
    expect(await page.evaluate(() => window.__mm!.setMapView("bogus"))).toBe(false);
    expect(await frame(page)).toEqual(before);
    await context.close();
  });

  it("with reduced motion the drawing and camera change at once, without a ghost", async () => {
    const { page, context } = await openEditor(browser, server.url, { fakeClock: true, context: { reducedMotion: "reduce" } });
    await page.clock.runFor(1500);
    await page.evaluate(() => window.__mm!.setMapView("classic"));
    const now = await frame(page);
    expect(now).toMatchObject({ ghosts: 0, worldOpacity: 1, classic: 23 });
    await page.clock.runFor(1000);
    expect((await frame(page)).camera).toBe(now.camera);
    // The eased zoom jumps to its target on the next frame.
    await page.evaluate(() => window.dispatchEvent(new CustomEvent("opalwright:map-scale-action", { detail: "reset" })));
    await page.clock.runFor(20);
    expect(await page.evaluate(() => document.getElementById("zoomLabel")!.textContent)).toBe("100%");
    await context.close();
  });

  it("an instant switch plays no animation", async () => {
    const { page, context } = await openEditor(browser, server.url, { fakeClock: true });
    await page.clock.runFor(1500);
    await page.evaluate(() => window.__mm!.setMapView("classic", { instant: true }));
    const now = await frame(page);
    expect(now).toMatchObject({ ghosts: 0, worldOpacity: 1, classic: 23 });
    expect(await page.evaluate(() => window.__mm!.finishTween())).toBe(false);
    await context.close();
  });
});
