/**
 * The looks: no glow, no halo, nothing black. The style rules, the focus
 * lines of mouse and keyboard use, the chrome's light surfaces and, in both
 * drawings, every painted shape of a map with a selection, a hover and a
 * find ring drawn.
 */
import { childrenOf } from "../../model/tree";
import { panelEditor } from "../../panels/editor-calls";
import { setHotFocus } from "../../paint/render";
import { finishTween, setMapView } from "../../paint/tween";
import { theme } from "../../theme/settings";
import { automation } from "../../boot";
import { hooks } from "../../ui/hooks";
import { currentMap, state, viewState } from "../../ui/page-state";
import { renderAll, renderToolbar } from "../../ui/toolbar";
import { openViewMenu } from "../../ui/view-menu";
import type { ViewId } from "../../model/types";
import type { CheckList } from "../checks";
import type { SelfTestTools } from "../tools";
import { px, shadowLayers } from "../looks-tools";
import { computedColour, cssVar, focusCanvas, mousePress, outlineShown, press } from "../page-probe";
import { canvas, clickElement } from "../drive";

const VIEWS: ReadonlyArray<[ViewId, string]> = [
  ["classic", "classic: "],
  ["organic", "organic: "],
];

/** A declared value that draws something: neither empty nor "none". */
function drawn(value: string): boolean {
  const v = value.trim();
  return v !== "" && v !== "none" && v !== "initial" && v !== "unset";
}

/** A rule's outline width, style and offset; a shorthand holding var() leaves the longhands empty, so it is read apart. */
function outlineOf(style: CSSStyleDeclaration): { width: string; style: string; offset: string } {
  let width = style.outlineWidth;
  let kind = style.outlineStyle;
  const short = style.getPropertyValue("outline").trim();
  if (short && !width && !kind) {
    for (const part of short.split(/\s+/)) {
      if (/^(-?[\d.]+(px)?|thin|medium|thick)$/.test(part)) width = part;
      else if (/^(none|hidden|dotted|dashed|solid|double|groove|ridge|inset|outset)$/.test(part)) kind = part;
    }
  }
  return { width, style: kind, offset: style.outlineOffset };
}

/** An outline of at most 1 px with an offset of at most 0 (empty parts are not set by the rule). */
function flatOutline(style: CSSStyleDeclaration): boolean {
  const o = outlineOf(style);
  return (o.width === "" || o.style === "none" || px(o.width) <= 1) && (o.offset === "" || px(o.offset) <= 0);
}

function onlyInset(value: string): boolean {
  if (!drawn(value)) return true;
  if (value.includes("var(")) return false;
  return shadowLayers(value).every((l) => l.inset);
}

/** A focused element looks right for the keyboard: a solid 1 px outline at offset 0 and no box shadow. */
function keyboardLine(el: Element): boolean {
  const cs = getComputedStyle(el);
  return cs.outlineStyle === "solid" && px(cs.outlineWidth) === 1 && px(cs.outlineOffset) === 0 && (cs.boxShadow === "none" || cs.boxShadow === "");
}

/** `check` holds when the element is focus-visible; an element the browser does not mark focus-visible shows no line at all. */
function whenFocusVisible(el: Element | null, check: (el: Element) => boolean): boolean {
  if (!el) return false;
  return el.matches(":focus-visible") ? check(el) : !outlineShown(el);
}

/** The computed colour of a rule's declared background (custom properties resolved on the page). */
function ruleBackground(t: SelfTestTools, selector: RegExp): string | null {
  const rule = t.rules().find((r) => selector.test(r.selectorText) && drawn(r.style.backgroundColor || r.style.background));
  if (!rule) return null;
  return computedColour(rule.style.backgroundColor || rule.style.background);
}

function ruleScans(c: CheckList, t: SelfTestTools): void {
  const rules = t.rules();
  let noFilter = true;
  let noMapShadow = true;
  let flatFocus = true;
  let keyboardRule = false;
  for (const r of rules) {
    const sel = r.selectorText;
    const s = r.style;
    if (drawn(s.textShadow)) noFilter = false;
    if (drawn(s.filter)) {
      const f = s.filter.trim();
      const allowed = sel.includes("contrast-crisp") && (f === "var(--node-shadow)" || f.includes("drop-shadow")) && !f.includes("blur(");
      if (!allowed) noFilter = false;
    }
    if (t.mapSelector.test(sel) && drawn(s.boxShadow)) noMapShadow = false;
    if (sel.includes(":focus")) {
      if (!onlyInset(s.boxShadow) || !flatOutline(s)) flatFocus = false;
      const o = outlineOf(s);
      if (/(^|[\s,])button:focus-visible\b/.test(sel) && o.style === "solid" && px(o.width) === 1 && o.offset !== "" && px(o.offset) === 0) keyboardRule = true;
    }
  }
  c.check("no CSS filter, glow or text shadow", noFilter);
  c.check("map surface casts no shadows", noMapShadow);
  c.check("focus rings are flat", flatFocus);
  c.check("focus colour is not black", !!cssVar("--focus") && !t.isBlack(computedColour(cssVar("--focus"))));
  c.check("keyboard focus is a 1px line with no gap", keyboardRule);
}

