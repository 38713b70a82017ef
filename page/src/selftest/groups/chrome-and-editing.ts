/** Checks: the chrome around the map and the everyday editing actions, in Classic. */
import { automation } from "../../boot";
import { recenterForWidth } from "../../camera/camera";
import { applyColor } from "../../editing/actions";
import { editor } from "../../editing/install";
import { selectNode } from "../../editing/selection";
import { hasHint } from "../../model/hints";
import { childrenOf, descendantsOf, nodeDepth, visibleIds } from "../../model/tree";
import type { MapRecord } from "../../model/types";
import { COLORS } from "../../model/vocabulary";
import { FONT_STACK } from "../../layout/fonts";
import { pageText } from "../../paint/layout-api";
import { setHotFocus } from "../../paint/render";
import { finishTween } from "../../paint/tween";
import { state } from "../../state";
import { hooks } from "../../ui/hooks";
import { setView } from "../../ui/toolbar";
import type { CheckList } from "../checks";
import {
  SELFTEST_STORE_KEY,
  activeMap,
  addChildNode,
  canvas,
  clickElement,
  doubleClickElement,
  finishCssAnimations,
  foldNode,
  inspectorBody,
  mainBranch,
  mainBranches,
  pressKey,
  rectOf,
  showView,
  shown,
  typeInto,
  undoStep,
} from "../drive";
import { nodeGroup, type SelfTestTools } from "../tools";

const $ = (id: string) => document.getElementById(id);

function centre(r: DOMRect): { x: number; y: number } {
  return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
}

/** A primary press and release at a screen point, on the element found there. */
function press(t: SelfTestTools, el: Element, x: number, y: number): void {
  el.dispatchEvent(t.pointer("pointerdown", x, y));
  el.dispatchEvent(t.pointer("pointerup", x, y));
}

function toolbarAndHandles(c: CheckList, map: MapRecord): void {
  c.check("16-colour palette", COLORS.length === 16);
  c.check("node toolbar", ($("nodeTools")?.querySelectorAll("button").length ?? 0) === 4);
  selectNode(editor, map.rootId);
  const plusOf = (depth: number) => {
    const id = [...visibleIds(map)].find((n) => nodeDepth(n, map) === depth);
    const plus = id ? nodeGroup(id)?.querySelector(".n-plus") : null;
    return plus ? getComputedStyle(plus).opacity : "";
  };
  c.check("idea add is hover-only", plusOf(2) === "0");
  c.check("main branch add is hover-only", plusOf(1) === "0");
}

function foldControl(c: CheckList, t: SelfTestTools, map: MapRecord): void {
  const h = window.innerHeight;
  const found = mainBranches(map)
    .filter((b) => childrenOf(b.id, map).length > 0)
    .map((b) => ({ id: b.id, el: nodeGroup(b.id)?.querySelector(`[data-fold="${CSS.escape(b.id)}"]`) ?? null }))
    .find(({ el }) => {
      const r = rectOf(el);
      return !!r && centre(r).y > 60 && centre(r).y < h - 60;
    });
  c.check("fold control rendered on screen", !!found);
  if (!found || !found.el) return;
  const p = centre(found.el.getBoundingClientRect());
  const top = document.elementFromPoint(p.x, p.y);
  const onControl = top?.closest("[data-fold]");
  c.check("fold control sits above the hit area", onControl?.getAttribute("data-fold") === found.id && !top?.closest(".node-hit"));
  press(t, top ?? found.el, p.x, p.y);
  finishTween();
  c.check("clicking the fold control folds the branch", !!activeMap().nodes[found.id]?.folded);
  const closed = nodeGroup(found.id)?.querySelector(".n-fold.closed");
  c.check("folded branch shows its count", closed?.textContent?.trim() === String(descendantsOf(found.id, activeMap()).length));
  const again = nodeGroup(found.id)?.querySelector(`[data-fold="${CSS.escape(found.id)}"]`);
  if (again) {
    const q = centre(again.getBoundingClientRect());
    press(t, document.elementFromPoint(q.x, q.y) ?? again, q.x, q.y);
    finishTween();
  }
  c.check("fold restores", !activeMap().nodes[found.id]?.folded && !nodeGroup(found.id)?.querySelector(".n-fold.closed"));
}

