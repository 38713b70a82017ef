import { afterEach, describe, expect, it } from "vitest";
import { devSelftestEnv, runOpalwright, serveDevPage, tempHome } from "./harness";

const cleanups: Array<() => unknown> = [];
afterEach(async () => {
  for (const c of cleanups.splice(0)) await c();
});

/**
 * A development page with the elements the chrome relies on. Its script
 * waits for the chrome to be installed and reports what it finds, one line
 * per fact, as the self-test verdict.
 */
const PAGE = `<!doctype html><html><head><title>starting</title><style>.tb { height: 52px; } .node { width: 3px; }</style></head>
<body><div id="win"><header class="tb"><button id="bNewMap" title="old">+</button><button id="bFit">Fit</button>
<div id="viewSeg"><button data-view="map">Map</button></div></header><div id="canvas"></div></div>
<pre id="selftest"></pre><script>
(async () => {
  const lines = [];
  const until = async (test) => { for (let i = 0; i < 200 && !test(); i++) await new Promise((r) => setTimeout(r, 25)); return test(); };
  await until(() => document.getElementById("host-app-chrome"));
  const head = Array.from(document.head.children).map((e) => e.id).filter(Boolean);
  lines.push("sheets " + head.join(","));
  lines.push("platform " + document.documentElement.getAttribute("data-host-platform"));
  lines.push("scale " + document.documentElement.style.getPropertyValue("--ui-scale"));
  lines.push("scaled " + document.getElementById("host-scaled-chrome").textContent);
  lines.push("strip " + document.getElementById("win").firstElementChild.className);
  await until(() => document.getElementById("bNewMap").getAttribute("data-tip") !== "New map");
  lines.push("tip " + document.getElementById("bNewMap").getAttribute("data-tip") + " title=" + document.getElementById("bNewMap").getAttribute("title"));
  lines.push("fit " + document.getElementById("bFit").getAttribute("data-tip"));
  lines.push("view " + document.querySelector("#viewSeg button").innerHTML.replace(/"/g, "'"));
  const reload = new KeyboardEvent("keydown", { key: "r", ctrlKey: true, bubbles: true, cancelable: true });
  let reached = false;
  document.addEventListener("keydown", () => { reached = true; });
  document.body.dispatchEvent(reload);
  lines.push("reload prevented " + reload.defaultPrevented + " reached " + reached);
  const title = "SELFTEST PASS: " + lines.length + " checks";
  document.getElementById("selftest").textContent = [title].concat(lines).join("\\n");
  document.title = title;
})();
</script></body></html>`;

describe("the chrome script in the real web view", () => {
  it("installs its sheets, tooltips with the native menu's keys and its key guard", async () => {
    const home = tempHome();
    cleanups.push(home.remove);
    const server = await serveDevPage(PAGE);
    let result;
    try {
      result = await runOpalwright({ env: { ...home.env, ...devSelftestEnv(server.port) } });
    } finally {
      await server.close();
    }
    expect(result.code, result.stderr).toBe(0);
    const err = result.stderr.split("\n");
    const at = err.findIndex((l) => l.startsWith("SELFTEST PASS"));
    expect(at, result.stderr).toBeGreaterThanOrEqual(0);
    const facts = err.slice(at + 2, at + 11);
    expect(facts).toEqual([
      "sheets host-scaled-chrome,host-app-chrome",
      "platform linux",
      "scale 1",
      "scaled .tb { height: calc(52px * var(--ui-scale)); }",
      "strip window-drag-region",
      "tip New map (Ctrl+N) title=",
      "fit Fit map (0)",
      "view <svg class='ic toolbar-mode-icon' aria-hidden='true'><use href='#i-map'></use></svg><span class='toolbar-button-label'>Map</span>",
      "reload prevented true reached false",
    ]);
  });
});
