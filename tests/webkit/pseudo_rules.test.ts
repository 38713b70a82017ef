/**
 * The page's universal rules in WebKitGTK: every element, and the ::before
 * and ::after of every HTML element, keep the box sizing and the forced
 * absence of text shadows and filters those rules give; the drawing's SVG
 * elements, which draw no ::before or ::after, are left no such rule for
 * theirs, so a style pass over the drawing works out no style of a
 * pseudo-element for them.
 */
import { expect, it } from "vitest";
import { servePage } from "../browser/harness";
import { evalInWebKit } from "./driver";

it("gives HTML elements and their pseudo-elements the universal rules, and SVG elements' pseudo-elements none", async () => {
  const server = await servePage();
  try {
    const got = (await evalInWebKit({
      url: server.url,
      width: 1200,
      height: 800,
      timeoutMs: 60_000,
      script: `for (let i = 0; i < 600 && !window.__mm; i++) await new Promise((r) => requestAnimationFrame(r));
        const look = (el, pseudo) => {
          const s = getComputedStyle(el, pseudo);
          return [s.boxSizing, s.textShadow, s.filter].join(" | ");
        };
        // An element with a shadow and a filter of its own, inside the window's chrome.
        const probe = document.createElement("div");
        probe.style.cssText = "text-shadow: 1px 1px red; filter: blur(2px); box-sizing: content-box";
        document.getElementById("win").appendChild(probe);
        const svgEl = (sel) => document.querySelector(sel);
        return {
          html: {
            body: look(document.body),
            canvasBefore: look(document.getElementById("canvas"), "::before"),
            probeAfter: look(probe, "::after"),
            probeBefore: look(probe, "::before"),
          },
          svg: {
            stage: look(svgEl("#stage")),
            node: look(svgEl("#nodes > .node")),
            label: look(svgEl("#nodes text")),
            stageBefore: look(svgEl("#stage"), "::before"),
            nodeBefore: look(svgEl("#nodes > .node"), "::before"),
            labelAfter: look(svgEl("#nodes text"), "::after"),
            branchAfter: look(svgEl("#branches > g"), "::after"),
          },
          probe: look(probe),
        };`,
    })) as { html: Record<string, string>; svg: Record<string, string>; probe: string };
    const ruled = "border-box | none | none";
    for (const [name, value] of Object.entries(got.html)) expect(value, name).toBe(ruled);
    for (const name of ["stage", "node", "label"]) expect(got.svg[name], name).toBe(ruled);
    // Shadows and filters stay forced off over an element's own style (the box sizing is its own).
    expect(got.probe).toBe("content-box | none | none");
    for (const name of ["stageBefore", "nodeBefore", "labelAfter", "branchAfter"]) expect(got.svg[name], name).toBe("content-box | none | none");
  } finally {
    await server.close();
  }
}, 90_000);
