/**
 * The canvas's wash from a picture, in WebKitGTK: the picture the page draws
 * on a canvas must give what the engine's own gradient gives under the dots,
 * in the light and the dark theme.
 */
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { expect, it } from "vitest";
import { servePage } from "../browser/harness";
import { compare, type Pixels, readPng } from "../browser/png";
import { evalInWebKit } from "./driver";

/** `pixels` cut to the box `[x, y, width, height]`, in whole pixels. */
function crop(pixels: Pixels, [x, y, width, height]: number[]): Pixels {
  const rgba = new Uint8Array(width * height * 4);
  for (let row = 0; row < height; row++) {
    const from = ((y + row) * pixels.width + x) * 4;
    rgba.set(pixels.rgba.subarray(from, from + width * 4), row * width * 4);
  }
  return { width, height, rgba };
}

it("draws what the engine's own gradient draws, in the light and the dark theme", async () => {
  const server = await servePage();
  const dir = mkdtempSync(join(tmpdir(), "canvas-wash-"));
  try {
    const shots = ["light-picture", "light-gradient", "dark-picture", "dark-gradient"].map((name) => join(dir, name + ".png"));
    const got = (await evalInWebKit({
      url: server.url,
      width: 1200,
      height: 800,
      timeoutMs: 60_000,
      script: `const ask = (m) => window.webkit.messageHandlers.webkitEval.postMessage(m);
        const frame = () => new Promise((r) => requestAnimationFrame(r));
        const el = document.getElementById("canvasWash");
        const shots = ${JSON.stringify(shots)};
        const still = async () => {
          for (let n = 0; n < 3; n = document.getAnimations().length ? 0 : n + 1) await frame();
          await new Promise((r) => setTimeout(r, 100));
        };
        const both = async (picture, gradient) => {
          for (let i = 0; i < 600 && !el.classList.contains("pictured"); i++) await frame();
          const pictured = el.classList.contains("pictured");
          await still();
          await ask("screenshot " + picture);
          el.classList.remove("pictured");
          el.width = 0;
          el.height = 0;
          await still();
          await ask("screenshot " + gradient);
          return pictured;
        };
        for (let i = 0; i < 600 && !window.__mm; i++) await frame();
        for (const e of document.querySelectorAll("#canvas > :not(#canvasWash), #lib")) e.style.visibility = "hidden";
        const light = await both(shots[0], shots[1]);
        document.documentElement.setAttribute("data-theme", "dark");
        const dark = await both(shots[2], shots[3]);
        const r = el.getBoundingClientRect();
        return { pictured: [light, dark], box: [r.left, r.top, r.width, r.height], scale: devicePixelRatio };`,
    })) as { pictured: boolean[]; box: number[]; scale: number };
    expect(got.pictured).toEqual([true, true]);
    expect(got.scale).toBe(1);
    const [lightPicture, lightGradient, darkPicture, darkGradient] = shots.map((f) => crop(readPng(readFileSync(f)), got.box));
    // The canvas's gradient and the engine's differ by rounding at most.
    expect(compare(lightPicture, lightGradient).largest).toBeLessThanOrEqual(3);
    expect(compare(darkPicture, darkGradient).largest).toBeLessThanOrEqual(3);
    // The dark picture is another picture, not the light one again.
    expect(compare(lightPicture, darkPicture).largest).toBeGreaterThan(100);
  } finally {
    rmSync(dir, { recursive: true, force: true });
    await server.close();
  }
}, 90_000);
