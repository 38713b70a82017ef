import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { launchBrowser, seedStoreOnce, type ServedPage, servePage } from "./harness";

let browser: Browser;
let server: ServedPage;
let context: BrowserContext;
let page: Page;
const errors: string[] = [];

beforeAll(async () => {
  browser = await launchBrowser();
  server = await servePage();
  context = await browser.newContext();
  page = await context.newPage();
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(server.url);
});
afterAll(async () => {
  await context?.close();
  await browser?.close();
  await server?.close();
});

/** [selector, attribute, value] rows; a null value means the attribute must be present. */
const ATTRIBUTES: Array<[string, string, string | null]> = [
  ["html", "lang", "en"],
  [".desktop > #win", "class", "win"],
  ["#win > .lights[aria-hidden='true']", "aria-hidden", "true"],
  ["#bLibToggle", "title", "Hide library ({Ctrl+Super+S})"],
  ["#bLibToggle", "aria-label", "Hide library"],
  ["#bLibToggle", "aria-expanded", "true"],
  ["aside#lib", "aria-label", "Library"],
  [".lib-head .search", "role", "search"],
  ["#mapSearch", "placeholder", "Search maps"],
  ["#mapSearch", "aria-label", "Search maps"],
  ["#mapSearch", "autocomplete", "off"],
  ["#mapSearch", "spellcheck", "false"],
  ["#libScroll", "role", "tree"],
  ["#libScroll", "aria-label", "Maps and nodes"],
  ["#bNewMap", "class", "foot-btn new"],
  ["#bNewMap", "title", "New map ({CmdOrCtrl+N})"],
  ["#bSettings", "aria-label", "Settings"],
  ["#bViewMenu", "aria-haspopup", "menu"],
  ["#bViewMenu", "aria-expanded", "false"],
  ["#bViewMenu", "aria-controls", "viewMenu"],
  ["#bViewMenu", "title", "View ({CmdOrCtrl+1} Classic, {CmdOrCtrl+2} Organic)"],
  ["#viewMenuIcon", "href", "#i-organic"],
  ["#viewSeg", "class", "cap seg"],
  ["#viewSeg", "role", "group"],
  ["#viewSeg button[data-view='map']", "class", "on"],
  ["#viewSeg button[data-view='outline']", "title", "Outline view"],
  ["#bAddSibling", "title", "New sibling (Return)"],
  ["#bAddChild", "title", "New child (Tab)"],
  ["#bColor", "class", "color-btn"],
  ["#zoomCap", "class", "cap zoom"],
  ["#bZoomOut", "title", "Zoom out ({CmdOrCtrl+-})"],
  ["#bZoomIn", "title", "Zoom in ({CmdOrCtrl+=})"],
  ["#bFit", "title", "Fit map (0)"],
  ["#bPalette", "title", "Command palette ({CmdOrCtrl+K})"],
  ["#bInspector", "aria-label", "Toggle inspector"],
  ["#tabstrip", "role", "tablist"],
  ["#tabstrip", "aria-label", "Open maps"],
  ["#bNewTab", "class", "tab-add"],
  ["#canvas", "tabindex", "0"],
  ["#canvas", "role", "application"],
  ["#canvas", "aria-label", "Mind map canvas"],
  ["#stage", "aria-hidden", "true"],
  ["#nodeTools", "role", "toolbar"],
  ["#nodeTools", "hidden", null],
  ["#nodeTools [data-act='rename']", "data-tip", "Rename · F2"],
  ["#nodeTools [data-act='child']", "data-tip", "Add child · Tab"],
  ["#nodeTools [data-act='color']", "data-tip", "Branch color"],
  ["#nodeTools [data-act='fold']", "data-tip", "Fold · Space"],
  ["#toast", "role", "status"],
  ["#toast", "aria-live", "polite"],
  ["#inspSeg", "role", "tablist"],
  ["#inspSeg [data-mode='props']", "aria-selected", "true"],
  ["#settingsMenu", "hidden", null],
  ["#settingsMenu [data-theme-choice='system']", "role", "menuitemradio"],
  ["#colorMenu", "class", "popmenu swatch-menu"],
  ["#viewMenu", "aria-label", "View"],
  ["#libMenu", "aria-label", "Library actions"],
  ["#paletteOverlay", "aria-modal", "true"],
  ["#palSearch", "placeholder", "Search commands, nodes and maps"],
  ["#palList", "role", "listbox"],
  ["#aboutOverlay", "class", "overlay centered"],
  ["#confirmOverlay", "aria-label", "Reset demo data"],
  ["#quickEntryOverlay", "aria-label", "Quick entry"],
  ["#findInput", "placeholder", "Search nodes…"],
  ["#live", "class", "sr-only"],
];

