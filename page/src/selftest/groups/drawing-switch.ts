/** Checks: switching between the two drawings, from every place that offers it. */
import { buildScene, sceneCentres } from "../../layout/scene";
import { layoutEnv } from "../../paint/layout-api";
import { finishTween, setMapView, tweenStep } from "../../paint/tween";
import { automation } from "../../boot";
import { selectNode } from "../../editing/selection";
import { editor } from "../../editing/install";
import { state } from "../../state";
import { viewState } from "../../ui/page-state";
import type { CheckList } from "../checks";
import {
  activeMap,
  canvas,
  clickElement,
  inspectorBody,
  mainBranch,
  markedOn,
  pressKey,
  sceneBoxCentres,
  showView,
  shown,
  typeInto,
} from "../drive";
import { nodeGroup, type SelfTestTools } from "../tools";
import { keyLabel } from "../../ui/shortcuts";

function ghost(): Element | null {
  return document.querySelector("#stage > .ghost");
}

function animatedSwitch(c: CheckList, t: SelfTestTools): void {
  const map = activeMap();
  const places = mainBranch(map, 1);
  const organicBefore = t.hintsKey(map, "organic");
  showView("classic", true);
  selectNode(editor, places.id);
  setMapView("organic");
  const group = nodeGroup(places.id);
  c.check("switch keeps the selection", state.selected === places.id && !!group?.classList.contains("selected"));
  const tw = viewState.tween;
  c.check("switch animates", state.REDUCED_MOTION ? !ghost() : !!tw && !!ghost());
  let travel = state.REDUCED_MOTION;
  if (tw) {
    tweenStep(tw.start + tw.dur / 2);
    const moving = tw.items.filter((it) => it.from);
    travel =
      moving.length > tw.items.length / 2 &&
      moving.every((it) => {
        // Where the frame painted the node: its group's anchor less the anchor's offset from the centre.
        const g = nodeGroup(it.id);
        const m = /translate\((-?[\d.]+)[ ,]+(-?[\d.]+)\)/.exec(g?.getAttribute("transform") ?? "");
        const p = m ? { x: Number(m[1]) - it.off.x, y: Number(m[2]) - it.off.y } : null;
        const half = { x: (it.from!.x + it.to.x) / 2, y: (it.from!.y + it.to.y) / 2 };
        return !!p && Math.abs(p.x - half.x) <= 0.01 && Math.abs(p.y - half.y) <= 0.01;
      });
  }
  c.check("nodes travel between their two places", travel);
  finishTween();
  const fresh = sceneCentres(buildScene(map, "organic", { env: layoutEnv() }));
  c.check(
    "switch lands exactly on the stored places",
    !ghost() && (state.world?.style.opacity ?? "") === "" && t.sameCentres(sceneBoxCentres(), fresh),
  );
  c.check("switching back restores Organic as it was", t.hintsKey(map, "organic") === organicBefore);
  c.check("each view keeps its own camera", state.viewports.has(`${map.id}/classic`) && state.viewports.has(`${map.id}/organic`));
  c.check("status names the view", (document.getElementById("statusRight")?.textContent ?? "").includes("Organic"));
}