/**
 * The box of the window buttons the page shows (its mock buttons), or null
 * when the host hides them because it draws the window itself: the page
 * then has no buttons to keep clear of.
 */
function lightsBox(lights: HTMLElement): DOMRect | null {
  return getComputedStyle(lights).display === "none" ? null : lights.getBoundingClientRect();
}

function within(inner: DOMRect, outer: DOMRect, tol: number): boolean {
  return inner.left >= outer.left - tol && inner.right <= outer.right + tol && inner.top >= outer.top - tol && inner.bottom <= outer.bottom + tol;
}

/** Closes or opens the library with its toggle and lets the panels settle. */
function clickLibraryToggle(): void {
  const toggle = $("bLibToggle");
  if (toggle) clickElement(toggle);
  finishCssAnimations();
  // The page follows the sliding panel frame by frame; with the slide finished, one step lands it.
  recenterForWidth();
}

function libraryAnchor(c: CheckList): void {
  const toggle = $("bLibToggle");
  const lights = document.querySelector<HTMLElement>(".lights");
  const lib = $("lib");
  c.check("library anchor exists", !!toggle);
  if (!toggle || !lights || !lib) return;
  finishCssAnimations();
  const t0 = toggle.getBoundingClientRect();
  const l0 = lightsBox(lights);
  // Without buttons in the page the anchor takes their place: the window's top-left band.
  c.check(
    "anchor sits right of the lights",
    l0 ? t0.left >= l0.right - 2 && Math.abs(centre(t0).y - centre(l0).y) <= 6 : t0.left >= 0 && t0.top >= 0 && t0.bottom <= 64,
  );
  const openLib = lib.getBoundingClientRect();
  const openCanvas = canvas().getBoundingClientRect();
  c.check("canvas clears the open library", openCanvas.left >= openLib.right - 2);

  clickLibraryToggle();
  const pill = lib.getBoundingClientRect();
  const l1 = lightsBox(lights);
  const t1 = toggle.getBoundingClientRect();
  c.check("closed library folds into a pill", state.libHidden && pill.width <= 170 && pill.height <= 64);
  // Without buttons in the page the pill holds the anchor alone.
  c.check("lights live inside the pill", within(l1 ?? toggle.getBoundingClientRect(), pill, 1));
  c.check("anchor holds its place", Math.hypot(centre(t1).x - centre(t0).x, centre(t1).y - centre(t0).y) <= 2);
  const closedCanvas = canvas().getBoundingClientRect();
  c.check("pill sits above the canvas", pill.bottom <= closedCanvas.top + 2 && closedCanvas.left <= openLib.left + 60);

  pressKey(canvas(), "s", { ctrl: true, meta: true }, "KeyS");
  finishCssAnimations();
  recenterForWidth();
  c.check("ctrl-cmd-s toggles the library", !state.libHidden);
  // Leave the library open for what follows even when the shortcut did not open it.
  if (state.libHidden) clickLibraryToggle();
  c.check("under-lights show button is gone", !$("bRail") && !$("bCollapseLib"));
  const moves = (el: Element | null) => !!el && getComputedStyle(el).transitionDuration.split(",").some((d) => parseFloat(d) > 0);
  c.check("library gutter animates", moves(document.querySelector(".tabs")) && moves($("status") ?? document.querySelector(".status")));
}

function tabs(c: CheckList): void {
  const map = activeMap();
  const tab = document.querySelector(`.tab[data-map="${CSS.escape(map.id)}"]`);
  const style = tab ? getComputedStyle(tab) : null;
  // WebKit names the property with its prefix.
  const select = style ? style.getPropertyValue("user-select") || style.getPropertyValue("-webkit-user-select") : "";
  c.check("tab cursor is the arrow", !!style && style.cursor === "default" && select === "none");
  if (tab) doubleClickElement(tab);
  const field = document.querySelector("#tabstrip input.tab-editor") as HTMLInputElement | null;
  c.check("tab dblclick opens the title editor", !!field);
  const name = map.name;
  if (field) {
    typeInto(field, "Renamed in test");
    pressKey(field, "Enter", {}, "Enter");
  }
  c.check("tab rename applies", activeMap().name === "Renamed in test" && activeMap().nodes[map.rootId]?.text === "Renamed in test");
  undoStep();
  c.check("tab rename undoes", activeMap().name === name);
}