const TEXTS: Array<[string, string]> = [
  [".brand", "Opalwright"],
  ["#viewMenuLabel", "Organic"],
  ["#zoomLabel", "100%"],
  [".pal-key", "Ctrl+K"],
  ["#statusMsg", "Hover a card for actions"],
  ["#bAboutClose", "Close"],
  ["#bResetConfirm", "Reset"],
  ["#qeCreate", "Create map"],
  ["#confirmOverlay h2", "Reset demo data?"],
  ["#settingsMenu [data-settings='import']", "Import…"],
  ["#themeLabel", "Appearance"],
];

const IDS = [
  "win", "bLibToggle", "lib", "mapSearch", "libScroll", "searchResults", "recentBlock", "favBlock", "allCount", "allList",
  "trashList", "bNewMap", "bSettings", "docTitle", "docMeta", "bViewMenu", "viewMenuIcon", "viewMenuLabel", "viewSeg",
  "bAddSibling", "bAddChild", "bColor", "colorDot", "zoomCap", "bZoomOut", "zoomLabel", "bZoomIn", "bFit", "bPalette",
  "bInspector", "tabstrip", "bNewTab", "canvas", "stage", "nodeTools", "toolColorDot", "mapHint", "outline", "focusTitle",
  "toast", "statusMsg", "statusRight", "insp", "inspSeg", "inspBody", "settingsMenu", "themeLabel", "themeChoices",
  "colorMenu", "viewMenu", "ctxMenu", "libMenu", "paletteOverlay", "palSearch", "palList", "aboutOverlay", "bAboutClose",
  "confirmOverlay", "bResetCancel", "bResetConfirm", "quickEntryOverlay", "quickEntryText", "qeCancel", "qeCreate",
  "findOverlay", "findInput", "findResults", "findClose", "live",
];

