import { describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { installFakeHost, type ServedPage, useBrowserAndPage } from "./harness";
import { openEditor } from "./painting_helpers";

let browser: Browser;
let server: ServedPage;

useBrowserAndPage((b, s) => ((browser = b), (server = s)));

/** A store of one map whose root has `kids` children (ids fixed, so tests can name them). */
function storeWith(kids: number, name = "Wide"): string {
  const nodes: Record<string, unknown> = {
    r: { id: "r", text: name, note: "", parent: null, color: null, folded: false, shape: null, viewHints: {}, created: 1, modified: 1, order: 0 },
  };
  for (let i = 0; i < kids; i++) {
    nodes[`k${i}`] = { id: `k${i}`, text: `Child ${i}`, note: "", parent: "r", color: null, folded: false, shape: null, viewHints: {}, created: 1, modified: 1, order: i };
  }
  const map = { id: "m1", name, created: 1, modified: 1, rootId: "r", nodes, view: "classic" };
  return JSON.stringify({ version: 1, activeMapId: "m1", openTabs: ["m1"], favorites: [], trash: [], maps: { m1: map } });
}

const zoomLabel = (page: Page) => page.evaluate(() => document.getElementById("zoomLabel")!.textContent);

/** Sends map-scale actions and lets the eased approach finish on the fake clock. */
async function act(page: Page, action: string, times = 1): Promise<void> {
  for (let i = 0; i < times; i++) {
    await page.evaluate((a) => window.dispatchEvent(new CustomEvent("opalwright:map-scale-action", { detail: a })), action);
  }
  await page.clock.runFor(3000);
}

describe("fitting", () => {
  const cases: Array<[string, number, string]> = [
    ["a one-node map is shown at 106 % at most", 0, "106%"],
    ["a huge map at 42 % at least", 400, "42%"],
  ];
  for (const [name, kids, label] of cases) {
    it(name, async () => {
      const { page, context } = await openEditor(browser, server.url, { stored: storeWith(kids), fakeClock: true });
      await page.clock.runFor(500);
      expect(await zoomLabel(page)).toBe(label);
      await context.close();
    });
  }

  it("keeps the first fit's camera when the canvas first reports its size", async () => {
    // The clock stays paused: no frame runs, so nothing fits again after boot's own fit, and
    // the drawing stays centred only if that fit's camera is kept.
    const { page, context } = await openEditor(browser, server.url, { stored: storeWith(400), fakeClock: "held" });
    // The size observer reports as the browser lays the page out, on real time; the entrance is over after it.
    await page.waitForTimeout(1500);
    const off = await page.evaluate(() => {
      const canvas = document.getElementById("canvas")!.getBoundingClientRect();
      const world = (document.getElementById("world") as unknown as SVGGraphicsElement).getBoundingClientRect();
      return [world.left + world.width / 2 - (canvas.left + canvas.width / 2), world.top + world.height / 2 - (canvas.top + canvas.height / 2)];
    });
    expect(Math.abs(off[0]!)).toBeLessThan(5);
    expect(Math.abs(off[1]!)).toBeLessThan(5);
    await context.close();
  });

  it("centres the fitted demo map in the canvas", async () => {
    const { page, context } = await openEditor(browser, server.url);
    // The entrance animation moves node bodies a little; measure once it is over.
    await page.waitForTimeout(1500);
    const r = await page.evaluate(() => {
      window.dispatchEvent(new CustomEvent("opalwright:map-scale-action", { detail: "fit" }));
      const canvas = document.getElementById("canvas")!.getBoundingClientRect();
      const world = (document.getElementById("world") as unknown as SVGGraphicsElement).getBoundingClientRect();
      return {
        dx: world.left + world.width / 2 - (canvas.left + canvas.width / 2),
        dy: world.top + world.height / 2 - (canvas.top + canvas.height / 2),
        inside: world.left >= canvas.left + 53 && world.right <= canvas.right - 53,
        label: document.getElementById("zoomLabel")!.textContent,
      };
    });
    expect(Math.abs(r.dx)).toBeLessThan(1);
    expect(Math.abs(r.dy)).toBeLessThan(1);
    expect(r.inside).toBe(true);
    expect(Number(r.label!.replace("%", ""))).toBeGreaterThanOrEqual(42);
    await context.close();
  });
});

describe("map zoom", () => {
  it("eases to the limits and back to 100 %", async () => {
    const { page, context } = await openEditor(browser, server.url, { fakeClock: true });
    await page.clock.runFor(500);
    await act(page, "larger", 14);
    expect(await zoomLabel(page)).toBe("200%");
    await act(page, "smaller", 30);
    expect(await zoomLabel(page)).toBe("25%");
    await act(page, "reset");
    expect(await zoomLabel(page)).toBe("100%");
    await act(page, "larger");
    expect(await zoomLabel(page)).toBe("112%");
    await act(page, "unknown");
    expect(await zoomLabel(page)).toBe("112%");
    const camera = await page.evaluate(() => document.getElementById("world")!.getAttribute("transform"));
    expect(camera).toMatch(/scale\(1\.12\)$/);
    // The steps of the approach move only the stage; once it ends, the attribute names the camera shown.
    const shown = await page.evaluate(() => document.getElementById("stage")!.style.transform);
    expect(shown.replace(/px,?/g, "")).toBe(camera);
    await act(page, "fit");
    expect(await zoomLabel(page)).not.toBe("112%");
    await context.close();
  });

  it("compounds quick steps on the pending target, not on the half-eased camera", async () => {
    const { page, context } = await openEditor(browser, server.url, { fakeClock: true });
    await page.clock.runFor(500);
    await act(page, "reset");
    // Three steps sent within one frame: 1.12³ = 140 %.
    await act(page, "larger", 3);
    expect(await zoomLabel(page)).toBe("140%");
    await context.close();
  });

  it("ignores actions while the outline is shown and publishes the map as disabled", async () => {
    const { page, context } = await openEditor(browser, server.url, { fakeClock: true, query: "?view=outline" });
    await page.clock.runFor(500);
    const before = await page.evaluate(() => document.getElementById("world")!.getAttribute("transform"));
    await act(page, "larger", 3);
    const state = await page.evaluate(
      () =>
        new Promise<unknown>((done) => {
          window.addEventListener("opalwright:map-scale-state", (e) => done((e as CustomEvent).detail), { once: true });
          window.dispatchEvent(new CustomEvent("opalwright:map-scale-request-state"));
        }),
    );
    expect(state).toMatchObject({ enabled: false });
    expect(await page.evaluate(() => document.getElementById("world")!.getAttribute("transform"))).toBe(before);
    await context.close();
  });

  it("keeps each drawing's camera when switching between them", async () => {
    const { page, context } = await openEditor(browser, server.url, { fakeClock: true });
    await page.clock.runFor(500);
    await act(page, "reset");
    await act(page, "larger", 2);
    expect(await zoomLabel(page)).toBe("125%");
    await page.evaluate(() => window.__mm!.setMapView("classic", { instant: true }));
    const classic = await zoomLabel(page);
    expect(classic).not.toBe("125%");
    await act(page, "smaller");
    const classicAfter = await zoomLabel(page);
    await page.evaluate(() => window.__mm!.setMapView("organic", { instant: true }));
    expect(await zoomLabel(page)).toBe("125%");
    await page.evaluate(() => window.__mm!.setMapView("classic", { instant: true }));
    expect(await zoomLabel(page)).toBe(classicAfter);
    await context.close();
  });
});

describe("start-up log lines", () => {
  it("logs each fit and each library-ready signal in library mode", async () => {
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    await installFakeHost(context, { opalwright_append_log: "() => null" });
    await context.addInitScript((snapshot: string) => {
      const w = window as unknown as Record<string, unknown>;
      w.__opalWrightUseLibrary = true;
      w.__opalWrightLibraryAccess = { readable: true, onDiskMapFiles: 1 };
      w.__opalWrightLibrarySnapshot = snapshot;
    }, storeWith(3));
    const page = await context.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => (window as unknown as { __fakeHostCalls: unknown[] }).__fakeHostCalls.length > 0);
    await page.evaluate(() => {
      window.dispatchEvent(new Event("opalwright:library-ready"));
      window.dispatchEvent(new Event("opalwright:library-ready"));
    });
    await page.waitForFunction(() => (window as unknown as { __fakeHostCalls: Array<{ args: { line: string } }> }).__fakeHostCalls.filter((c) => c.args.line.startsWith("fitView")).length >= 3);
    const lines = await page.evaluate(() => (window as unknown as { __fakeHostCalls: Array<{ command: string; args: { kind: string; line: string } }> }).__fakeHostCalls);
    expect(lines.every((c) => c.command === "opalwright_append_log" && c.args.kind === "boot")).toBe(true);
    const fits = lines.filter((c) => c.args.line.startsWith("fitView "));
    const ready = lines.filter((c) => c.args.line.startsWith("library-ready "));
    expect(ready).toHaveLength(2);
    expect(fits.length).toBeGreaterThanOrEqual(3);
    const first = JSON.parse(fits[0].args.line.slice("fitView ".length));
    expect(Object.keys(first)).toEqual(["result", "usedFallback", "scale", "boxW", "boxH", "metrics"]);
    expect(first).toMatchObject({ result: "ok", usedFallback: false, metrics: { activeMapId: "m1", nodeCount: 4, canvasW: expect.any(Number) } });
    expect(Object.keys(JSON.parse(ready[0].args.line.slice("library-ready ".length)))).toEqual(["activeMapId", "nodeCount", "canvasW", "canvasH", "windowW", "windowH"]);
    await context.close();
  });

  it("keeps the camera when the drawing cannot be measured, and reports why", async () => {
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    await installFakeHost(context, { opalwright_append_log: "() => null" });
    await context.addInitScript((snapshot: string) => {
      const w = window as unknown as Record<string, unknown>;
      w.__opalWrightUseLibrary = true;
      w.__opalWrightLibraryAccess = { readable: true, onDiskMapFiles: 1 };
      w.__opalWrightLibrarySnapshot = snapshot;
    }, storeWith(3));
    const page = await context.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => (window as unknown as { __fakeHostCalls: unknown[] }).__fakeHostCalls.length > 0);
    const results = await page.evaluate(() => {
      const world = document.getElementById("world")!;
      const before = world.getAttribute("transform");
      const proto = SVGGraphicsElement.prototype as unknown as { getBBox: () => unknown };
      const calls = (window as unknown as { __fakeHostCalls: Array<{ args: { line: string } }> }).__fakeHostCalls;
      const fit = () => {
        window.dispatchEvent(new CustomEvent("opalwright:map-scale-action", { detail: "fit" }));
        return [JSON.parse(calls[calls.length - 1].args.line.slice("fitView ".length)).result, world.getAttribute("transform") === before];
      };
      proto.getBBox = () => ({ x: 0, y: 0, width: Number.NaN, height: 10 });
      const nan = fit();
      proto.getBBox = () => {
        throw new Error("not rendered");
      };
      const error = fit();
      return { nan, error, label: document.getElementById("zoomLabel")!.textContent };
    });
    expect(results.nan).toEqual(["nan-scale", true]);
    expect(results.error).toEqual(["bbox-error", true]);
    expect(results.label).not.toBe("NaN%");
    await context.close();
  });

  it("sends no log line outside library mode", async () => {
    const context = await browser.newContext();
    await installFakeHost(context, { opalwright_append_log: "() => null" });
    const page = await context.newPage();
    await page.goto(server.url);
    await page.waitForTimeout(300);
    expect(await page.evaluate(() => (window as unknown as { __fakeHostCalls: unknown[] }).__fakeHostCalls)).toEqual([]);
    await context.close();
  });
});
