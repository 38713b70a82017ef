import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launchBrowser, type ServedPage, servePage } from "./harness";

let browser: Browser;
let server: ServedPage;
let page: Page;
const CHROME_CSS = readFileSync(resolve(new URL("../../build/chrome/chrome.css", import.meta.url).pathname), "utf8");

beforeAll(async () => {
  browser = await launchBrowser();
  server = await servePage();
  page = await browser.newPage();
  await page.goto(server.url);
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

type State = "light" | "dark" | "crisp-light" | "crisp-dark" | "soft-light" | "soft-dark";
const STATES: State[] = ["light", "dark", "crisp-light", "crisp-dark", "soft-light", "soft-dark"];

/** Token values by state; a missing entry keeps the theme's value ("" = not set at all). */
const TOKENS: Record<string, Partial<Record<State, string>> & { light: string; dark: string }> = {
  "--desktop-a": { light: "#dfe3e8", dark: "#1c1c1e" },
  "--desktop-b": { light: "#c9ced6", dark: "#0a0a0a" },
  "--window": { light: "#ffffff", dark: "#1c1c1e" },
  "--paper": { light: "#fcfcfb", dark: "#2c2c2e", "crisp-dark": "#242426" },
  "--panel": { light: "#f4f4f5", dark: "#2c2c2e" },
  "--ink": { light: "#1d1d1f", dark: "#f5f5f7", "crisp-light": "#1a1a1c", "crisp-dark": "#f5f5f7" },
  "--secondary": { light: "#6e6e73", dark: "#a1a1a6", "crisp-light": "#3a3a3f", "crisp-dark": "#c8c8cd" },
  "--tertiary": { light: "#6e6e73", dark: "#8e8e93", "crisp-light": "#4e4e55", "crisp-dark": "#aeaeb3" },
  "--hairline": { light: "rgba(0,0,0,.08)", dark: "rgba(255,255,255,.08)" },
  "--edge": { light: "rgba(0,0,0,.16)", dark: "rgba(255,255,255,.16)" },
  "--selected": { light: "rgba(0,0,0,.065)", dark: "rgba(255,255,255,.08)" },
  "--hover": { light: "rgba(0,0,0,.035)", dark: "rgba(255,255,255,.05)" },
  "--glass": { light: "rgba(255,255,255,.74)", dark: "rgba(44,44,46,.74)" },
  "--focus": { light: "#7c7c82", dark: "#a1a1a6" },
  "--map-bg": { light: "#fafaf8", dark: "#1c1c1e" },
  "--node-fill": { light: "#ffffff", dark: "#2c2c2e", "crisp-light": "#fffcf8", "crisp-dark": "#262628" },
  "--accent": { light: "", dark: "", "crisp-light": "#1d4ed8", "crisp-dark": "#2451c7" },
  "--accent-ink": { light: "", dark: "", "crisp-light": "#f5f7fb", "crisp-dark": "#f5f5f7" },
  "--node-shadow": {
    light: "",
    dark: "",
    "crisp-light": "drop-shadow(0 2px 8px rgba(0,0,0,.10))",
    "crisp-dark": "drop-shadow(0 2px 10px rgba(0,0,0,.40))",
  },
  "--shadow-panel": { light: "0 0 0 .5px rgba(0,0,0,.10)", dark: "0 0 0 .5px rgba(255,255,255,.10)" },
  "--shadow-window": { light: "0 0 0 .5px rgba(0,0,0,.22)", dark: "0 0 0 .5px rgba(255,255,255,.12)" },
  "--shadow-pop": {
    light: "0 0 0 .5px rgba(0,0,0,.14), inset 0 1px 0 rgba(255,255,255,.8)",
    dark: "0 0 0 .5px rgba(255,255,255,.14), inset 0 1px 0 rgba(255,255,255,.1)",
  },
};

function expected(token: string, state: State): string {
  const row = TOKENS[token]!;
  const theme = state.endsWith("dark") ? "dark" : "light";
  return row[state] ?? row[theme];
}

async function tokensIn(p: Page, state: State, order: "class-first" | "attr-first"): Promise<Record<string, string>> {
  return p.evaluate(
    ({ state, order, names }) => {
      const html = document.documentElement;
      html.classList.remove("contrast-crisp", "contrast-soft");
      const dark = state.endsWith("dark");
      const cls = state.startsWith("crisp") ? "contrast-crisp" : state.startsWith("soft") ? "contrast-soft" : null;
      const setAttr = () => html.setAttribute("data-theme", dark ? "dark" : "light");
      const setClass = () => cls && html.classList.add(cls);
      if (order === "class-first") {
        setClass();
        setAttr();
      } else {
        setAttr();
        setClass();
      }
      const cs = getComputedStyle(html);
      return Object.fromEntries(names.map((n) => [n, cs.getPropertyValue(n).trim().replace(/\s+/g, " ")]));
    },
    { state, order, names: Object.keys(TOKENS) },
  );
}

describe("design tokens of the page sheet", () => {
  for (const state of STATES) {
    it(`holds every token for ${state}, whatever order the switches were set in`, async () => {
      for (const order of ["class-first", "attr-first"] as const) {
        const got = await tokensIn(page, state, order);
        const want = Object.fromEntries(Object.keys(TOKENS).map((t) => [t, expected(t, state)]));
        expect(got).toEqual(want);
      }
    });
  }

  it("names the pinned family first in the font list off macOS", async () => {
    const fonts = await page.evaluate(() => {
      const html = document.documentElement;
      const read = () => getComputedStyle(html).getPropertyValue("--font").trim();
      html.removeAttribute("data-host-platform");
      const none = read();
      html.setAttribute("data-host-platform", "linux");
      const linux = read();
      html.setAttribute("data-host-platform", "macos");
      const mac = read();
      html.removeAttribute("data-host-platform");
      return { none, linux, mac, body: getComputedStyle(document.body).fontFamily };
    });
    expect(fonts.linux.startsWith('"Inter"')).toBe(true);
    expect(fonts.none).toBe(fonts.linux);
    expect(fonts.mac.startsWith("-apple-system")).toBe(true);
    expect(fonts.body.startsWith('"Inter"') || fonts.body.startsWith("Inter")).toBe(true);
  });
});

describe("chrome sheet", () => {
  let chrome: Page;
  beforeAll(async () => {
    chrome = await browser.newPage({ viewport: { width: 1200, height: 800 } });
    await chrome.goto(server.url);
    await chrome.evaluate(() => {
      const win = document.getElementById("win")!;
      win.innerHTML =
        '<div class="window-drag-region" aria-hidden="true"></div><div class="lights"><i></i><i></i><i></i></div><button class="lib-toggle" id="bLibToggle"></button>' +
        '<aside class="lib" id="lib"></aside><div class="center"><div class="tabs"><div class="tabstrip"><div class="tab active"></div></div></div></div>';
    });
    await chrome.addStyleTag({ content: CHROME_CSS });
    // Geometry is read at once, not after the panel's width transition.
    await chrome.addStyleTag({ content: "*, *::before, *::after { transition: none !important; }" });
  });

  const geometry = ["--native-button-left", "--native-pill-width", "--native-leading", "--sp-pill-top", "--sp-toggle-top"];
  const cases: Array<{ platform: string | null; want: string[] }> = [
    { platform: "macos", want: ["84px", "120px", "136px", "2px", "6px"] },
    { platform: "linux", want: ["12px", "48px", "64px", "6px", "10px"] },
    { platform: null, want: ["12px", "48px", "64px", "6px", "10px"] },
  ];
  for (const c of cases) {
    it(`uses the ${c.platform ?? "unnamed"} platform's button geometry`, async () => {
      const got = await chrome.evaluate(
        ({ platform, names }) => {
          const html = document.documentElement;
          if (platform) html.setAttribute("data-host-platform", platform);
          else html.removeAttribute("data-host-platform");
          const cs = getComputedStyle(html);
          return names.map((n) => cs.getPropertyValue(n).trim());
        },
        { platform: c.platform, names: geometry },
      );
      expect(got).toEqual(c.want);
    });
  }

  it("places the toggle and the closed pill off macOS, hides the mock buttons and scales text", async () => {
    const got = await chrome.evaluate(() => {
      const html = document.documentElement;
      html.setAttribute("data-host-platform", "linux");
      const win = document.getElementById("win")!;
      win.classList.add("lib-closed");
      const toggle = document.getElementById("bLibToggle")!.getBoundingClientRect();
      const pill = document.getElementById("lib")!.getBoundingClientRect();
      const lights = getComputedStyle(document.querySelector(".lights")!).display;
      html.style.setProperty("--ui-scale", "1.5");
      const body = getComputedStyle(document.body).fontSize;
      const tab = document.querySelector(".tab")!.getBoundingClientRect().height;
      html.style.removeProperty("--ui-scale");
      win.classList.remove("lib-closed");
      return { toggleLeft: toggle.left, pillWidth: pill.width, pillLeft: pill.left, lights, body, tab };
    });
    expect(got).toEqual({ toggleLeft: 12, pillWidth: 48, pillLeft: 8, lights: "none", body: "19.5px", tab: 36 });
  });

  for (const platform of ["macos", "linux"]) {
    it(`covers the closed library pill with the drag strip (${platform})`, async () => {
      const got = await chrome.evaluate((platform) => {
        const html = document.documentElement;
        html.setAttribute("data-host-platform", platform);
        const win = document.getElementById("win")!;
        const rect = (el: Element) => {
          const r = el.getBoundingClientRect();
          return [r.left, r.top, r.width, r.height];
        };
        const strip = document.querySelector(".window-drag-region")!;
        const open = rect(strip);
        win.classList.add("lib-closed");
        const closed = { pill: rect(document.getElementById("lib")!), strip: rect(strip) };
        win.classList.add("focus");
        const focusDisplay = getComputedStyle(strip).display;
        win.classList.remove("lib-closed", "focus");
        return { open, closed, focusDisplay };
      }, platform);
      expect(got.closed.strip).toEqual(got.closed.pill);
      expect(got.open).toEqual([8, 8, 252, 36]);
      expect(got.focusDisplay).toBe("none");
    });
  }

  it("fills the Organic centre with its paper colour in both contrasts", async () => {
    const got = await chrome.evaluate(() => {
      const html = document.documentElement;
      const ns = "http://www.w3.org/2000/svg";
      const svg = document.createElementNS(ns, "svg");
      const g = document.createElementNS(ns, "g");
      g.setAttribute("class", "node v-organic d0 is-root boxed shape-blob");
      g.setAttribute("style", "--paper-shape: rgb(1, 2, 3); --paper-line: rgb(4, 5, 6); --t-wash: rgb(9, 9, 9); --plate: rgb(8, 8, 8)");
      const centre = document.createElementNS(ns, "path");
      centre.setAttribute("class", "c-shape o-centre");
      g.appendChild(centre);
      svg.appendChild(g);
      document.body.appendChild(svg);
      const read = (contrast: string) => {
        html.classList.remove("contrast-crisp", "contrast-soft");
        html.classList.add(contrast);
        const cs = getComputedStyle(centre);
        return [cs.fill, cs.stroke, cs.strokeWidth];
      };
      const out = { crisp: read("contrast-crisp"), soft: read("contrast-soft") };
      svg.remove();
      return out;
    });
    expect(got.crisp).toEqual(["rgb(1, 2, 3)", "rgb(4, 5, 6)", "2px"]);
    expect(got.soft).toEqual(["rgb(1, 2, 3)", "rgb(4, 5, 6)", "1px"]);
  });

  it("draws no text shadow or filter except the Crisp card shadow", async () => {
    const got = await chrome.evaluate(() => {
      const html = document.documentElement;
      html.classList.remove("contrast-soft");
      html.classList.add("contrast-crisp");
      const ns = "http://www.w3.org/2000/svg";
      const svg = document.createElementNS(ns, "svg");
      const mk = (cls: string) => {
        const g = document.createElementNS(ns, "g");
        g.setAttribute("class", cls);
        const shape = document.createElementNS(ns, "rect");
        shape.setAttribute("class", "c-shape");
        g.appendChild(shape);
        svg.appendChild(g);
        return shape;
      };
      const plain = mk("node boxed v-classic");
      const selected = mk("node boxed v-classic selected");
      const rootPlate = mk("node boxed is-root v-organic");
      document.body.appendChild(svg);
      const label = document.createElement("span");
      document.body.appendChild(label);
      const f = (e: Element) => getComputedStyle(e).filter;
      const out = { plain: f(plain), selected: f(selected), root: f(rootPlate), text: getComputedStyle(label).textShadow };
      svg.remove();
      label.remove();
      return out;
    });
    expect(got.plain).toBe("none");
    expect(got.selected).toContain("drop-shadow");
    expect(got.root).toContain("drop-shadow");
    expect(got.text).toBe("none");
  });
});