function panelKeepsCentre(c: CheckList): void {
  const world = state.world as SVGGraphicsElement | null;
  if (!world) {
    c.check("panel toggle keeps the map centred", false);
    return;
  }
  const w0 = canvas().clientWidth;
  const x0 = centre(world.getBoundingClientRect()).x;
  clickLibraryToggle();
  const w1 = canvas().clientWidth;
  const x1 = centre(world.getBoundingClientRect()).x;
  // The canvas grows to the left by the panel's width, so on screen the drawing's centre moves half the change.
  const dx = x1 - x0;
  const ok = w1 !== w0 && Math.abs(Math.abs(dx) - Math.abs(w1 - w0) / 2) <= 1;
  clickLibraryToggle();
  c.check("panel toggle keeps the map centred", ok);
}

function wrapping(c: CheckList): void {
  const text = pageText();
  const lines = text.wrapText("Walking shoes and camera", 104, 13, 550, 2, FONT_STACK);
  c.check(
    "balanced wrapping",
    lines.length === 2 && lines[1]!.trim().split(/\s+/).length > 1 && lines.every((l) => text.textWidth(l, 13, 550, FONT_STACK) <= 104),
  );
}

function hover(c: CheckList, map: MapRecord): void {
  const first = mainBranch(map, 0);
  const kids = childrenOf(first.id, map).length;
  const vis = visibleIds(map).size;
  setHotFocus(first.id);
  const layer = state.branchesG;
  const count = (cls: string) => layer?.querySelectorAll(`.branch.${cls}`).length ?? -1;
  c.check("hover highlights chain", count("hot") === 1 + kids && count("dim") === vis - 2 - kids);
  setHotFocus(null);
  c.check("hover clears highlight", count("hot") === 0 && count("dim") === 0);

  state.toolsArmed = true;
  hooks.setHoverNode(first.id);
  const tools = $("nodeTools");
  c.check("card actions appear", !!tools && !tools.hidden && tools.classList.contains("show"));
  const colour = tools?.querySelector('[data-act="color"]');
  if (colour) clickElement(colour);
  c.check("colour menu is complete", shown("colorMenu") && ($("colorMenu")?.querySelectorAll(".cm-swatch").length ?? 0) === 16);
  hooks.closeMenus();
  hooks.setHoverNode(null);
  hooks.hideNodeTools();
}

function quickTaps(c: CheckList, t: SelfTestTools, map: MapRecord): void {
  const id = mainBranch(map, 1).id;
  const hit = nodeGroup(id)?.querySelector(".node-hit");
  if (!hit) throw new Error("the places node has no hit area");
  const r = hit.getBoundingClientRect();
  const p = centre(r);
  for (let i = 0; i < 2; i++) {
    const el = nodeGroup(id)?.querySelector(".node-hit") ?? hit;
    el.dispatchEvent(t.pointer("pointerdown", p.x, p.y));
    (nodeGroup(id)?.querySelector(".node-hit") ?? el).dispatchEvent(t.pointer("pointerup", p.x, p.y));
  }
  const field = document.querySelector(".node-editor");
  c.check("double tap opens card editor", !!field && state.editing !== null);
  const card = nodeGroup(id)?.querySelector(".c-shape") ?? nodeGroup(id)?.querySelector(".node-hit");
  let overlays = false;
  if (field && card) {
    const a = centre(field.getBoundingClientRect());
    const b = centre(card.getBoundingClientRect());
    overlays = Math.abs(a.x - b.x) <= 6 && Math.abs(a.y - b.y) <= 6;
  }
  if (field) pressKey(field, "Escape", {}, "Escape");
  c.check("escape closes editor", !document.querySelector(".node-editor") && state.editing === null);
  c.check("editor overlays card", overlays);
}