describe("page markup", () => {
  it("loads from the build with the page script running cleanly", async () => {
    expect(await page.title()).toBe("Opalwright — Classic & Organic v0.3.0");
    expect(errors).toEqual([]);
    const sig = await page.evaluate(() => (window as unknown as { __opalWrightDemoSeedStructureSig?: string }).__opalWrightDemoSeedStructureSig);
    expect(JSON.parse(sig ?? "[]").map((m: { name: string }) => m.name)).toEqual(["Home renovation", "Kyoto in autumn", "Launch plan", "Reading list"]);
  });

  it("holds every skeleton id exactly once", async () => {
    const counts = await page.evaluate((ids) => ids.map((id) => document.querySelectorAll(`[id="${id}"]`).length), IDS);
    expect(Object.fromEntries(IDS.map((id, i) => [id, counts[i]]))).toEqual(Object.fromEntries(IDS.map((id) => [id, 1])));
  });

  it("after boot reads every key in the platform's form (Ctrl-style off macOS)", async () => {
    const shown = await page.evaluate(() => ({
      titles: ["bNewMap", "bZoomIn", "bZoomOut", "bPalette", "bNewTab", "bLibToggle"].map((id) => document.getElementById(id)?.getAttribute("title")),
      keys: Array.from(document.querySelectorAll("[data-keys]")).map((el) => el.textContent),
    }));
    expect(shown.titles).toEqual(["New map (Ctrl+N)", "Zoom in (Ctrl++)", "Zoom out (Ctrl+-)", "Command palette (Ctrl+K)", "New tab (Ctrl+N)", "Hide library (Ctrl+Super+S)"]);
    expect(shown.keys).toEqual(["Ctrl+K", "Ctrl+1", "Ctrl+2", "Ctrl+\\", "Ctrl+K"]);
  });

  it("carries the key attributes and texts", async () => {
    // The skeleton as served, before the page script renders into it (boot
    // rewrites titles and labels such as the view button's, and writes each
    // "{accelerator}" of a keyed title in the platform's form).
    const got = await page.evaluate(async (rows) => {
      const doc = new DOMParser().parseFromString(await (await fetch(location.href)).text(), "text/html");
      return rows.map(([sel, attr]) => {
        const el = doc.querySelector(sel);
        return el ? el.getAttribute(attr) : "<missing>";
      });
    }, ATTRIBUTES);
    expect(got).toEqual(ATTRIBUTES.map(([, , v]) => v ?? ""));
    const texts = await page.evaluate(async (rows) => {
      const doc = new DOMParser().parseFromString(await (await fetch(location.href)).text(), "text/html");
      return rows.map(([sel]) => doc.querySelector(sel)?.textContent?.trim() ?? "<missing>");
    }, TEXTS);
    expect(texts).toEqual(TEXTS.map(([, t]) => t));
  });

  it("hides every pop-up menu and overlay at load, each overlay a modal dialog", async () => {
    const rows = await page.evaluate(() =>
      ["settingsMenu", "colorMenu", "viewMenu", "ctxMenu", "libMenu", "paletteOverlay", "aboutOverlay", "confirmOverlay", "quickEntryOverlay", "findOverlay"].map(
        (id) => {
          const el = document.getElementById(id)!;
          return [id, el.hidden, id.endsWith("Overlay") ? el.getAttribute("role") === "dialog" && el.getAttribute("aria-modal") === "true" : true];
        },
      ),
    );
    for (const [id, hidden, dialog] of rows) expect([id, hidden, dialog]).toEqual([id, true, true]);
  });

  it("keeps the toolbar capsules in order", async () => {
    const caps = await page.evaluate(() =>
      Array.from(document.querySelectorAll("header.tb > .cap")).map((c) => c.id || c.querySelector("button")?.id),
    );
    expect(caps).toEqual(["bViewMenu", "viewSeg", "bAddSibling", "bColor", "zoomCap", "bPalette", "bInspector"]);
  });

  it("has 27 icon symbols and every icon reference resolves to one", async () => {
    const { symbols, refs, boxes } = await page.evaluate(() => ({
      symbols: Array.from(document.querySelectorAll("svg defs symbol")).map((s) => s.id),
      boxes: Array.from(document.querySelectorAll("svg defs symbol")).map((s) => [s.id, s.getAttribute("viewBox")]),
      refs: Array.from(document.querySelectorAll("use")).flatMap((u) => [u.getAttribute("href") ?? "", ...(u.hasAttribute("data-mac-icon") ? [u.getAttribute("data-mac-icon") ?? ""] : [])]),
    }));
    expect(symbols).toHaveLength(27);
    expect(new Set(symbols).size).toBe(27);
    const names = "search sidebar plus child sibling palette command inspector minus fit close chev settings note star trash reset info map outline help classic organic arrange check contrast pencil".split(" ");
    expect(symbols.map((s) => s.slice(2)).sort()).toEqual([...names].sort());
    const small: Record<string, string> = { "i-close": "0 0 16 16", "i-check": "0 0 16 16", "i-chev": "0 0 10 10" };
    for (const [id, box] of boxes) expect([id, box]).toEqual([id, small[id as string] ?? "0 0 20 20"]);
    expect(refs.length).toBeGreaterThan(0);
    const unresolved = refs.filter((r) => !r.startsWith("#i-") || !symbols.includes(r.slice(1)));
    expect(unresolved).toEqual([]);
    // The icons the page and chrome script build at run time use the same sprite.
    expect(names.filter((n) => !symbols.includes(`i-${n}`))).toEqual([]);
  });
});

