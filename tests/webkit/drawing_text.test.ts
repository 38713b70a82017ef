/**
 * The drawing's text in WebKitGTK under a scale: the camera's zoom (the
 * stage's transform, which without a compositing layer reaches the text) and
 * the entrance's scale of a node's body. A label must keep the width it was
 * measured at under every scale: laid out in a font of its size on screen, its
 * advances snap to whole screen pixels (a label at the fitted zoom of a large
 * map came out several per cent wider than its box was made for), and every new
 * on-screen size costs the engine a font lookup of a few milliseconds.
 */
import { expect, it } from "vitest";
import { servePage } from "../browser/harness";
import { evalInWebKit } from "./driver";

const RUNNER = `(input) => {
  const ns = "http://www.w3.org/2000/svg";
  const stage = document.getElementById("stage");
  const measure = new OffscreenCanvas(1, 1).getContext("2d");
  const rows = [];
  for (const zoom of input.zooms) {
    stage.style.transform = "scale(" + zoom + ")";
    for (const scale of input.scales) {
      const g = document.createElementNS(ns, "g");
      g.setAttribute("transform", "scale(" + scale + ")");
      const text = document.createElementNS(ns, "text");
      text.setAttribute("class", "node-label");
      text.setAttribute("font-size", input.size + "px");
      text.setAttribute("font-weight", String(input.weight));
      text.setAttribute("font-family", input.family);
      text.textContent = input.label;
      g.appendChild(text);
      stage.appendChild(g);
      rows.push({ zoom, scale, length: Math.round(text.getComputedTextLength() * 1000) / 1000 });
      g.remove();
    }
  }
  measure.font = input.weight + " " + input.size + "px " + input.family;
  return { rows, measured: Math.round(measure.measureText(input.label).width * 1000) / 1000 };
}`;

it("lays a label out at the width it was measured at, under every zoom and entrance scale", async () => {
  const server = await servePage();
  let got: { rows: { zoom: number; scale: number; length: number }[]; measured: number };
  try {
    got = (await evalInWebKit({
      url: server.url,
      acceleration: "never",
      script: `return (${RUNNER})(${JSON.stringify({
        zooms: [1, 0.42, 2.5],
        scales: [1, 0.97],
        size: 15.5,
        weight: 600,
        family: '"Inter", sans-serif',
        label: "AVATAR Wave To Yes",
      })});`,
      timeoutMs: 60_000,
    })) as typeof got;
  } finally {
    await server.close();
  }
  expect(got.rows.filter((r) => r.length !== got.measured)).toEqual([]);
}, 90_000);