function focusChecks(c: CheckList): void {
  const toggle = document.getElementById("bLibToggle");
  const fit = document.getElementById("bFit");
  focusCanvas();
  const prevented = toggle ? mousePress(toggle) : false;
  c.check("mouse press on the sidebar toggle does not take focus", !!toggle && prevented && document.activeElement === canvas());

  fit?.focus({ preventScroll: true });
  const fitHad = document.activeElement === fit;
  if (toggle) mousePress(toggle);
  c.check("clicking a toolbar button hands focus back to the map", !!fit && fitHad && document.activeElement === canvas());

  focusCanvas();
  press(canvas(), "Shift", { shift: true, code: "ShiftLeft" });
  toggle?.focus({ preventScroll: true });
  c.check(
    "sidebar toggle keyboard focus is a 1px line, no offset",
    document.activeElement === toggle && !document.documentElement.classList.contains("mouse-input") && whenFocusVisible(toggle, keyboardLine),
  );
  focusCanvas();
}

function viewMenuChecks(c: CheckList, t: SelfTestTools): void {
  const button = document.getElementById("bViewMenu");
  const menu = document.getElementById("viewMenu");
  const map = currentMap();
  focusCanvas();
  press(canvas(), "ArrowRight");
  if (button) clickElement(button);
  if (menu?.hidden) openViewMenu();
  const first = document.activeElement as HTMLElement | null;
  const inMenu = !!first && !!menu?.contains(first);
  c.check(
    "View menu opened by mouse after an arrow key shows no focus line",
    !!menu && !menu.hidden && inMenu && document.documentElement.classList.contains("mouse-input") && !outlineShown(first!),
  );

  if (first) press(first, "ArrowDown", { code: "ArrowDown" });
  const next = document.activeElement as HTMLElement | null;
  const moved = !!next && next !== first && !!menu?.contains(next);
  const noOverride = t
    .rules()
    .filter((r) => r.selectorText.includes(".view-menu") && r.selectorText.includes(":focus-visible"))
    .every((r) => {
      const s = r.style;
      const removes = s.outlineStyle === "none" || (s.outlineWidth !== "" && px(s.outlineWidth) === 0) || s.outline.trim() === "none";
      return !removes && !drawn(s.backgroundColor) && !drawn(s.background);
    });
  c.check(
    "View menu keyboard focus is the same 1px line with no gap",
    moved && !document.documentElement.classList.contains("mouse-input") && whenFocusVisible(next, keyboardLine) && noOverride,
  );

  const id = next?.dataset.viewMenu;
  renderToolbar();
  renderAll();
  const after = document.activeElement as HTMLElement | null;
  c.check("View menu keeps keyboard focus when the toolbar redraws", !!id && !!after && after.dataset.viewMenu === id && !!menu?.contains(after));

  hooks.closeMenus();
  if (map) automation.setSelected(map.rootId);
  focusCanvas();
}

function surfaceChecks(c: CheckList, t: SelfTestTools): void {
  const toast = document.getElementById("toast");
  c.check("toast is light", !!toast && !t.isBlack(getComputedStyle(toast).backgroundColor));
  const tip = ruleBackground(t, /\[data-tip\][^,]*::?before/);
  c.check("tooltips are light", tip !== null && !t.isBlack(tip));
  const primary = document.querySelector(".btn.primary");
  c.check("primary buttons are not black", !!primary && !t.isBlack(getComputedStyle(primary).backgroundColor));

  automation.openPalette();
  const row = document.querySelector("#palList .pal-row.sel");
  const sel = row ? getComputedStyle(row).backgroundColor : ruleBackground(t, /\.pal-row\.sel\b/);
  automation.closePalette();
  c.check("palette selection is light", sel !== null && !t.isBlack(sel));
}