/**
 * The drawings of the icons in use outside the sprite, and every text the
 * page shows, on boot, with the palette open and with the Help panel open.
 */
async function shownSymbols(p: Page): Promise<{ drawings: string[]; texts: string }> {
  return p.evaluate(async () => {
    const seen = () => ({
      drawings: Array.from(document.querySelectorAll("use"))
        .filter((u) => !u.closest("defs"))
        .map((u) => document.querySelector(u.getAttribute("href") ?? "")?.innerHTML ?? ""),
      texts: [document.body.innerText, ...Array.from(document.querySelectorAll("[title], [aria-label]"), (el) => `${el.getAttribute("title") ?? ""} ${el.getAttribute("aria-label") ?? ""}`)].join("\n"),
    });
    const first = seen();
    (document.getElementById("bPalette") as HTMLButtonElement).click();
    const palette = seen();
    document.getElementById("palSearch")?.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    window.dispatchEvent(new CustomEvent("opalwright:app-menu-command", { detail: "shortcuts" }));
    await new Promise((done) => requestAnimationFrame(done));
    const help = seen();
    return { drawings: [...first.drawings, ...palette.drawings, ...help.drawings], texts: [first.texts, palette.texts, help.texts].join("\n") };
  });
}

async function pageOn(platform: string): Promise<{ ctx: BrowserContext; p: Page }> {
  const ctx = await browser.newContext();
  await ctx.addInitScript((name) => void ((window as unknown as { __opalWrightPlatform: string }).__opalWrightPlatform = name), platform);
  const p = await ctx.newPage();
  await p.goto(server.url);
  return { ctx, p };
}

describe("the Command key", () => {
  it("is neither drawn nor written on Linux (toolbar, palette, Help panel), and is the palette button's symbol on macOS", async () => {
    const mac = await pageOn("macos");
    const commandKey = await mac.p.evaluate(() => document.querySelector(document.querySelector("#bPalette use")?.getAttribute("href") ?? "")?.innerHTML ?? "");
    expect(await mac.p.evaluate(() => document.getElementById("bPalette")?.textContent)).toBe("\u2318K");
    await mac.ctx.close();

    const linux = await pageOn("linux");
    const { drawings, texts } = await shownSymbols(linux.p);
    expect(drawings.length).toBeGreaterThan(0);
    expect(drawings.filter((d) => d === commandKey)).toEqual([]);
    expect(texts.match(/[⌘⌥⇧⌃]|\bCmd\b/g)).toBeNull();
    await linux.ctx.close();
  });
});

describe("page start", () => {
  it("keeps unreadable stored maps before showing the demo", async () => {
    const ctx = await browser.newContext();
    await seedStoreOnce(ctx, "{ not json");
    const p = await ctx.newPage();
    await p.goto(server.url);
    const kept = await p.evaluate(() => [localStorage.getItem("orbitnotes.unified.v3.unreadable"), localStorage.getItem("orbitnotes.unified.v3")]);
    expect(kept[0]).toBe("{ not json");
    // The demo's first placement is saved 250 ms later, over the unreadable text (its copy stays above).
    if (kept[1] !== "{ not json") expect(Object.keys(JSON.parse(kept[1] as string).maps)).toHaveLength(4);
    await ctx.close();
  });
});