function viewMenu(c: CheckList): void {
  const map = activeMap();
  const button = document.getElementById("bViewMenu");
  if (button) clickElement(button);
  c.check("View menu opens from the toolbar", button?.getAttribute("aria-expanded") === "true" && shown("viewMenu"));
  const menu = document.getElementById("viewMenu");
  const items = Array.from(menu?.querySelectorAll("[data-view-menu]") ?? []);
  const drawings = items.filter((b) => /^view-/.test(b.getAttribute("data-view-menu") ?? ""));
  c.check(
    "View menu lists exactly Classic and Organic",
    drawings.length === 2 && /Classic/.test(drawings[0]!.textContent ?? "") && /Organic/.test(drawings[1]!.textContent ?? ""),
  );
  const keys = drawings.map((b) => b.querySelector(".mi-keys")?.textContent?.trim() ?? "");
  // The platform's form: "⌘1" on macOS, "Ctrl+1" elsewhere.
  c.check("View menu shows the shortcuts", keys[0] === keyLabel("CmdOrCtrl+1") && keys[1] === keyLabel("CmdOrCtrl+2"));
  c.check("View menu marks the current view", drawings[1]?.getAttribute("aria-checked") === "true" && drawings[0]?.getAttribute("aria-checked") === "false");
  const ids = items.map((b) => b.getAttribute("data-view-menu"));
  c.check("View menu offers Arrange", ids.includes("arrange-map") && ids.includes("arrange-branch"));
  if (drawings[0]) clickElement(drawings[0]);
  finishTween();
  c.check(
    "View menu switches the view",
    map.view === "classic" && !shown("viewMenu") && document.getElementById("viewMenuLabel")?.textContent === "Classic",
  );
  pressKey(canvas(), "2", { meta: true }, "Digit2");
  finishTween();
  c.check(`${keyLabel("CmdOrCtrl+2")} switches to Organic`, map.view === "organic");
  pressKey(canvas(), "1", { meta: true }, "Digit1");
  finishTween();
  c.check(`${keyLabel("CmdOrCtrl+1")} switches to Classic`, map.view === "classic");
}

function inspectorSwitch(c: CheckList): void {
  const map = activeMap();
  selectNode(editor, null);
  const body = inspectorBody();
  const buttons = Array.from(body?.querySelectorAll("[data-map-view]") ?? []);
  c.check("Document properties show the view switch", buttons.length === 2 && markedOn(buttons[0]) && !markedOn(buttons[1]));
  const section = (el: Element | undefined): Element | null => {
    let cur: Element | null = el ?? null;
    while (cur && cur.parentElement && cur.parentElement !== body) cur = cur.parentElement;
    return cur && cur.parentElement === body ? cur : null;
  };
  const home = section(buttons[0]);
  c.check("view switch sits next to Map/Outline", !!home && !!home.querySelector("[data-insp-view]"));
  if (buttons[1]) clickElement(buttons[1]);
  finishTween();
  const again = Array.from(inspectorBody()?.querySelectorAll("[data-map-view]") ?? []);
  c.check("Document properties switch the view", map.view === "organic" && markedOn(again[1]) && !markedOn(again[0]));
}

function canvasMenu(c: CheckList): void {
  const map = activeMap();
  // The menu offers the drawing not shown; the group comes here in Organic.
  showView("organic", true);
  const stage = document.getElementById("stage");
  const r = stage?.getBoundingClientRect();
  // The canvas's top-left corner holds no node after a fit.
  stage?.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: (r?.left ?? 0) + 4, clientY: (r?.top ?? 0) + 4, button: 2 }));
  const other = document.querySelector('#ctxMenu [data-ctx="other-view"]');
  c.check("canvas menu offers the other view", shown("ctxMenu") && !!other && /Classic/.test(other.textContent ?? ""));
  if (other) clickElement(other);
  finishTween();
  c.check("canvas menu switches the view", map.view === "classic");
}

function paletteViews(c: CheckList): void {
  automation.openPalette();
  const search = document.getElementById("palSearch") as HTMLInputElement | null;
  if (search) typeInto(search, "");
  const rows = Array.from(document.querySelectorAll("#palList .pal-row")).map((r) => r.textContent ?? "");
  const has = (label: string) => rows.some((r) => r.includes(label));
  c.check("palette has both views and Arrange", has("Classic view") && has("Organic view") && has("Arrange map") && has("Arrange branch"));
  automation.closePalette();
}

export function runDrawingSwitchChecks(c: CheckList, t: SelfTestTools): void {
  t.reseed();
  animatedSwitch(c, t);
  viewMenu(c);
  inspectorSwitch(c);
  canvasMenu(c);
  paletteViews(c);
  t.reseed();
}
