import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { installChromeScript } from "./chrome_fixture";
import { CHROME_ANSWERS, installFakeHost, useContextPerTest } from "./harness";
import { compare, readPng } from "./png";

const browserTests = useContextPerTest();

async function open(): Promise<Page> {
  const context = await browserTests.open({ viewport: { width: 1400, height: 900 } });
  await installFakeHost(context, CHROME_ANSWERS);
  await installChromeScript(context);
  const page = await context.newPage();
  await page.goto(browserTests.server.url);
  await page.waitForFunction(() => !!window.__mm && document.getElementById("canvasWash")?.classList.contains("pictured"));
  return page;
}

/** The wash's element: whether its picture stands in, its bitmap's size and its box. */
const washState = (page: Page) =>
  page.evaluate(() => {
    const el = document.getElementById("canvasWash") as HTMLCanvasElement;
    const r = el.getBoundingClientRect();
    return { pictured: el.classList.contains("pictured"), bitmap: [el.width, el.height], box: [r.left, r.top, r.width, r.height] };
  });

/**
 * What the canvas shows with the picture, and with the style sheet's gradient
 * in its place: the wash alone, the drawing and everything over it hidden,
 * once nothing on the page moves.
 */
async function pictureAndGradient(page: Page) {
  await page.evaluate(async () => {
    for (const el of document.querySelectorAll<HTMLElement>("#canvas > :not(#canvasWash), #lib")) el.style.visibility = "hidden";
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    for (let still = 0; still < 3; still = document.getAnimations().length ? 0 : still + 1) await frame();
  });
  const [x, y, width, height] = (await washState(page)).box;
  const clip = { x, y, width, height };
  const picture = readPng(await page.screenshot({ clip }));
  await page.evaluate(() => {
    const el = document.getElementById("canvasWash") as HTMLCanvasElement;
    el.classList.remove("pictured");
    el.width = 0;
    el.height = 0;
  });
  const gradient = readPng(await page.screenshot({ clip }));
  return compare(picture, gradient);
}

describe("the canvas's wash from a picture", () => {
  it("draws what the style sheet's gradient draws, in the light and the dark theme", async () => {
    const page = await open();
    const shown = await washState(page);
    expect(shown.pictured).toBe(true);
    expect(shown.bitmap).toEqual([shown.box[2], shown.box[3]]);
    // The engine's own gradient and the canvas's differ by rounding at most.
    const light = await pictureAndGradient(page);
    expect(light.largest).toBeLessThanOrEqual(3);

    await page.evaluate(() => document.documentElement.setAttribute("data-theme", "dark"));
    await page.waitForFunction(() => document.getElementById("canvasWash")!.classList.contains("pictured"));
    expect((await pictureAndGradient(page)).largest).toBeLessThanOrEqual(3);
  });

  it("gives way to the gradient while the canvas resizes and is drawn again at the new size", async () => {
    const page = await open();
    const before = await washState(page);
    // Every change of the element's class, with its bitmap's and its box's size at that moment.
    await page.evaluate(() => {
      const el = document.getElementById("canvasWash") as HTMLCanvasElement;
      const seen: Array<{ pictured: boolean; bitmap: number[]; box: number[]; image: string }> = [];
      (window as unknown as { washSeen: typeof seen }).washSeen = seen;
      new MutationObserver(() => {
        const r = el.getBoundingClientRect();
        seen.push({ pictured: el.classList.contains("pictured"), bitmap: [el.width, el.height], box: [r.width, r.height], image: getComputedStyle(el).backgroundImage });
      }).observe(el, { attributes: true, attributeFilter: ["class"] });
    });
    await page.setViewportSize({ width: 1200, height: 800 });
    // Until the observer has seen the new size, the old picture is still in (no frame shows it).
    await page.waitForFunction((width) => {
      const el = document.getElementById("canvasWash") as HTMLCanvasElement;
      return el.classList.contains("pictured") && el.width !== width;
    }, before.bitmap[0]);
    const after = await washState(page);
    expect(after.bitmap).toEqual([after.box[2], after.box[3]]);
    expect(after.bitmap).not.toEqual(before.bitmap);
    // The picture went away with its bitmap, the gradient drew the wash, and the picture came back at the size the canvas then had.
    const seen = await page.evaluate(() => (window as unknown as { washSeen: unknown[] }).washSeen);
    expect(seen[0]).toMatchObject({ pictured: false, bitmap: [0, 0] });
    expect((seen[0] as { image: string }).image).toMatch(/^radial-gradient/);
    for (const change of seen as Array<{ pictured: boolean; bitmap: number[]; box: number[] }>) {
      expect(change.bitmap).toEqual(change.pictured ? change.box : [0, 0]);
    }
    expect(seen.at(-1)).toMatchObject({ pictured: true, bitmap: after.bitmap });
  });
});