const PAINTED = "path, rect, ellipse, circle, line, polyline, polygon, text, tspan";

function drawingChecks(c: CheckList, t: SelfTestTools, view: ViewId, prefix: string): void {
  const map = currentMap();
  if (!map) return;
  setMapView(view, { instant: true });
  finishTween();
  const places = childrenOf(map.rootId, map)[1];
  const child = places ? childrenOf(places.id, map)[0] : undefined;
  if (!places || !child) throw new Error("the demo map has no places branch with children");
  automation.setSelected(places.id);
  viewState.findHighlightId = child.id;
  renderAll();
  finishTween();
  state.toolsArmed = true;
  hooks.setHoverNode(places.id);
  setHotFocus(places.id);

  const stage = document.getElementById("stage") as unknown as SVGSVGElement;
  const ring = stage.querySelector(".find-ring");
  c.check(
    prefix + "selection, hover and find drawn",
    !!stage.querySelector(`.node.selected[data-id="${CSS.escape(places.id)}"]`) && !!stage.querySelector(".branch.hot") && !!ring,
  );
  c.check(prefix + "no SVG filters or gradients", !stage.querySelector("filter, linearGradient, radialGradient, pattern, mask, feGaussianBlur, feDropShadow"));

  const crisp = theme().crisp;
  const all = Array.from(stage.querySelectorAll("*"));
  const glowFree =
    !all.some((el) => el.hasAttribute("filter")) &&
    all.every((el) => {
      const f = getComputedStyle(el).filter;
      if (f === "none" || f === "") return true;
      if (!crisp || !el.classList.contains("c-shape")) return false;
      const node = el.closest(".node");
      return !!node && (node.classList.contains("is-root") || (node.classList.contains("boxed") && node.classList.contains("selected")));
    });
  c.check(prefix + "no glow on any shape", glowFree);

  const paintOk = Array.from(stage.querySelectorAll(PAINTED)).every((el) => {
    const cs = getComputedStyle(el);
    return !t.isBlack(cs.fill) && !t.isBlack(cs.stroke) && !cs.fill.includes("url(") && !cs.stroke.includes("url(");
  });
  c.check(prefix + "nothing painted black", paintOk);

  const ringStyle = ring ? getComputedStyle(ring) : null;
  c.check(prefix + "find ring is flat and still", !!ringStyle && ringStyle.animationName === "none" && ringStyle.filter === "none" && !ring!.querySelector("animate, animateTransform"));

  hooks.startRename(places.id);
  const editor = document.querySelector<HTMLElement>(".node-editor");
  const hint = document.querySelector<HTMLElement>(".node-editor-hint, .editor-hint");
  const es = editor ? getComputedStyle(editor) : null;
  c.check(prefix + "rename has no halo", !!es && es.boxShadow === "none" && !outlineShown(editor!) && es.filter === "none");
  const hs = hint ? getComputedStyle(hint) : null;
  c.check(
    prefix + "rename is not black",
    !!es && !!hs && !t.isBlack(es.borderBottomColor) && !t.isBlack(es.backgroundColor) && !t.isBlack(hs.backgroundColor) && hs.boxShadow === "none",
  );
  panelEditor.cancelEdit();
  hooks.removeEditors();

  viewState.findHighlightId = null;
  setHotFocus(null);
  hooks.setHoverNode(null);
  automation.setSelected(map.rootId);
  finishTween();
}

export function runNoGlowChecks(c: CheckList, t: SelfTestTools): void {
  const th = theme();
  const blacks = ["#000000", "#0a0a0a", "#111111", "rgb(17, 17, 17)"].every((col) => t.isBlack(col));
  const surfaces = [th.bg, th.surface, th.ink, "#1C1C1E", "#2C2C2E"].every((col) => !t.isBlack(col));
  c.check("black detector flags black, not theme surfaces", blacks && surfaces);

  const after = getComputedStyle(canvas(), "::after");
  const cs = getComputedStyle(canvas());
  c.check("canvas carries no colour wash or glow", (after.content === "none" || after.content === "normal") && cs.backgroundImage === "none");

  ruleScans(c, t);
  focusChecks(c);
  viewMenuChecks(c, t);
  surfaceChecks(c, t);

  const map = currentMap();
  const startView = map?.view ?? "organic";
  for (const [view, prefix] of VIEWS) drawingChecks(c, t, view, prefix);
  setMapView(startView, { instant: true });
  finishTween();
  if (map) automation.setSelected(map.rootId);
  state.toolsArmed = false;
}
