/**
 * The contrast choice. Crisp (the default) draws larger branch
 * labels, a shadowed centre plate and accent rows; Soft goes back to the
 * pale centre and the original sizes, over the same canvas background.
 */
import { ORG } from "../../layout/constants";
import { applyContrast, readChoices } from "../../panels/menus";
import { finishTween, setMapView } from "../../paint/tween";
import { mixHex, plateFill } from "../../theme/colour";
import { CONTRAST_KEY, readContrastChoice, theme } from "../../theme/settings";
import { openViewMenu } from "../../ui/view-menu";
import { hooks } from "../../ui/hooks";
import { currentMap, state } from "../../ui/page-state";
import type { CheckList } from "../checks";
import { nodeGroup, type SelfTestTools } from "../tools";
import { meanChannel } from "../looks-tools";
import { background, colourOf, cssVar, restoreSetting, storedSetting } from "../page-probe";
import { canvas, clickElement } from "../drive";

function stored(): string | null {
  return storedSetting(CONTRAST_KEY);
}

function putBack(value: string | null): void {
  restoreSetting(CONTRAST_KEY, value);
  readChoices();
  applyContrast();
}

/** The first drawn level-1 word (an unboxed main branch) and its text element. */
function levelOneWord(): { g: SVGGElement; text: SVGTextElement } | null {
  for (const g of Array.from(document.querySelectorAll<SVGGElement>("#stage .node.v-organic.d1.word"))) {
    const text = g.querySelector<SVGTextElement>(".o-word");
    if (text) return { g, text };
  }
  return null;
}

function wordSize(): number {
  const w = levelOneWord();
  return w ? parseFloat(w.text.getAttribute("font-size") ?? getComputedStyle(w.text).fontSize) : NaN;
}

function rootShape(): SVGElement | null {
  const map = currentMap();
  return map ? (nodeGroup(map.rootId)?.querySelector<SVGElement>(".c-shape") ?? null) : null;
}

function rootColour(): string {
  const map = currentMap();
  return (map && state.scene?.info.get(map.rootId)?.m.color) || "";
}

function paper(): string {
  const map = currentMap();
  return map ? (nodeGroup(map.rootId)?.style.getPropertyValue("--paper-shape").trim() ?? "") : "";
}

function hasFilter(el: Element | null): boolean {
  if (!el) return false;
  const f = getComputedStyle(el).filter;
  return !!f && f !== "none";
}

function chooseFromViewMenu(id: "contrast-crisp" | "contrast-soft"): void {
  const menu = document.getElementById("viewMenu");
  if (menu?.hidden) openViewMenu();
  const item = menu?.querySelector<HTMLElement>(`[data-view-menu="${id}"]`);
  if (item) clickElement(item);
  hooks.closeMenus();
  finishTween();
}

function activeTabBg(): string {
  return background(document.querySelector(".tab.active"));
}

function activeRowBg(): string {
  return background(document.querySelector("#libScroll .tree-row.active:not([data-node])"));
}

export function runContrastChecks(c: CheckList, t: SelfTestTools): void {
  const before = stored();
  const map = currentMap();
  if (map && map.view !== "organic") setMapView("organic", { instant: true });
  finishTween();
  try {
    try {
      localStorage.removeItem(CONTRAST_KEY);
    } catch {
      // Without storage the choice already reads "crisp".
    }
    readChoices();
    applyContrast();
    finishTween();
    const html = document.documentElement.classList;
    c.check("contrast: Crisp is the default with nothing stored", readContrastChoice() === "crisp" && html.contains("contrast-crisp") && !html.contains("contrast-soft"));

    openViewMenu();
    const menu = document.getElementById("viewMenu");
    const crispItem = menu?.querySelector('[data-view-menu="contrast-crisp"]');
    const softItem = menu?.querySelector('[data-view-menu="contrast-soft"]');
    c.check(
      "contrast: View menu offers Crisp and Soft",
      !!crispItem &&
        !!softItem &&
        crispItem.getAttribute("role") === "menuitemradio" &&
        softItem.getAttribute("role") === "menuitemradio" &&
        crispItem.getAttribute("aria-checked") === "true" &&
        softItem.getAttribute("aria-checked") === "false",
    );
    hooks.closeMenus();

    const crispBg = theme().bg;
    c.check("contrast: Crisp calculations use the canvas background", t.sameColor(crispBg, background(canvas())));

    const word = levelOneWord();
    const weight = word ? parseFloat(word.text.getAttribute("font-weight") ?? getComputedStyle(word.text).fontWeight) : NaN;
    c.check("contrast: Crisp branch labels are larger and at least semibold", wordSize() === ORG.levels[1]!.size + 1 && weight >= 600);

    const shape = rootShape();
    c.check("contrast: Crisp centre is a filled plate with a shadow", hasFilter(shape) && t.sameColor(paper(), plateFill(rootColour(), theme())));

    const chip = word?.g.querySelector(".sel-chip");
    const chipHidden = !chip || getComputedStyle(chip).display === "none" || parseFloat(getComputedStyle(chip).opacity) === 0;
    const wordFilters = word ? [word.g, ...Array.from(word.g.querySelectorAll("*"))].some(hasFilter) : true;
    c.check("contrast: words on branches have no plate shadow", !!word && !wordFilters && !word.g.querySelector(".c-shape") && chipHidden);

    const accent = cssVar("--accent");
    c.check("contrast: selected row and active tab use the accent", t.sameColor(activeTabBg(), accent) && t.sameColor(activeRowBg(), accent));

    const root = document.documentElement;
    const themeAttr = root.getAttribute("data-theme");
    root.setAttribute("data-theme", "dark");
    const ink = cssVar("--ink").toLowerCase();
    const dAccent = colourOf(cssVar("--accent"));
    const dMap = cssVar("--map-bg");
    const dFill = cssVar("--node-fill");
    if (themeAttr === null) root.removeAttribute("data-theme");
    else root.setAttribute("data-theme", themeAttr);
    c.check(
      "contrast: dark Crisp keeps dark surfaces and does not turn white",
      ink !== "#ffffff" &&
        ink !== "#fff" &&
        meanChannel(dAccent) < 170 &&
        meanChannel(colourOf(dMap)) < 40 &&
        meanChannel(colourOf(dFill)) < 80 &&
        !t.isBlack(dMap) &&
        !t.isBlack(dFill),
    );

    chooseFromViewMenu("contrast-soft");
    const th = theme();
    const softPaper = mixHex(th.bg, th.ink, th.dark ? 0.085 : 0.045);
    c.check(
      "contrast: Soft is the previous pale centre with no plate shadow",
      stored() === "soft" && html.contains("contrast-soft") && !html.contains("contrast-crisp") && !hasFilter(rootShape()) && t.sameColor(paper(), softPaper),
    );
    c.check("contrast: Soft calculations use the same canvas background", t.sameColor(th.bg, crispBg) && t.sameColor(th.bg, background(canvas())));
    c.check("contrast: Soft branch labels keep the original size", wordSize() === ORG.levels[1]!.size);
    c.check("contrast: Soft active tab is not the accent plate", !!document.querySelector(".tab.active") && !t.sameColor(activeTabBg(), accent));
  } finally {
    hooks.closeMenus();
    putBack(before);
  }
}
