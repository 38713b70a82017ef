import { describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { type ServedPage, useBrowserAndPage } from "./harness";
import { openEditor } from "./painting_helpers";

let browser: Browser;
let server: ServedPage;

useBrowserAndPage((b, s) => ((browser = b), (server = s)));

const toast = (page: Page) => page.evaluate(() => [document.getElementById("toast")!.textContent, document.getElementById("toast")!.classList.contains("show")]);

const TIP = "Tip: Tab adds a child, Enter adds a sibling, Ctrl+K opens commands";

describe("boot", () => {
  it("shows the first-run tip after 600 ms and fades the map hint after 9 s", async () => {
    const { page, context } = await openEditor(browser, server.url, { fakeClock: true });
    await page.clock.runFor(400);
    expect((await toast(page))[0]).not.toBe(TIP);
    await page.clock.runFor(200);
    expect(await toast(page)).toEqual([TIP, true]);
    expect(await page.evaluate(() => document.getElementById("mapHint")!.classList.contains("fade"))).toBe(false);
    await page.clock.runFor(8500);
    expect(await page.evaluate(() => document.getElementById("mapHint")!.classList.contains("fade"))).toBe(true);
    await context.close();
  });

  it("holds the first-run tip back while another message is on screen", async () => {
    const { page, context } = await openEditor(browser, server.url, { fakeClock: true });
    await page.clock.runFor(300);
    const notice = "Could not read the map file Plan.opalwright. It is left as it is and tried again.";
    await page.evaluate((text) => {
      const el = document.getElementById("toast")!;
      el.textContent = text;
      el.classList.add("show");
    }, notice);
    await page.clock.runFor(900);
    expect(await toast(page)).toEqual([notice, true]);
    await page.evaluate(() => document.getElementById("toast")!.classList.remove("show"));
    await page.clock.runFor(1000);
    expect(await toast(page)).toEqual([TIP, true]);
    await context.close();
  });

  it("shows the recovery toast at once when stored maps could not be read", async () => {
    const { page, context } = await openEditor(browser, server.url, { fakeClock: true, stored: "{" });
    expect(await toast(page)).toEqual(["Local data could not be read; demo restored", true]);
    expect(await page.evaluate(() => window.__mm!.currentMap()!.name)).toBe("Kyoto in autumn");
    await context.close();
  });

  it("shows no tip when a store is already kept", async () => {
    const stored = JSON.stringify({
      version: 1,
      activeMapId: "m1",
      openTabs: ["m1"],
      favorites: [],
      trash: [],
      maps: { m1: { id: "m1", name: "Kept", created: 1, modified: 1, rootId: "r", view: "classic", nodes: { r: { id: "r", text: "Kept", parent: null } } } },
    });
    const { page, context } = await openEditor(browser, server.url, { fakeClock: true, stored });
    await page.clock.runFor(1000);
    expect((await toast(page))[0]).not.toBe(TIP);
    await context.close();
  });

  const params: Array<[string, string, (page: Page) => Promise<unknown>, unknown]> = [
    ["mapview=classic sets the drawing", "?mapview=classic", (p) => p.evaluate(() => window.__mm!.currentMap()!.view), "classic"],
    ["an unknown mapview is ignored", "?mapview=tree", (p) => p.evaluate(() => window.__mm!.currentMap()!.view), "organic"],
    ["view=outline starts in the outline", "?view=outline", (p) => p.evaluate(() => [document.getElementById("canvas")!.classList.contains("outline-on"), document.querySelectorAll("#outline .ol-row").length]), [true, 23]],
    ["hover lights a node's chain", "?hover=Food", (p) => p.evaluate(() => document.querySelectorAll("#branches > .branch.hot").length), 4],
    ["a hover text that matches nothing changes nothing", "?hover=Nowhere", (p) => p.evaluate(() => document.querySelectorAll("#branches > .hot, #branches > .dim").length), 0],
  ];
  for (const [name, query, read, expected] of params) {
    it(name, async () => {
      const { page, context } = await openEditor(browser, server.url, { query });
      expect(await read(page)).toEqual(expected);
      await context.close();
    });
  }

  it("publishes the automation object with every member", async () => {
    const { page, context } = await openEditor(browser, server.url);
    const members = await page.evaluate(() => {
      const mm = window.__mm as unknown as Record<string, unknown>;
      return ["store", "currentMap", "visibleIds", "scene", "setMapView", "arrange", "finishTween", "render", "addChild", "undo", "selected", "setSelected", "hover", "openPalette", "closePalette", "openMap", "setFocusMode"].map((k) => [k, k in mm]);
    });
    expect(members.filter(([, present]) => !present)).toEqual([]);
    const live = await page.evaluate(() => {
      const mm = window.__mm!;
      const launch = Object.values(mm.store.maps).find((m) => m.name === "Launch plan")!;
      mm.openMap(launch.id);
      return [mm.currentMap()!.name, mm.selected === launch.rootId, mm.scene!.map === mm.currentMap(), mm.visibleIds().size];
    });
    expect(live).toEqual(["Launch plan", true, true, 16]);
    await context.close();
  });

  it("focuses the canvas on the first frame", async () => {
    const { page, context } = await openEditor(browser, server.url);
    expect(await page.evaluate(() => document.activeElement?.id)).toBe("canvas");
    await context.close();
  });
});

describe("outside texts stay text", () => {
  const payloads = {
    img: '<img src=x onerror="window.__pwned=(window.__pwned||0)+1">',
    svg: '"><svg onload="window.__pwned=(window.__pwned||0)+1">',
    link: "javascript:window.__pwned=1",
    quotes: `it's "quoted" \\ back\\slash </script><script>window.__pwned=1</script>`,
  };
  const mapId = `m"'\\><b>`;
  const ids = { r: `n"r'\\`, a: `n"><svg onload=window.__pwned=1>`, b: `n\\"b'`, c: "n</text><script>window.__pwned=1</script>" };
  function evilStore(): string {
    const node = (id: string, text: string, parent: string | null, order: number, note = "") => ({
      id,
      text,
      note,
      parent,
      color: null,
      folded: false,
      shape: null,
      viewHints: {},
      created: 1,
      modified: 1,
      order,
    });
    const nodes = {
      [ids.r]: node(ids.r, payloads.svg, null, 0),
      [ids.a]: node(ids.a, payloads.img, ids.r, 0, payloads.svg),
      [ids.b]: node(ids.b, payloads.link, ids.r, 1, payloads.img),
      [ids.c]: node(ids.c, payloads.quotes, ids.b, 0),
    };
    const second = { id: "m2", name: payloads.img, created: 1, modified: 1, rootId: "x", view: "classic", nodes: { x: node("x", payloads.img, null, 0) } };
    return JSON.stringify({
      version: 1,
      activeMapId: mapId,
      openTabs: [mapId, "m2"],
      favorites: [],
      trash: [],
      maps: { [mapId]: { id: mapId, name: payloads.svg, created: 1, modified: 1, rootId: ids.r, view: "organic", nodes }, m2: second },
    });
  }

  for (const view of ["organic", "classic"]) {
    it(`runs no script and shows every text literally (${view})`, async () => {
      const { page, context, errors } = await openEditor(browser, server.url, { stored: evilStore(), query: `?mapview=${view}` });
      const drawn = await page.evaluate(() => {
        const labels = Array.from(document.querySelectorAll("#nodes > .node")).map((g) => [g.getAttribute("data-id"), g.getAttribute("aria-label"), g.querySelector(".node-label")!.textContent]);
        return {
          labels,
          tabs: Array.from(document.querySelectorAll("#tabstrip .tab")).map((t) => [t.getAttribute("data-map"), t.querySelector(".tab-name")!.textContent, t.querySelector(".tab-close")?.getAttribute("aria-label")]),
          title: document.getElementById("docTitle")!.textContent,
          focusTitle: document.getElementById("focusTitle")!.textContent,
          injected: document.querySelectorAll("#win img, #world svg, #win script, #tabstrip b").length,
        };
      });
      expect(drawn.injected).toBe(0);
      expect(new Map(drawn.labels.map(([id, aria]) => [id, aria]))).toEqual(
        new Map([
          [ids.r, payloads.svg],
          [ids.a, payloads.img],
          [ids.b, payloads.link],
          [ids.c, payloads.quotes],
        ]),
      );
      // Labels are wrapped and may be cut with an ellipsis; what is shown is the text's beginning, as text.
      const squeeze = (t: string) => t.replace(/\s+/g, "");
      for (const [id, aria, shown] of drawn.labels) {
        expect(squeeze(aria!).startsWith(squeeze(shown ?? "").replace(/…$/, "")), `${id}`).toBe(true);
        expect(squeeze(shown ?? "").length).toBeGreaterThan(5);
      }
      expect(drawn.tabs).toEqual([
        [mapId, payloads.svg, `Close ${payloads.svg}`],
        ["m2", payloads.img, `Close ${payloads.img}`],
      ]);
      expect(drawn.title).toBe(payloads.svg);
      expect(drawn.focusTitle).toBe(payloads.svg);

      // The outline, the pop-over and a hovered chain with the same texts.
      await page.locator("#bViewMenu").click();
      await page.locator('#viewMenu [data-view-menu="mode-outline"]').click();
      await page.evaluate((id) => window.__mm!.hover(id), ids.b);
      const outline = await page.evaluate(() =>
        Array.from(document.querySelectorAll("#outline .ol-row")).map((r) => [r.getAttribute("data-id"), r.querySelector(".ol-label")!.textContent, r.querySelector(".ol-note")?.getAttribute("title") ?? null]),
      );
      expect(outline).toEqual([
        [ids.r, payloads.svg, null],
        [ids.a, payloads.img, payloads.svg],
        [ids.b, payloads.link, payloads.img],
        [ids.c, payloads.quotes, null],
      ]);
      // Renaming a tab to markup keeps it text as well.
      await page.locator("#tabstrip .tab").nth(1).locator(".tab-name").dblclick();
      await page.locator("#tabstrip input.tab-editor").fill(payloads.svg.slice(0, 60));
      await page.locator("#tabstrip input.tab-editor").press("Enter");
      expect(await page.evaluate(() => document.getElementById("docTitle")!.textContent)).toBe(payloads.svg.slice(0, 60));
      await page.waitForTimeout(200);
      expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
      expect(await page.evaluate(() => document.querySelectorAll("#win img, #world svg, #win script").length)).toBe(0);
      expect(errors).toEqual([]);
      await context.close();
    });
  }
});
