import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { installChromeScript } from "./chrome_fixture";
import { CHROME_ANSWERS, installFakeHost, useContextPerTest } from "./harness";

const browserTests = useContextPerTest();

async function open(interfaceScale = 100): Promise<Page> {
  const context = await browserTests.open({ viewport: { width: 1400, height: 900 } });
  await installFakeHost(context, { ...CHROME_ANSWERS, interface_scale: `() => ${interfaceScale}` });
  await installChromeScript(context, { interfaceScale });
  const page = await context.newPage();
  await page.goto(browserTests.server.url);
  await page.waitForFunction(() => !!window.__mm && !!document.getElementById("libSoftShadow"));
  return page;
}

/** The panel and the picture's element once nothing has moved for three frames. */
const settled = (page: Page) =>
  page.evaluate(async () => {
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    const lib = document.getElementById("lib")!;
    const el = document.getElementById("libSoftShadow")!;
    for (let still = 0; still < 3; still = lib.getAnimations().length ? 0 : still + 1) await frame();
    const box = (e: Element) => {
      const r = e.getBoundingClientRect();
      return [r.left, r.top, r.width, r.height];
    };
    return {
      shown: getComputedStyle(el).display !== "none",
      pictured: lib.classList.contains("soft-shadow-pictured"),
      libShadow: getComputedStyle(lib).boxShadow,
      libBox: box(lib),
      box: box(el),
      zIndex: [getComputedStyle(el).zIndex, getComputedStyle(lib).zIndex],
      picture: getComputedStyle(el).borderImageSource,
      next: el.nextElementSibling?.id,
    };
  });

const SOFT = "rgba(0, 0, 0, 0.1) 0px 3px 12px 0px";
const EDGE = "rgba(0, 0, 0, 0.1) 0px 0px 0px 0.5px";

describe("the library panel's soft shadow from a picture", () => {
  it("stands in while the panel holds still, follows its size and gives way while it opens and closes", async () => {
    const page = await open();
    let s = await settled(page);
    expect(s).toMatchObject({ shown: true, pictured: true, libShadow: EDGE, next: "lib" });
    expect(s.box).toEqual(s.libBox);
    expect(s.zIndex[0]).toBe(s.zIndex[1]);
    expect(s.picture).toMatch(/^url\("data:image\/png;base64,/);

    await page.setViewportSize({ width: 1400, height: 700 });
    s = await settled(page);
    expect(s.pictured).toBe(true);
    expect(s.box).toEqual(s.libBox);
    expect(s.libBox[3]).toBe(684);

    // Closing: from the first frame of the transition on, and in the small closed pill, the panel
    // draws its own shadow.
    await page.click("#bLibToggle");
    const during = await page.evaluate(async () => {
      await new Promise((r) => requestAnimationFrame(r));
      const lib = document.getElementById("lib")!;
      return [lib.getAnimations().length > 0, getComputedStyle(document.getElementById("libSoftShadow")!).display, getComputedStyle(lib).boxShadow];
    });
    expect(during).toEqual([true, "none", `${SOFT}, ${EDGE}`]);
    s = await settled(page);
    expect(s).toMatchObject({ shown: false, pictured: false, libShadow: `${SOFT}, ${EDGE}` });

    await page.click("#bLibToggle");
    s = await settled(page);
    expect(s).toMatchObject({ shown: true, pictured: true, libShadow: EDGE });
    expect(s.box).toEqual(s.libBox);
  });

  it("draws the dark theme's shadow from a picture of its own", async () => {
    const page = await open();
    const light = await settled(page);
    await page.evaluate(() => document.documentElement.setAttribute("data-theme", "dark"));
    const dark = await settled(page);
    expect(dark).toMatchObject({ shown: true, pictured: true, libShadow: "rgba(255, 255, 255, 0.1) 0px 0px 0px 0.5px" });
    expect(dark.picture).not.toBe(light.picture);
  });

  it("leaves the shadow to the panel where the picture would not fall on whole pixels", async () => {
    // At 110 % the panel is 277.2 px wide.
    const s = await settled(await open(110));
    expect(s.libBox[2]).toBeCloseTo(277.2, 1);
    expect(s).toMatchObject({ shown: false, pictured: false, libShadow: `${SOFT}, ${EDGE}` });
  });
});
