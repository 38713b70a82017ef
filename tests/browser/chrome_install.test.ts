import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { emitHost, installChromeScript, recordWindowEvents, seenEvents } from "./chrome_fixture";
import { hostCalls, installFakeHost, useContextPerTest } from "./harness";

const browserTests = useContextPerTest();

const ACCELERATORS = { "new-map": "CmdOrCtrl+N", library: "CmdOrCtrl+Shift+L", "map-scale-larger": "CmdOrCtrl+=", inspector: "CmdOrCtrl+Alt+I" };

const BASE_ANSWERS: Record<string, string> = {
  menu_accelerators: `() => (${JSON.stringify(ACCELERATORS)})`,
  interface_scale: "() => 100",
  native_traffic_lights: "() => null",
  sync_app_menu: "() => null",
  sync_map_scale: "() => null",
  sync_contrast: "() => null",
  finish_app_action: "() => null",
  set_interface_scale: "(a) => a.percent",
};

async function open(answers: Record<string, string> = {}, events: string[] = []): Promise<Page> {
  const context = await browserTests.open({ viewport: { width: 1280, height: 800 } });
  await installFakeHost(context, { ...BASE_ANSWERS, ...answers });
  await recordWindowEvents(context, events);
  await installChromeScript(context);
  const page = await context.newPage();
  await page.goto(browserTests.server.url);
  await page.waitForFunction(() => document.getElementById("host-app-chrome") !== null);
  return page;
}

async function commandsOf(page: Page, name: string) {
  return (await hostCalls(page)).filter((c) => c.command === name);
}

