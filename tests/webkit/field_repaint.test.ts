/**
 * Closing a rename field without a change, in WebKitGTK: the window is
 * redrawn around the field and its node only. WebKit repaints the whole
 * window when the element that holds the focus is taken out of the page, so
 * the field gives up the focus before it goes.
 */
import { expect, it } from "vitest";
import { servePage } from "../browser/harness";
import { evalInWebKit } from "./driver";

const WIDTH = 1200;
const HEIGHT = 800;

it("redraws only around the node when Escape closes a rename field", async () => {
  const server = await servePage();
  try {
    const got = (await evalInWebKit({
      url: server.url,
      width: WIDTH,
      height: HEIGHT,
      timeoutMs: 60_000,
      script: `for (let i = 0; i < 600 && !window.__mm; i++) await new Promise((r) => requestAnimationFrame(r));
        const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
        const frames = (n) => new Promise((r) => { const step = () => (n-- > 0 ? requestAnimationFrame(step) : r()); step(); });
        const redraws = () => window.webkit.messageHandlers.webkitEval.postMessage("redraws");
        const key = (target, key) => target.dispatchEvent(new KeyboardEvent("keydown", { key, code: key, bubbles: true, cancelable: true }));
        const mm = window.__mm;
        mm.setSelected(mm.currentMap().rootId);
        document.getElementById("canvas").focus();
        key(document, "Tab");
        key(document.activeElement, "Enter");
        // Let the new node's entrance, the glide and the hint's fade end.
        await sleep(1200);
        key(document, "F2");
        const field = document.activeElement;
        await sleep(300);
        await frames(2);
        await redraws();
        key(field, "Escape");
        await sleep(150);
        await frames(2);
        return { opened: field.id, closed: !field.isConnected, focus: document.activeElement.id, draws: await redraws() };`,
    })) as { opened: string; closed: boolean; focus: string; draws: [number, number, number, number][][] };
    expect(got).toMatchObject({ opened: "nodeEditor", closed: true, focus: "canvas" });
    expect(got.draws.length).toBeGreaterThan(0);
    const windowArea = WIDTH * HEIGHT;
    for (const draw of got.draws) {
      const area = draw.reduce((sum, [, , w, h]) => sum + w * h, 0);
      expect(area, JSON.stringify(draw)).toBeLessThan(windowArea / 10);
    }
  } finally {
    await server.close();
  }
}, 90_000);