function editing(c: CheckList): void {
  const map = activeMap();
  applyColor(editor, map.rootId, "#3366FF");
  finishTween();
  const tint = () => (nodeGroup(map.rootId) as SVGElement | null)?.style.getPropertyValue("--t").trim() ?? "";
  const set = tint() === "#3366FF";
  applyColor(editor, map.rootId, "inherit");
  finishTween();
  c.check("cover accent applies", set && activeMap().nodes[map.rootId]?.color == null && tint() !== "#3366FF");

  const count = Object.keys(activeMap().nodes).length;
  const id = addChildNode(activeMap().rootId, "Test branch");
  c.check("add child", Object.keys(activeMap().nodes).length === count + 1 && activeMap().nodes[id]?.text === "Test branch");
  c.check("selected after add", state.selected === id);
  c.check("new node placed in this view only", hasHint(activeMap().nodes[id], "classic") && !hasHint(activeMap().nodes[id], "organic"));
  undoStep();
  c.check("undo restores count", Object.keys(activeMap().nodes).length === count);

  const first = mainBranch(activeMap(), 0);
  const below = descendantsOf(first.id, activeMap())[0];
  foldNode(first.id);
  c.check("fold hides descendants", !below || !visibleIds(activeMap()).has(below));
  undoStep();

  automation.openPalette();
  const search = $("palSearch") as HTMLInputElement | null;
  if (search) typeInto(search, "new");
  c.check("palette opens", shown("paletteOverlay") && document.querySelectorAll("#palList .pal-row").length >= 1);
  automation.closePalette();
}

function outline(c: CheckList): void {
  setView("outline");
  const rows = Array.from(document.querySelectorAll("#outline .ol-row[data-id]"));
  c.check("outline renders", rows.length > 0);
  const second = rows[1];
  const id = second?.getAttribute("data-id") ?? "";
  const was = activeMap().nodes[id]?.text;
  if (second) doubleClickElement(second);
  const field = document.querySelector(".ol-editor") as HTMLInputElement | null;
  c.check("outline dblclick opens the editor", !!field);
  if (field) {
    typeInto(field, "Outlined edit");
    pressKey(field, "Enter", {}, "Enter");
  }
  c.check("outline rename applies", activeMap().nodes[id]?.text === "Outlined edit");
  undoStep();
  c.check("outline rename undoes", !!id && activeMap().nodes[id]?.text === was);
  setView("map");
}

function focusAndSave(c: CheckList): void {
  automation.setFocusMode(true);
  c.check("focus mode", !!$("win")?.classList.contains("focus"));
  automation.setFocusMode(false);
  if (state.focusMode) {
    // Without the page's own focus command the flag is put back here, so later groups see the usual chrome.
    state.focusMode = false;
    $("win")?.classList.remove("focus");
  }

  hooks.saveNow();
  let stored: { maps?: Record<string, MapRecord>; activeMapId?: string } | null = null;
  try {
    stored = JSON.parse(localStorage.getItem(SELFTEST_STORE_KEY) ?? "null");
  } catch {
    stored = null;
  }
  const maps = stored?.maps ?? {};
  c.check("persists maps", Object.keys(maps).length === 4);
  const saved = stored?.activeMapId ? maps[stored.activeMapId] : undefined;
  const finiteX = (v: unknown) => typeof v === "number" && Number.isFinite(v);
  c.check(
    "persists both views per node",
    !!saved &&
      Object.values(saved.nodes)
        .filter((n) => n.parent)
        .every((n) => finiteX(n.viewHints?.classic?.x) && finiteX(n.viewHints?.organic?.x)),
  );
  const body = inspectorBody();
  c.check("inspector renders", !!body && (!!body.querySelector("#inspTitle, #inspNote") || (body.textContent ?? "").trim().length > 0));
}

export function runChromeAndEditingChecks(c: CheckList, t: SelfTestTools): void {
  t.reseed();
  showView("classic", true);
  const map = activeMap();
  toolbarAndHandles(c, map);
  foldControl(c, t, map);
  libraryAnchor(c);
  tabs(c);
  panelKeepsCentre(c);
  wrapping(c);
  hover(c, activeMap());
  quickTaps(c, t, activeMap());
  editing(c);
  outline(c);
  focusAndSave(c);
  t.reseed();
}
