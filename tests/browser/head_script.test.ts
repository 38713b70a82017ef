import { describe, expect, it } from "vitest";
import type { Browser } from "playwright-core";
import { seedStorageOnce, type ServedPage, useBrowserAndPage } from "./harness";

let browser: Browser;
let server: ServedPage;

useBrowserAndPage((b, s) => ((browser = b), (server = s)));

describe("head script", () => {
  const cases: Array<{
    name: string;
    stored: Record<string, string>;
    dark: boolean;
    moreContrast: boolean;
    theme: string;
    contrast: string;
  }> = [
    { name: "nothing stored, system light", stored: {}, dark: false, moreContrast: false, theme: "light", contrast: "contrast-crisp" },
    { name: "nothing stored, system dark", stored: {}, dark: true, moreContrast: false, theme: "dark", contrast: "contrast-crisp" },
    { name: "light stays light on a dark system", stored: { "orbitnotes.theme": "light" }, dark: true, moreContrast: false, theme: "light", contrast: "contrast-crisp" },
    { name: "dark on a light system", stored: { "orbitnotes.theme": "dark" }, dark: false, moreContrast: false, theme: "dark", contrast: "contrast-crisp" },
    { name: "an unknown theme follows the system", stored: { "orbitnotes.theme": "sepia" }, dark: true, moreContrast: false, theme: "dark", contrast: "contrast-crisp" },
    { name: "soft contrast", stored: { "orbitnotes.contrast": "soft" }, dark: false, moreContrast: false, theme: "light", contrast: "contrast-soft" },
    { name: "soft ignored under more contrast", stored: { "orbitnotes.contrast": "soft" }, dark: false, moreContrast: true, theme: "light", contrast: "contrast-crisp" },
    { name: "an unknown contrast is crisp", stored: { "orbitnotes.contrast": "loud" }, dark: false, moreContrast: false, theme: "light", contrast: "contrast-crisp" },
  ];

  for (const c of cases) {
    it(c.name, async () => {
      const context = await browser.newContext({
        colorScheme: c.dark ? "dark" : "light",
        contrast: c.moreContrast ? "more" : "no-preference",
      });
      await seedStorageOnce(context, c.stored);
      const page = await context.newPage();
      await page.goto(server.url);
      const html = await page.evaluate(() => ({
        theme: document.documentElement.getAttribute("data-theme"),
        classes: Array.from(document.documentElement.classList),
      }));
      expect(html.theme).toBe(c.theme);
      expect(html.classes).toContain(c.contrast);
      expect(html.classes.filter((k) => k.startsWith("contrast-"))).toHaveLength(1);
      await context.close();
    });
  }

  it("falls back when page storage throws", async () => {
    const context = await browser.newContext({ colorScheme: "dark" });
    await context.addInitScript(() => {
      Object.defineProperty(window, "localStorage", {
        get() {
          throw new Error("denied");
        },
      });
    });
    const page = await context.newPage();
    await page.goto(server.url);
    const html = await page.evaluate(() => [document.documentElement.getAttribute("data-theme"), document.documentElement.className]);
    expect(html).toEqual(["dark", "contrast-crisp"]);
    await context.close();
  });
});