describe("chrome installation", () => {
  it("puts in the chrome's looks before the page first reads a computed style, so its first style pass has them", async () => {
    const context = await browserTests.open({ viewport: { width: 1280, height: 800 } });
    await installFakeHost(context, BASE_ANSWERS);
    await installChromeScript(context);
    await context.addInitScript(() => {
      const read = window.getComputedStyle.bind(window);
      window.getComputedStyle = (...args: Parameters<typeof getComputedStyle>) => {
        const w = window as unknown as { __firstStyleRead?: unknown };
        w.__firstStyleRead ??= {
          sheets: ["host-scaled-chrome", "host-app-chrome"].map((id) => !!document.getElementById(id)),
          platform: document.documentElement.getAttribute("data-host-platform"),
          uiScale: document.documentElement.style.getPropertyValue("--ui-scale"),
          strip: document.getElementById("win")?.firstElementChild?.className ?? null,
          viewIcons: document.querySelectorAll("#viewSeg button svg.toolbar-mode-icon").length,
          pageBooted: !!window.__mm,
        };
        return read(...args);
      };
    });
    const page = await context.newPage();
    await page.goto(browserTests.server.url);
    await page.waitForFunction(() => !!window.__mm);
    const first = await page.evaluate(() => (window as unknown as { __firstStyleRead?: unknown }).__firstStyleRead);
    expect(first).toEqual({ sheets: [true, true], platform: "linux", uiScale: "1", strip: "window-drag-region", viewIcons: 2, pageBooted: false });
  });

  it("adds the scaled and chrome sheets last in the head, marks drag regions and decorates the view buttons", async () => {
    const page = await open();
    const facts = await page.evaluate(() => {
      const head = Array.from(document.head.children);
      const win = document.getElementById("win")!;
      return {
        lastTwo: head.slice(-2).map((e) => e.id),
        chromeCssHasRules: (document.getElementById("host-app-chrome")!.textContent || "").includes(".host-tip"),
        scaled: document.getElementById("host-scaled-chrome")!.textContent || "",
        platform: document.documentElement.getAttribute("data-host-platform"),
        uiScale: document.documentElement.style.getPropertyValue("--ui-scale"),
        firstChild: (win.firstElementChild as HTMLElement).className,
        stripDrag: win.firstElementChild!.getAttribute("data-window-drag"),
        stripHidden: win.firstElementChild!.getAttribute("aria-hidden"),
        toolbarDrag: document.querySelector(".tb")!.getAttribute("data-window-drag"),
        viewButtons: Array.from(document.querySelectorAll("#viewSeg button")).map((b) => ({
          icon: b.querySelector("svg.ic.toolbar-mode-icon use")?.getAttribute("href"),
          label: b.querySelector(".toolbar-button-label")?.textContent,
          children: b.children.length,
        })),
      };
    });
    expect(facts.lastTwo).toEqual(["host-scaled-chrome", "host-app-chrome"]);
    expect(facts.chromeCssHasRules).toBe(true);
    expect(facts.scaled).toContain("* var(--ui-scale))");
    expect(facts.scaled).not.toMatch(/(^|\n)\.node \{/);
    expect(facts.platform).toBe("linux");
    expect(facts.uiScale).toBe("1");
    expect(facts.firstChild).toBe("window-drag-region");
    expect(facts.stripDrag).toBe("");
    expect(facts.stripHidden).toBe("true");
    expect(facts.toolbarDrag).toBe("deep");
    expect(facts.viewButtons.length).toBeGreaterThan(0);
    for (const b of facts.viewButtons) {
      expect(b.icon).toMatch(/^#i-(map|outline)$/);
      expect(b.label).toBeTruthy();
      expect(b.children).toBe(2);
    }
  });

  it("titles become tooltips with the menu's keys, including titles the page writes later", async () => {
    const page = await open();
    await page.waitForFunction(() => document.getElementById("bNewMap")!.getAttribute("data-tip") === "New map (Ctrl+N)");
    const tips = await page.evaluate(() => {
      const tip = (id: string) => [document.getElementById(id)!.getAttribute("data-tip"), document.getElementById(id)!.getAttribute("title")];
      return { fit: tip("bFit"), child: tip("bAddChild"), sibling: tip("bAddSibling"), inspector: tip("bInspector"), lib: tip("bLibToggle") };
    });
    expect(tips.fit).toEqual(["Fit map (0)", ""]);
    expect(tips.child).toEqual(["New child (Tab)", ""]);
    expect(tips.sibling).toEqual(["New sibling (Enter)", ""]);
    expect(tips.inspector).toEqual(["Inspector (Ctrl+Alt+I)", ""]);
    expect(tips.lib).toEqual(["Hide library (Shift+Ctrl+L)", ""]);

    await page.evaluate(() => {
      document.getElementById("bLibToggle")!.setAttribute("aria-expanded", "false");
      const row = document.createElement("button");
      row.id = "lateRow";
      row.title = "A row";
      document.body.appendChild(row);
      document.getElementById("bSettings")!.title = "Settings again";
    });
    await page.waitForFunction(() => document.getElementById("lateRow")!.getAttribute("data-tip") === "A row");
    await page.waitForFunction(() => document.getElementById("bLibToggle")!.getAttribute("data-tip") === "Show library (Shift+Ctrl+L)");
    expect(await page.evaluate(() => [document.getElementById("lateRow")!.title, document.getElementById("bSettings")!.dataset.tip, document.getElementById("bSettings")!.title])).toEqual([
      "",
      "Settings again",
      "",
    ]);
  });

  it("draws the bubble after resting on a button and hides it on a press", async () => {
    const page = await open();
    await page.hover("#bPalette");
    const bubble = await page.waitForSelector(".host-tip");
    const placed = await page.evaluate(() => {
      const tip = document.querySelector(".host-tip") as HTMLElement;
      const button = document.getElementById("bPalette")!.getBoundingClientRect();
      const r = tip.getBoundingClientRect();
      return { text: tip.textContent, role: tip.getAttribute("role"), top: r.top, bottom: button.bottom, left: r.left, right: r.right, vw: innerWidth };
    });
    expect(placed.text).toBe(await page.getAttribute("#bPalette", "data-tip"));
    expect(placed.role).toBe("tooltip");
    expect(placed.left).toBeGreaterThanOrEqual(6);
    expect(placed.right).toBeLessThanOrEqual(placed.vw - 6);
    expect(Math.round(placed.top)).toBe(Math.round(placed.bottom + 6));
    await page.mouse.down();
    await bubble.waitForElementState("hidden");
    expect(await page.$(".host-tip")).toBeNull();
    await page.mouse.up();
  });

  it("in the outline view the zoom buttons and the view menu are disabled, and enabled again after", async () => {
    const page = await open();
    const state = () =>
      page.evaluate(() => [...Array.from(document.querySelectorAll<HTMLButtonElement>("#zoomCap button")), document.getElementById("bViewMenu") as HTMLButtonElement].map((b) => b.disabled));
    expect((await state()).every((d) => !d)).toBe(true);
    await page.evaluate(() => document.getElementById("canvas")!.classList.add("outline-on"));
    await page.waitForFunction(() => (document.getElementById("bViewMenu") as HTMLButtonElement).disabled);
    expect((await state()).every((d) => d)).toBe(true);
    await page.evaluate(() => document.getElementById("canvas")!.classList.remove("outline-on"));
    await page.waitForFunction(() => !(document.getElementById("bViewMenu") as HTMLButtonElement).disabled);
    expect((await state()).every((d) => !d)).toBe(true);
  });

  it("a narrow window tightens the toolbar and then shows icons alone; a wide one undoes both", async () => {
    const page = await open();
    const classes = () => page.evaluate(() => Array.from(document.querySelector(".tb")!.classList).filter((c) => c.startsWith("toolbar-")).sort());
    expect(await classes()).toEqual([]);
    await page.setViewportSize({ width: 420, height: 700 });
    await page.waitForFunction(() => document.querySelector(".tb")!.classList.contains("toolbar-icons"));
    expect(await classes()).toEqual(["toolbar-icons", "toolbar-tight"]);
    await page.setViewportSize({ width: 1400, height: 700 });
    await page.waitForFunction(() => !document.querySelector(".tb")!.classList.contains("toolbar-tight"));
    expect(await classes()).toEqual([]);
  });
});

describe("bridges", () => {
  const EVENTS = [
    "opalwright:app-menu-command",
    "opalwright:app-menu-request-state",
    "opalwright:map-scale-action",
    "opalwright:map-scale-request-state",
    "opalwright:contrast-choice",
    "opalwright:contrast-request-state",
  ];

  it("host events reach the page as window events, each relay asking for a fresh state once connected", async () => {
    const page = await open({}, EVENTS);
    await page.waitForFunction(() => (window as unknown as { __seenEvents: unknown[] }).__seenEvents.length >= 3);
    const connected = (await seenEvents(page)).map(([n]) => n).sort();
    expect(connected).toEqual(["opalwright:app-menu-request-state", "opalwright:contrast-request-state", "opalwright:map-scale-request-state"]);
    await page.evaluate(() => ((window as unknown as { __seenEvents: unknown[] }).__seenEvents.length = 0));
    await emitHost(page, "app-menu-command", "new-map");
    await emitHost(page, "map-scale-action", "fit");
    await emitHost(page, "contrast-choice", "soft");
    expect(await seenEvents(page)).toEqual([
      ["opalwright:app-menu-command", "new-map"],
      ["opalwright:app-menu-request-state", null],
      ["opalwright:map-scale-action", "fit"],
      ["opalwright:contrast-choice", { choice: "soft" }],
    ]);
  });

  it("the same menu snapshot goes once, and again after a native menu command; contrast is never compared", async () => {
    const page = await open({}, EVENTS);
    await page.waitForFunction(() => (window as unknown as { __seenEvents: unknown[] }).__seenEvents.length >= 3);
    const publish = (name: string, detail: unknown) => page.evaluate(([n, d]) => window.dispatchEvent(new CustomEvent(n as string, { detail: d })), [name, detail] as const);
    // The editor publishes its own states too; these test states are told apart by their values.
    const snapshot = { ready: true, documents: [], probe: "chrome-test" };
    const scaleState = { percent: 137, enabled: true };
    const contrastState = { choice: "crisp", forced: "probe" };
    await publish("opalwright:app-menu-state", snapshot);
    await publish("opalwright:app-menu-state", snapshot);
    await publish("opalwright:map-scale-state", scaleState);
    await publish("opalwright:map-scale-state", scaleState);
    await publish("opalwright:contrast-state", contrastState);
    await publish("opalwright:contrast-state", contrastState);
    await emitHost(page, "app-menu-command", "probe-command");
    await publish("opalwright:app-menu-state", snapshot);
    await page.waitForFunction(
      () => (window as unknown as { __fakeHostCalls: Array<{ command: string; args: { snapshot?: { probe?: string } } }> }).__fakeHostCalls.filter((c) => c.command === "sync_app_menu" && c.args.snapshot?.probe === "chrome-test").length === 2,
    );
    const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);
    expect((await commandsOf(page, "sync_app_menu")).filter((c) => same(c.args, { snapshot }))).toHaveLength(2);
    expect((await commandsOf(page, "sync_map_scale")).filter((c) => same(c.args, scaleState))).toHaveLength(1);
    expect((await commandsOf(page, "sync_contrast")).filter((c) => same(c.args, contrastState))).toHaveLength(2);
  });

  it("a failed snapshot sync is sent again with the next equal state", async () => {
    const page = await open(
      {
        sync_app_menu:
          "(a, calls) => { if (a.snapshot && a.snapshot.probe === 'retry' && calls.filter((c) => c.command === 'sync_app_menu' && c.args.snapshot && c.args.snapshot.probe === 'retry').length === 1) throw 'menu busy'; return null; }",
      },
      EVENTS,
    );
    await page.waitForFunction(() => (window as unknown as { __seenEvents: unknown[] }).__seenEvents.length >= 3);
    const snap = { ready: true, probe: "retry" };
    for (let i = 0; i < 3; i++) {
      await page.evaluate((d) => window.dispatchEvent(new CustomEvent("opalwright:app-menu-state", { detail: d })), snap);
      await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
    }
    expect((await commandsOf(page, "sync_app_menu")).filter((c) => (c.args.snapshot as { probe?: string })?.probe === "retry")).toHaveLength(2);
  });

  it("a life-cycle answer outside library mode is finished at once", async () => {
    const page = await open();
    await page.evaluate(() => window.dispatchEvent(new CustomEvent("opalwright:app-menu-finish", { detail: "close-window" })));
    await page.waitForFunction(() => (window as unknown as { __fakeHostCalls: Array<{ command: string }> }).__fakeHostCalls.some((c) => c.command === "finish_app_action"));
    expect((await commandsOf(page, "finish_app_action")).map((c) => c.args)).toEqual([{ action: "close-window" }]);
  });
});

describe("keys and document guards", () => {
  it("reload keys do nothing; mod-zero is the map's reset, mod-alt-zero the interface scale", async () => {
    const page = await open({}, ["opalwright:map-scale-action"]);
    await page.evaluate(() => {
      (window as unknown as { __pageKeys: string[] }).__pageKeys = [];
      document.addEventListener(
        "keydown",
        (e) => {
          if (!["Control", "Alt", "Shift", "Meta"].includes(e.key)) (window as unknown as { __pageKeys: string[] }).__pageKeys.push(e.key);
        },
        true,
      );
    });
    await page.click("#canvas", { position: { x: 5, y: 5 } }).catch(() => undefined);
    for (const key of ["Control+r", "Control+R", "F5"]) await page.keyboard.press(key);
    await page.keyboard.press("Control+0");
    await page.keyboard.press("Control+Minus");
    await page.keyboard.press("Control+Equal");
    await page.keyboard.press("Control+Alt+Minus");
    await page.waitForFunction(() => (window as unknown as { __fakeHostCalls: Array<{ command: string }> }).__fakeHostCalls.some((c) => c.command === "set_interface_scale"));
    expect(await page.evaluate(() => (window as unknown as { __pageKeys: string[] }).__pageKeys)).toEqual([]);
    expect((await seenEvents(page)).map(([, d]) => d)).toEqual(["reset", "smaller", "larger"]);
    expect((await commandsOf(page, "set_interface_scale")).map((c) => c.args)).toEqual([{ percent: 90 }]);
    await page.waitForFunction(() => document.documentElement.style.getPropertyValue("--ui-scale") === "0.9");
  });

  it("the web view's context menu and dragging are refused outside text fields only", async () => {
    const page = await open();
    const prevented = await page.evaluate(() => {
      const input = document.createElement("input");
      document.body.appendChild(input);
      const fire = (target: Element, type: string) => {
        const e = new MouseEvent(type, { bubbles: true, cancelable: true });
        target.dispatchEvent(e);
        return e.defaultPrevented;
      };
      return {
        canvasMenu: fire(document.getElementById("canvas")!, "contextmenu"),
        inputMenu: fire(input, "contextmenu"),
        canvasDrag: fire(document.getElementById("canvas")!, "dragstart"),
        inputDrag: fire(input, "dragstart"),
      };
    });
    expect(prevented).toEqual({ canvasMenu: true, inputMenu: false, canvasDrag: true, inputDrag: false });
  });

  it("a page without #win gets no chrome, no bridges and no library", async () => {
    const context = await browserTests.open();
    await installFakeHost(context, BASE_ANSWERS);
    await installChromeScript(context, { before: "window.__opalWrightUseLibrary = true;" });
    const page = await context.newPage();
    await page.route("**/bare.html", (route) => route.fulfill({ contentType: "text/html", body: "<!doctype html><html><head><style>.a{width:3px}</style></head><body><p title='x'>bare</p></body></html>" }));
    await page.goto(browserTests.server.url + "bare.html");
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    expect(await page.evaluate(() => [document.getElementById("host-app-chrome"), document.querySelector("p")!.getAttribute("data-tip")])).toEqual([null, null]);
    expect(await hostCalls(page)).toEqual([]);
  });
});
