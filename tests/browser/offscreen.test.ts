import { describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { type ServedPage, useBrowserAndPage } from "./harness";
import { type View, generatedTree, openEditor, storeOfMap } from "./painting_helpers";
import { seededRandom } from "../page/helpers/seeded-random";

let browser: Browser;
let server: ServedPage;

useBrowserAndPage((b, s) => ((browser = b), (server = s)));

const generatedStore = (count: number, view: View) => storeOfMap(view, generatedTree(count));

/**
 * Compares the drawing as painted now with a paint of every group complete:
 * the same groups in the same order with the same attributes (the tint
 * variables aside), and every group inside the window the same element.
 * Every group with content is displayed, and every shell takes no box.
 * Leaves a fresh paint of the same state behind. `during: "drag"`: while a
 * drag is under way, a shell outside the window may still stand where it
 * stood before the drag moved it (its transform aside, it must be the same),
 * and a press at every point of a grid over the window lands on the same
 * element as in the complete drawing.
 */
const asIfComplete = (page: Page, during: "drag" | null = null) =>
  page.evaluate((duringDrag) => {
    const canvas = document.getElementById("canvas")!.getBoundingClientRect();
    const layers = ["branches", "nodes"];
    const named = (g: Element, leave: string[]) =>
      Array.from(g.attributes).filter((a) => !leave.includes(a.name)).map((a) => `${a.name}=${a.value}`).join(" ");
    const snap = () =>
      layers.flatMap((id) =>
        Array.from(document.getElementById(id)!.children).map((g) => {
          const r = g.getBoundingClientRect();
          const attrs = named(g, ["style"]);
          const inside = r.width + r.height > 0 && r.right >= canvas.left && r.left <= canvas.right && r.bottom >= canvas.top && r.top <= canvas.bottom;
          return { html: g.outerHTML, empty: g.childElementCount === 0, hidden: getComputedStyle(g).display === "none", attrs, unplaced: named(g, ["style", "transform"]), inside };
        }),
      );
    // What a press at each point of the grid lands on: the group it is in, and the element's place in it.
    const hits = () => {
      const out: string[] = [];
      if (!duringDrag) return out;
      for (let i = 0; i <= 12; i++) {
        for (let j = 0; j <= 8; j++) {
          const el = document.elementFromPoint(canvas.left + (canvas.width * i) / 12, canvas.top + (canvas.height * j) / 8);
          const g = el?.closest("#branches > g, #nodes > g");
          out.push(g ? `${g.parentElement!.id} ${g.getAttribute("data-id") ?? g.getAttribute("data-child")} ${el!.tagName} ${el!.getAttribute("class")}` : el?.id ?? "");
        }
      }
      return out;
    };
    const repaint = (all: boolean) => {
      (window as { __opalWrightPaintAll?: boolean }).__opalWrightPaintAll = all;
      for (const id of layers) document.getElementById(id)!.replaceChildren();
      window.__mm!.render();
    };
    const updated = snap();
    const hitNow = hits();
    repaint(true);
    const full = snap();
    const hitFull = hits();
    repaint(false);
    const wrong: string[] = [];
    for (const [i, g] of [...updated, ...full].entries()) if (g.hidden !== g.empty) wrong.push(`group ${i} (${g.attrs.slice(0, 60)}) ${g.hidden ? "hidden with content" : "an empty shell with a box"}`);
    if (updated.length !== full.length) wrong.push(`${updated.length} groups, ${full.length} in the complete drawing`);
    let inside = 0;
    let shells = 0;
    full.forEach((f, i) => {
      const u = updated[i];
      if (!u) return;
      const standing = duringDrag && u.empty && !f.inside;
      if (standing ? u.unplaced !== f.unplaced : u.attrs !== f.attrs) wrong.push(`group ${i}: ${u.attrs} / ${f.attrs}`);
      if (f.inside) inside++;
      if (u.empty && !f.empty) shells++;
      if ((f.inside || !u.empty) && u.html !== f.html) wrong.push(`group ${i} (${f.attrs.slice(0, 60)}) differs`);
    });
    hitFull.forEach((h, i) => {
      if (hitNow[i] !== h) wrong.push(`a press at grid point ${i} lands on ${hitNow[i]}, in the complete drawing on ${h}`);
    });
    return { wrong: wrong.slice(0, 5), inside, shells };
  }, during === "drag");

/** The camera shown, after a fit, and after a fit of the drawing painted complete; leaves the drawing as a fit made it. */
const fitsAndCompleteFit = (page: Page) =>
  page.evaluate(() => {
    const camera = () => document.getElementById("world")!.getAttribute("transform");
    const fit = () => window.dispatchEvent(new CustomEvent("opalwright:map-scale-action", { detail: "fit" }));
    const shown = camera();
    fit();
    const fitted = camera();
    (window as { __opalWrightPaintAll?: boolean }).__opalWrightPaintAll = true;
    window.__mm!.render();
    fit();
    const complete = camera();
    (window as { __opalWrightPaintAll?: boolean }).__opalWrightPaintAll = false;
    window.__mm!.render();
    fit();
    return { shown, fitted, complete };
  });

/**
 * Ids of the scene's items whose boxes lie inside the window but whose
 * groups have no content or are not displayed. The camera is read from the stage's style, which
 * shows it on screen (the steps of a pan or zoom leave the camera attributes
 * to their end).
 */
const incompleteInWindow = (page: Page) =>
  page.evaluate(() => {
    const canvas = document.getElementById("canvas")!.getBoundingClientRect();
    const t = /translate\((\S+)px, (\S+)px\) scale\((\S+)\)/.exec(document.getElementById("stage")!.style.transform)!;
    const [x, y, s] = [Number(t[1]), Number(t[2]), Number(t[3])];
    const out: string[] = [];
    for (const it of window.__mm!.scene!.info.values()) {
      const b = it.box;
      const l = canvas.left + b.x * s + x;
      const top = canvas.top + b.y * s + y;
      if (l > canvas.right || l + b.w * s < canvas.left || top > canvas.bottom || top + b.h * s < canvas.top) continue;
      const node = document.querySelector(`#nodes > [data-id="${it.id}"]`);
      const branch = it.parent ? document.querySelector(`#branches > [data-child="${it.id}"]`) : null;
      const shown = (g: Element | null) => !!g?.childElementCount && getComputedStyle(g).display !== "none";
      if (!shown(node) || (it.parent && !shown(branch))) out.push(it.id);
    }
    return out;
  });

/** How many node groups do not stand where the scene places their nodes (moved shells a drag left standing). */
const standingShells = (page: Page) =>
  page.evaluate(() => {
    const two = (v: number) => Math.round(v * 100) / 100;
    let standing = 0;
    for (const it of window.__mm!.scene!.info.values()) {
      const t = /translate\((\S+) (\S+)\)/.exec(document.querySelector(`#nodes > [data-id="${it.id}"]`)!.getAttribute("transform")!)!;
      if (Number(t[1]) !== two(it.A.x) || Number(t[2]) !== two(it.A.y)) standing++;
    }
    return standing;
  });

/** Dispatches one pointer event on the stage (the drawing's background). */
const onStage = (page: Page, type: string, x: number, y: number) =>
  page.evaluate(
    ({ type, x, y }) => {
      const init = { bubbles: true, cancelable: true, pointerId: 5, pointerType: "mouse", button: 0, buttons: type === "pointerup" ? 0 : 1, clientX: x, clientY: y };
      document.getElementById("stage")!.dispatchEvent(new PointerEvent(type, init));
    },
    { type, x, y },
  );

/** Scene items inside the window and in the margin of one window around it, by whether their groups are complete. */
const completenessOf = (page: Page) =>
  page.evaluate(() => {
    const canvas = document.getElementById("canvas")!.getBoundingClientRect();
    const t = /translate\((\S+)px, (\S+)px\) scale\((\S+)\)/.exec(document.getElementById("stage")!.style.transform)!;
    const [x, y, s] = [Number(t[1]), Number(t[2]), Number(t[3])];
    const out = { inside: { complete: 0, shells: 0 }, margin: { complete: 0, shells: 0 } };
    for (const it of window.__mm!.scene!.info.values()) {
      const l = canvas.left + it.box.x * s + x;
      const top = canvas.top + it.box.y * s + y;
      const [r, b] = [l + it.box.w * s, top + it.box.h * s];
      const inside = r >= canvas.left && l <= canvas.right && b >= canvas.top && top <= canvas.bottom;
      const near = r >= canvas.left - canvas.width && l <= canvas.right + canvas.width && b >= canvas.top - canvas.height && top <= canvas.bottom + canvas.height;
      if (!near) continue;
      const full = !!document.querySelector(`#nodes > [data-id="${it.id}"]`)?.childElementCount;
      const where = inside ? out.inside : out.margin;
      if (full) where.complete++;
      else where.shells++;
    }
    return out;
  });

describe("groups far outside the window", () => {
  it.each(["classic", "organic"] as const)("paint what a complete paint gives inside the window through edits, pans and zooms (%s)", async (view) => {
    const { page, context, errors } = await openEditor(browser, server.url, { stored: generatedStore(700, view), fakeClock: true });
    await page.clock.runFor(1500);
    const first = await asIfComplete(page);
    expect(first.wrong).toEqual([]);
    // The test means something only when the window shows part of the map.
    expect(first.inside).toBeGreaterThan(10);
    expect(first.shells).toBeGreaterThan(100);
    // The first fit, told from the scene and the branches that reach past its nodes, is the complete drawing's fit.
    const fits = await fitsAndCompleteFit(page);
    expect(fits.shown).toBe(fits.complete);
    expect(fits.fitted).toBe(fits.complete);

    // Besides edits, other code changing painted groups between two paints
    // (a class, a group's place, a group taken out): the
    // next paint still gives the complete drawing's groups.
    const steps = ["add child", "rename", "fold", "unfold", "undo", "hover", "select", "stray class", "stray move", "stray removal", "hover", "add child"];
    for (const step of steps) {
      await page.evaluate((which) => {
        const mm = window.__mm!;
        const map = mm.currentMap()!;
        const group = (layer: string, id: string) => document.querySelector(`#${layer} > [${layer === "nodes" ? "data-id" : "data-child"}="${id}"]`)!;
        if (which === "stray class") group("nodes", "n5").classList.add("stray");
        if (which === "stray move") document.getElementById("branches")!.appendChild(group("branches", "n1"));
        if (which === "stray removal") group("nodes", "n2").remove();
        if (which === "add child") mm.addChild("n3");
        if (which === "rename") (map.nodes.n2.text = "A much longer name that wraps onto a second line"), mm.noteNodeWrite("n2");
        if (which === "fold") (map.nodes.n1.folded = true), mm.noteNodeWrite("n1");
        if (which === "unfold") (map.nodes.n1.folded = false), mm.noteNodeWrite("n1");
        if (which === "undo") mm.undo();
        if (which === "hover") mm.hover("n4");
        if (which === "select") mm.setSelected("n5");
        mm.render();
      }, step);
      await page.clock.runFor(1000);
      expect((await asIfComplete(page)).wrong, step).toEqual([]);
    }

    // A drag of a main branch in view: each step lays out and paints only the dragged subtree.
    const start = await page.evaluate(() => {
      const g = Array.from(document.querySelectorAll("#nodes > .node.d1")).find((n) => n.childElementCount > 0)!;
      const r = g.getBoundingClientRect();
      return { id: g.getAttribute("data-id")!, x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    await page.evaluate(({ id, x, y }) => {
      const init = { bubbles: true, cancelable: true, pointerId: 5, pointerType: "mouse", button: 0, buttons: 1, clientX: x, clientY: y };
      document.querySelector(`#nodes > [data-id="${id}"]`)!.dispatchEvent(new PointerEvent("pointerdown", init));
    }, start);
    for (let i = 1; i <= 4; i++) {
      await onStage(page, "pointermove", start.x + 40 * i, start.y + 25 * i);
      // The drag marks the dragged group, and only it; the mark is no part of a paint.
      const marked = await page.evaluate(() => Array.from(document.querySelectorAll("#stage .is-dragging"), (g) => g.getAttribute("data-id")));
      expect(marked, `drag step ${i}`).toEqual([start.id]);
      await page.evaluate(() => document.querySelector("#nodes > .is-dragging")?.classList.remove("is-dragging"));
      expect((await asIfComplete(page, "drag")).wrong, `drag step ${i}`).toEqual([]);
    }
    await onStage(page, "pointerup", start.x + 160, start.y + 100);
    await page.clock.runFor(1000);
    expect((await asIfComplete(page)).wrong, "after the drag").toEqual([]);

    // Tab adds a child and opens its rename, which marks the new node's own group.
    const editing = await page.evaluate(() => {
      window.__mm!.setSelected("n3");
      document.getElementById("canvas")!.focus();
      document.dispatchEvent(new KeyboardEvent("keydown", { key: "Tab", code: "Tab", bubbles: true, cancelable: true }));
      const marked = Array.from(document.querySelectorAll("#stage .is-editing"), (g) => g.getAttribute("data-id"));
      const selected = Array.from(document.querySelectorAll("#nodes > .node.selected"), (g) => g.getAttribute("data-id"));
      document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", code: "Escape", bubbles: true, cancelable: true }));
      return { marked, selected };
    });
    expect(editing.marked).toHaveLength(1);
    expect(editing.marked).toEqual(editing.selected);
    await page.clock.runFor(1000);
    expect((await asIfComplete(page)).wrong, "after a rename").toEqual([]);

    // A fit after the edits, with a folded badge on a node at the map's edge.
    await page.evaluate(() => {
      const map = window.__mm!.currentMap()!;
      const leafParent = Object.values(map.nodes).filter((n) => Object.values(map.nodes).some((k) => k.parent === n.id)).pop()!;
      leafParent.folded = true;
      window.__mm!.noteNodeWrite(leafParent.id);
      window.__mm!.render();
    });
    const refit = await fitsAndCompleteFit(page);
    expect(refit.fitted).toBe(refit.complete);

    const random = seededRandom(view === "classic" ? 12 : 34);
    for (let move = 0; move < 10; move++) {
      if (random() < 0.5) {
        // A pan of one to three windows, past the margin painted complete, in steps of a tenth.
        const angle = random() * 2 * Math.PI;
        const reach = 1 + 2 * random();
        const dx = Math.cos(angle) * reach * 1440;
        const dy = Math.sin(angle) * reach * 900;
        await onStage(page, "pointerdown", 700, 450);
        for (let i = 1; i <= 10; i++) {
          await onStage(page, "pointermove", 700 + (dx * i) / 10, 450 + (dy * i) / 10);
          expect(await incompleteInWindow(page), `pan ${move} step ${i}`).toEqual([]);
        }
        await onStage(page, "pointerup", 700 + dx, 450 + dy);
      } else {
        // A wheel zoom, eased over the following frames.
        await page.mouse.move(200 + random() * 1000, 150 + random() * 600);
        await page.mouse.wheel(0, (random() - 0.5) * 900);
        for (let frame = 0; frame < 20; frame++) {
          await page.clock.runFor(16);
          expect(await incompleteInWindow(page), `zoom ${move} frame ${frame}`).toEqual([]);
        }
      }
      await page.clock.runFor(400);
      expect((await asIfComplete(page)).wrong, `camera move ${move}`).toEqual([]);
    }
    expect(errors).toEqual([]);
    await context.close();
  });

  it("paints only the window complete in the first frame and completes the margin around it once that frame is shown", async () => {
    const { page, context, errors } = await openEditor(browser, server.url, {
      stored: generatedStore(700, "classic"),
      fakeClock: "held",
      // Boot's library refresh repaints the whole map two frames in; without it,
      // completing the margin is left to the first paint itself.
      initScript: () => Object.defineProperty(window, "__opalWrightRefreshMapView", { configurable: true, get: () => undefined, set() {} }),
    });
    /** Node groups and branch groups in the drawing, and the scene's items and those with a parent. */
    const groups = () =>
      page.evaluate(() => {
        const items = Array.from(window.__mm!.scene!.info.values());
        const layers = [document.getElementById("nodes")!, document.getElementById("branches")!];
        return {
          nodes: layers[0].childElementCount,
          branches: layers[1].childElementCount,
          items: items.length,
          children: items.filter((it) => it.parent).length,
        };
      });
    const first = await completenessOf(page);
    expect(first.inside.complete).toBeGreaterThan(10);
    expect(first.inside.shells).toBe(0);
    expect(first.margin.shells).toBeGreaterThan(50);
    // Every item of the map has its group from the first frame on, out of sight as a shell.
    const before = await groups();
    expect(before.nodes).toBe(before.items);
    expect(before.branches).toBe(before.children);
    // Two frames on (well before the camera's settle timer), the margin is complete.
    await page.clock.runFor(100);
    const shown = await completenessOf(page);
    expect(shown.margin.shells).toBe(0);
    expect(shown.inside).toEqual(first.inside);
    const after = await groups();
    expect(after.nodes).toBe(after.items);
    expect(after.branches).toBe(after.children);
    // The shells have the attributes of the complete drawing's groups, in its order.
    const shellsAsComplete = await page.evaluate(() => {
      const layers = ["branches", "nodes"];
      const named = (g: Element) => Array.from(g.attributes).filter((a) => a.name !== "style").map((a) => `${a.name}=${a.value}`).join(" ");
      const shells = layers.map((id) => Array.from(document.getElementById(id)!.children, (g) => (g.childElementCount ? null : named(g))));
      (window as { __opalWrightPaintAll?: boolean }).__opalWrightPaintAll = true;
      for (const id of layers) document.getElementById(id)!.replaceChildren();
      window.__mm!.render();
      const complete = layers.map((id) => Array.from(document.getElementById(id)!.children, named));
      return { count: shells.flat().filter((a) => a !== null).length, wrong: shells.flatMap((list, l) => list.filter((a, i) => a !== null && a !== complete[l][i])) };
    });
    expect(shellsAsComplete.count).toBeGreaterThan(100);
    expect(shellsAsComplete.wrong).toEqual([]);
    expect(errors).toEqual([]);
    await context.close();
  });

  it.each(["classic", "organic"] as const)("completes every group the window shows in the first paint, before the margin (%s)", async (view) => {
    const { page, context } = await openEditor(browser, server.url, { stored: generatedStore(700, view), fakeClock: "held" });
    const missing = await page.evaluate(() => {
      const canvas = document.getElementById("canvas")!.getBoundingClientRect();
      const layers = ["branches", "nodes"];
      const key = (g: Element) => g.getAttribute("data-id") ?? g.getAttribute("data-child");
      // The complete groups of the first paint: a group left out of it counts as missing too.
      const complete = new Set(layers.flatMap((id) => Array.from(document.getElementById(id)!.children).filter((g) => g.childElementCount).map((g) => id + key(g))));
      // A complete paint tells which groups draw inside the window.
      (window as { __opalWrightPaintAll?: boolean }).__opalWrightPaintAll = true;
      for (const id of layers) document.getElementById(id)!.replaceChildren();
      window.__mm!.render();
      return layers.flatMap((id) =>
        Array.from(document.getElementById(id)!.children)
          .filter((g) => {
            const r = g.getBoundingClientRect();
            return r.width + r.height > 0 && r.right >= canvas.left && r.left <= canvas.right && r.bottom >= canvas.top && r.top <= canvas.bottom;
          })
          .map((g) => id + key(g))
          .filter((k) => !complete.has(k)),
      );
    });
    expect(missing).toEqual([]);
    await context.close();
  });

  it.each(["classic", "organic"] as const)(
    "completes the groups a drag brings into the window, and leaves a complete paint however the drag ends (%s)",
    async (view) => {
      const { page, context, errors } = await openEditor(browser, server.url, { stored: generatedStore(700, view), fakeClock: true });
      await page.clock.runFor(1500);
      for (const end of ["pointerup", "pointercancel", "second touch"] as const) {
        // A main branch in view, dragged so that a shell far down its subtree comes to the middle of the window.
        const drag = await page.evaluate(() => {
          const canvas = document.getElementById("canvas")!.getBoundingClientRect();
          const scene = window.__mm!.scene!;
          const below = (id: string): string[] => (scene.idx.kids.get(id) ?? []).flatMap((k) => [k.id, ...below(k.id)]);
          const centre = (id: string) => {
            const r = document.querySelector(`#nodes > [data-id="${id}"]`)!.getBoundingClientRect();
            return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
          };
          const t = /translate\((\S+)px, (\S+)px\) scale\((\S+)\)/.exec(document.getElementById("stage")!.style.transform)!;
          const [x, y, s] = [Number(t[1]), Number(t[2]), Number(t[3])];
          for (const g of Array.from(document.querySelectorAll("#nodes > .node.d1"))) {
            if (!g.childElementCount) continue;
            const id = g.getAttribute("data-id")!;
            const far = below(id).find((d) => !document.querySelector(`#nodes > [data-id="${d}"]`)!.childElementCount);
            if (!far) continue;
            const box = scene.info.get(far)!.box;
            const start = centre(id);
            return {
              id,
              far,
              x: start.x,
              y: start.y,
              dx: canvas.left + canvas.width / 2 - (canvas.left + (box.x + box.w / 2) * s + x),
              dy: canvas.top + canvas.height / 2 - (canvas.top + (box.y + box.h / 2) * s + y),
            };
          }
          return null;
        });
        expect(drag, end).not.toBeNull();
        const { id, far, x, y, dx, dy } = drag!;
        const touch = end === "second touch";
        const send = (type: string, px: number, py: number, pointerId = 9, on: "node" | "stage" = "stage") =>
          page.evaluate(
            ({ type, px, py, pointerId, on, touch, id }) => {
              const init = { bubbles: true, cancelable: true, pointerId, pointerType: touch ? "touch" : "mouse", button: 0, buttons: type === "pointerup" ? 0 : 1, clientX: px, clientY: py };
              const target = on === "node" ? document.querySelector(`#nodes > [data-id="${id}"]`)! : document.getElementById("stage")!;
              target.dispatchEvent(new PointerEvent(type, init));
            },
            { type, px, py, pointerId, on, touch, id },
          );
        await send("pointerdown", x, y, 9, "node");
        for (let i = 1; i <= 6; i++) {
          await send("pointermove", x + (dx * i) / 6, y + (dy * i) / 6);
          expect(await incompleteInWindow(page), `${end}: drag step ${i}`).toEqual([]);
        }
        const shown = await page.evaluate((far) => !!document.querySelector(`#nodes > [data-id="${far}"]`)!.childElementCount, far);
        expect(shown, `${end}: the far node in the window`).toBe(true);
        // Back near the start, so that much of the subtree is out of sight again when the drag ends.
        for (let i = 1; i <= 3; i++) {
          const k = 1 - (0.9 * i) / 3;
          await send("pointermove", x + dx * k, y + dy * k);
          expect(await incompleteInWindow(page), `${end}: drag step back ${i}`).toEqual([]);
        }
        // The test means something only when the drag left moved shells standing.
        expect(await standingShells(page), end).toBeGreaterThan(0);
        const [ex, ey] = [x + dx * 0.1, y + dy * 0.1];
        if (end === "second touch") {
          await send("pointerdown", 40, 40, 10);
          await send("pointerup", 40, 40, 10);
          await send("pointerup", ex, ey);
        } else await send(end, ex, ey);
        expect((await asIfComplete(page)).wrong, `after a drag ended by ${end}`).toEqual([]);
        await page.clock.runFor(1000);
        expect((await asIfComplete(page)).wrong, `after a drag ended by ${end}, its glide over`).toEqual([]);
        // The next drag starts from the drawing as it is.
        await page.evaluate(() => window.dispatchEvent(new CustomEvent("opalwright:map-scale-action", { detail: "fit" })));
        await page.clock.runFor(1000);
      }
      expect(errors).toEqual([]);
      await context.close();
    },
  );

  it("completes only the window in the task that jumps the camera far away, and the margin around it once that frame is shown", async () => {
    const { page, context, errors } = await openEditor(browser, server.url, { stored: generatedStore(700, "classic"), fakeClock: true });
    await page.clock.runFor(1500);
    // A new main branch goes below all the others, far outside the fitted window, and is centred at once.
    const jumped = await page.evaluate(() => {
      const stage = document.getElementById("stage")!;
      const before = stage.style.transform;
      window.__mm!.addChild(window.__mm!.currentMap()!.rootId);
      return before !== stage.style.transform;
    });
    expect(jumped).toBe(true);
    const now = await completenessOf(page);
    expect(now.inside.complete).toBeGreaterThan(5);
    expect(now.inside.shells).toBe(0);
    expect(now.margin.shells).toBeGreaterThan(20);
    await page.clock.runFor(100);
    const shown = await completenessOf(page);
    expect(shown.margin.shells).toBe(0);
    expect(shown.inside).toEqual(now.inside);
    // Once the new branch's entrance has played, the drawing is the complete one. Its groups keep the
    // entrance's class until the next paint, and a paint from scratch plays no entrance.
    await page.clock.runFor(1000);
    await page.evaluate(() => document.querySelectorAll("#stage .reveal").forEach((g) => g.classList.remove("reveal")));
    expect((await asIfComplete(page)).wrong).toEqual([]);
    expect(errors).toEqual([]);
    await context.close();
  });

  it.each(["classic", "organic"] as const)(
    "completes only the window in each frame of a switch from %s, fades a ghost of the groups painted complete, and completes the margin once the switch has ended",
    async (view) => {
      const { page, context, errors } = await openEditor(browser, server.url, { stored: generatedStore(700, view), fakeClock: true });
      await page.clock.runFor(1500);
      const completeBefore = await page.evaluate(() => document.querySelectorAll("#branches > g:not(:empty), #nodes > g:not(:empty)").length);
      const ghost = await page.evaluate((to) => {
        window.__mm!.setMapView(to);
        const layers = Array.from(document.querySelector("#stage > .ghost")!.children);
        return { groups: layers.reduce((n, l) => n + l.childElementCount, 0), empty: layers.reduce((n, l) => n + l.querySelectorAll(":scope > g:empty").length, 0) };
      }, view === "classic" ? "organic" : "classic");
      expect(ghost).toEqual({ groups: completeBefore, empty: 0 });
      // The frames of the glide, each drawn at its own step of the camera.
      for (let frame = 0; frame < 6; frame++) {
        const now = await completenessOf(page);
        expect(now.inside.shells, `frame ${frame}`).toBe(0);
        expect(now.inside.complete, `frame ${frame}`).toBeGreaterThan(0);
        expect(now.margin.shells, `frame ${frame}`).toBeGreaterThan(20);
        await page.clock.runFor(64);
      }
      // Past the switch's end, its last frame drawn, the margin is completed.
      await page.clock.runFor(300);
      expect(await page.evaluate(() => document.querySelectorAll("#stage > .ghost").length)).toBe(0);
      expect(await incompleteInWindow(page)).toEqual([]);
      await page.clock.runFor(100);
      expect((await completenessOf(page)).margin.shells).toBe(0);
      expect((await asIfComplete(page)).wrong).toEqual([]);
      expect(errors).toEqual([]);
      await context.close();
    },
  );

  it("keeps the part painted complete through a repaint while the window stays well inside it", async () => {
    const { page, context } = await openEditor(browser, server.url, { stored: generatedStore(700, "classic"), fakeClock: true });
    await page.clock.runFor(1500);
    const complete = () => page.evaluate(() => Array.from(document.querySelectorAll("#nodes > .node"), (g) => (g.childElementCount ? g.getAttribute("data-id") : null)).filter((id) => id !== null).sort());
    // A pan of a quarter of the window: the camera comes to rest with the window well inside the part painted complete.
    await onStage(page, "pointerdown", 700, 450);
    await onStage(page, "pointermove", 700, 450 + 200);
    await onStage(page, "pointerup", 700, 450 + 200);
    await page.clock.runFor(500);
    const before = await complete();
    // A selection change repaints the drawing: only the two nodes' looks change.
    const picked = await page.evaluate(() => {
      const mm = window.__mm!;
      const id = Array.from(document.querySelectorAll("#nodes > .node"), (g) => g.getAttribute("data-id")!).find((i) => i !== mm.currentMap()!.rootId && document.querySelector(`#nodes > [data-id="${i}"]`)!.childElementCount)!;
      mm.setSelected(id);
      return id;
    });
    await page.clock.runFor(100);
    expect(await page.evaluate((id) => document.querySelector(`#nodes > [data-id="${id}"]`)!.classList.contains("selected"), picked)).toBe(true);
    expect(await complete()).toEqual(before);
    expect(await incompleteInWindow(page)).toEqual([]);
    await context.close();
  });

  it("places the node toolbar among the nodes painted complete as among every node, without a walk through the scene's items", async () => {
    const { page, context } = await openEditor(browser, server.url, { stored: generatedStore(700, "classic"), fakeClock: true });
    await page.clock.runFor(1500);
    // The toolbar's place for each node in the window, hovered in turn, with the drawing painted
    // as it is or with every group complete; and the walks through the scene's item table meanwhile.
    const placements = (all: boolean) =>
      page.evaluate((paintAll) => {
        const mm = window.__mm!;
        (window as { __opalWrightPaintAll?: boolean }).__opalWrightPaintAll = paintAll;
        mm.render();
        const table = mm.scene!.info as unknown as Record<string | symbol, (...args: unknown[]) => unknown>;
        let walks = 0;
        const names: Array<string | symbol> = ["entries", "keys", "values", "forEach", Symbol.iterator];
        for (const name of names) {
          const walk = table[name]!;
          Object.defineProperty(table, name, { configurable: true, value: (...args: unknown[]) => (walks++, walk.apply(table, args)) });
        }
        const canvas = document.getElementById("canvas")!.getBoundingClientRect();
        const tools = document.getElementById("nodeTools")!;
        const out: string[] = [];
        for (const g of Array.from(document.querySelectorAll("#nodes > .node"))) {
          const r = g.getBoundingClientRect();
          if (!g.childElementCount || r.right < canvas.left || r.left > canvas.right || r.bottom < canvas.top || r.top > canvas.bottom) continue;
          mm.hover(g.getAttribute("data-id")!);
          out.push(`${g.getAttribute("data-id")} ${tools.style.left} ${tools.style.top} ${tools.dataset.pos}`);
        }
        mm.hover(null as never);
        for (const name of names) delete table[name];
        (window as { __opalWrightPaintAll?: boolean }).__opalWrightPaintAll = false;
        mm.render();
        return { out, walks, above: out.filter((p) => p.endsWith("above")).length };
      }, all);
    // The toolbar learns its own size once it has been shown (it is observed, not read): the
    // first pass places it with a stand-in size.
    await placements(false);
    const complete = await placements(true);
    const painted = await placements(false);
    expect(painted.walks).toBe(0);
    expect(painted.out.length).toBeGreaterThan(20);
    // Crowded enough that the other nodes decide some places.
    expect(painted.above).toBeGreaterThan(0);
    expect(painted.out).toEqual(complete.out);
    await context.close();
  });

  it("completes a group in the same task that brings it into the window", async () => {
    const { page, context } = await openEditor(browser, server.url, { stored: generatedStore(700, "classic"), fakeClock: true });
    await page.clock.runFor(1500);
    const found = await page.evaluate(() => {
      const canvas = document.getElementById("canvas")!.getBoundingClientRect();
      const t = /translate\((\S+) (\S+)\) scale\((\S+)\)/.exec(document.getElementById("world")!.getAttribute("transform")!)!;
      const [x, y, s] = [Number(t[1]), Number(t[2]), Number(t[3])];
      const shell = Array.from(document.querySelectorAll("#nodes > .node")).find((g) => g.childElementCount === 0)!;
      const box = window.__mm!.scene!.info.get(shell.getAttribute("data-id")!)!.box;
      // The pan that brings the node's centre to the canvas centre.
      const dx = canvas.width / 2 - ((box.x + box.w / 2) * s + x);
      const dy = canvas.height / 2 - ((box.y + box.h / 2) * s + y);
      const stage = document.getElementById("stage")!;
      const send = (type: string, px: number, py: number) =>
        stage.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, pointerId: 6, pointerType: "mouse", button: 0, buttons: type === "pointerup" ? 0 : 1, clientX: px, clientY: py }));
      const hiddenBefore = getComputedStyle(shell).display === "none";
      send("pointerdown", 700, 450);
      send("pointermove", 700 + dx, 450 + dy);
      const g = document.querySelector(`#nodes > [data-id="${shell.getAttribute("data-id")}"]`)!;
      const result = {
        id: g.getAttribute("data-id"),
        body: g.firstElementChild?.getAttribute("class") ?? null,
        label: g.querySelector(".node-label")?.textContent ?? null,
        hiddenBefore,
        shown: getComputedStyle(g).display !== "none" && g.getBoundingClientRect().width > 0,
      };
      send("pointerup", 700 + dx, 450 + dy);
      return result;
    });
    expect(found.body).toBe("node-body");
    expect(found.label).toBe("Node " + found.id!.slice(1));
    expect(found).toMatchObject({ hiddenBefore: true, shown: true });
    await context.close();
  });
});