describe("self-test error trap", () => {
  it.each([
    { name: "an uncaught error", script: "throw new Error('boom')", message: "boom" },
    { name: "an unhandled rejection", script: "Promise.reject(new Error('late boom'))", message: "late boom" },
  ])("fails the run on $name", async ({ script, message }) => {
    const ctx = await browser.newContext();
    const p = await ctx.newPage();
    await p.goto(`${server.url}?selftest=1`);
    expect(await p.title()).toBe("Opalwright — Classic & Organic v0.3.0");
    await p.addScriptTag({ content: script });
    await p.waitForFunction(() => document.title === "SELFTEST FAIL");
    expect(await p.evaluate(() => (window as unknown as { __mmError?: string }).__mmError)).toBe(message);
    await ctx.close();
  });

  it("is not installed outside a self-test", async () => {
    const ctx = await browser.newContext();
    const p = await ctx.newPage();
    await p.goto(server.url);
    await p.addScriptTag({ content: "setTimeout(() => { throw new Error('boom'); }, 0); setTimeout(() => { window.__afterBoom = true; }, 10);" });
    await p.waitForFunction(() => (window as unknown as { __afterBoom?: boolean }).__afterBoom === true);
    expect(await p.evaluate(() => [document.title, (window as unknown as { __mmError?: string }).__mmError ?? null])).toEqual([
      "Opalwright — Classic & Organic v0.3.0",
      null,
    ]);
    await ctx.close();
  });
});

describe("the self-test's script", () => {
  /** Loads the page at `query`, answering selftest.js as `answer` says; the script's requests and the run's outcome. */
  async function load(query: string, answer: "serve" | "fail") {
    const ctx = await browser.newContext();
    const requests: string[] = [];
    await ctx.route("**/selftest.js", async (route) => {
      requests.push(route.request().url());
      if (answer === "fail") await route.abort();
      else await route.continue();
    });
    // Whether the self-test's functions were there when the page script's boot began to read the store.
    await ctx.addInitScript(() => {
      document.addEventListener("DOMContentLoaded", () => {
        (window as unknown as { __atParse: boolean }).__atParse = typeof (window as unknown as { __opalWrightSelfTest?: unknown }).__opalWrightSelfTest === "function";
      });
    });
    const p = await ctx.newPage();
    await p.goto(`${server.url}${query}`);
    return { ctx, p, requests };
  }

  it("is not loaded for a normal start", async () => {
    const { ctx, p, requests } = await load("", "serve");
    await p.waitForFunction(() => !!window.__mm);
    expect(await p.evaluate(() => (window as unknown as { __atParse: boolean }).__atParse)).toBe(false);
    expect(await p.evaluate(() => document.querySelectorAll('script[src$="selftest.js"]').length)).toBe(0);
    expect(requests).toEqual([]);
    await ctx.close();
  });

  it("is loaded before the page script for a self-test run, which runs with the page's own modules", async () => {
    const { ctx, p, requests } = await load("?selftest=1", "serve");
    // The run reloads the page once on its way; its outcome is in the title of the last load.
    await p.waitForFunction(() => document.title.startsWith("SELFTEST "), null, { timeout: 60_000 });
    const seen = await p.evaluate(() => {
      const table = window.__opalWrightSharedModules as Record<string, { state?: { store?: unknown } }>;
      return {
        atParse: (window as unknown as { __atParse: boolean }).__atParse,
        scripts: document.querySelectorAll('script[src$="selftest.js"]').length,
        // The self-test sees the page's state itself: the store its module reads is the one the page runs.
        sameStore: table["page/src/state.ts"]?.state?.store === window.__mm?.store,
      };
    });
    expect(seen).toEqual({ atParse: true, scripts: 1, sameStore: true });
    expect(requests.length).toBeGreaterThan(0);
    await ctx.close();
  });

  it("fails the run, naming the script, when it cannot be loaded", async () => {
    const { ctx, p } = await load("?selftest=1", "fail");
    await p.waitForFunction(() => document.title === "SELFTEST FAIL");
    expect(await p.evaluate(() => (window as unknown as { __mmError?: string }).__mmError)).toContain("selftest.js");
    await ctx.close();
  });
});
