import { describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { bundleForPage, openDemoEditor, useBrowserAndPage, type ServedPage } from "./harness";

/** The theme module on its own, exposed as window.__theme, to compare its remembered record with a fresh read. */
const themeBundle = () =>
  bundleForPage(`
    import { theme, freshTheme } from "./page/src/theme/settings";
    (window as any).__theme = { theme, freshTheme };`);

let browser: Browser;
let server: ServedPage;
let bundle: string;
useBrowserAndPage(async (b, s) => {
  browser = b;
  server = s;
  bundle = await themeBundle();
});

/** The remembered and the fresh theme record, and how many computed-style reads the remembered one made. */
function compare(page: Page): Promise<{ memo: unknown; fresh: unknown; reads: number }> {
  return page.evaluate(() => {
    const w = window as any;
    const before = w.__styleReads as number;
    const memo = w.__theme.theme();
    const reads = w.__styleReads - before;
    return { memo, fresh: w.__theme.freshTheme(), reads };
  });
}

describe("remembered theme record", () => {
  it("equals a fresh read through theme, contrast, system and style sheet changes, and reads style only when they change", async () => {
    const { page, context } = await openDemoEditor(browser, server);
    await page.addScriptTag({ content: bundle });
    await page.evaluate(() => {
      const w = window as any;
      w.__styleReads = 0;
      const real = window.getComputedStyle.bind(window);
      window.getComputedStyle = ((el: Element, pseudo?: string | null) => {
        w.__styleReads++;
        return real(el, pseudo);
      }) as typeof window.getComputedStyle;
    });
    const same = async (what: string) => {
      const got = await compare(page);
      expect(got.memo, what).toEqual(got.fresh);
      return got;
    };
    const first = await same("at start");
    expect(first.memo).toMatchObject({ dark: false, crisp: true, bg: "#fafaf8" });
    // Nothing changed: no second style read.
    expect((await same("again")).reads).toBe(0);
    // Input modality classes on the html element do not touch the tokens.
    await page.mouse.click(700, 880);
    await page.keyboard.press("Shift");
    expect((await same("after mouse and keyboard input")).reads).toBe(0);

    // The settings menu's theme items and the view pop-over's contrast items.
    const clickIn = (selector: string) => page.evaluate((s) => (document.querySelector(s) as HTMLElement).click(), selector);
    await clickIn('#settingsMenu [data-theme-choice="dark"]');
    expect((await same("dark")).memo).toMatchObject({ dark: true, bg: "#1c1c1e" });
    await page.evaluate(() => (window as any).__mm.render());
    await clickIn('[data-view-menu="contrast-soft"]');
    expect((await same("dark soft")).memo).toMatchObject({ dark: true, crisp: false });
    await clickIn('#settingsMenu [data-theme-choice="light"]');
    expect((await same("light soft")).memo).toMatchObject({ dark: false, crisp: false, bg: "#fafaf8" });

    // The system's appearance while the choice is "system", and its more-contrast setting.
    await clickIn('#settingsMenu [data-theme-choice="system"]');
    await page.emulateMedia({ colorScheme: "dark" });
    await page.waitForFunction(() => document.documentElement.getAttribute("data-theme") === "dark");
    expect((await same("system dark")).memo).toMatchObject({ dark: true });
    await page.emulateMedia({ colorScheme: "light", contrast: "more" });
    await page.waitForFunction(() => document.documentElement.classList.contains("contrast-crisp"));
    expect((await same("system light, more contrast")).memo).toMatchObject({ dark: false, crisp: true });
    await page.emulateMedia({ contrast: "no-preference" });

    // A style sheet added, rewritten and removed, and an inline token, each read in the same task as the change.
    const inTask = (change: string) =>
      page.evaluate((src) => {
        new Function(src)();
        const w = window as any;
        return { memo: w.__theme.theme(), fresh: w.__theme.freshTheme() };
      }, change);
    for (const change of [
      `const s = document.createElement("style"); s.id = "tokenTest"; s.textContent = "html { --map-bg: #123456 !important; }"; document.head.appendChild(s);`,
      `document.documentElement.style.setProperty("--map-bg", "#654321");`,
      `document.documentElement.style.removeProperty("--map-bg");`,
      `document.documentElement.classList.add("contrast-soft"); document.documentElement.classList.remove("contrast-crisp");`,
      `document.getElementById("tokenTest").remove();`,
    ]) {
      const got = await inTask(change);
      expect(got.memo, change).toEqual(got.fresh);
    }
    // A sheet rewritten in place is seen once the change has been observed.
    await page.evaluate(() => {
      const s = document.createElement("style");
      s.textContent = "html { --map-bg: #0a0b0c !important; }";
      document.head.appendChild(s);
      (window as any).__tokenSheet = s;
    });
    expect((await same("sheet added")).memo).toMatchObject({ bg: "#0a0b0c" });
    await page.evaluate(() => ((window as any).__tokenSheet.textContent = "html { --map-bg: #0d0e0f !important; }"));
    expect((await same("sheet rewritten")).memo).toMatchObject({ bg: "#0d0e0f" });
    await context.close();
  });
});
