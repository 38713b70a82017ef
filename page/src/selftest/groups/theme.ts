/**
 * The theme switch. System, Light and Dark chosen from the
 * settings menu apply at once to the style sheet, the painter's theme and
 * the map, and the stored choice reads back as it was written.
 */
import { closeMenus, readChoices, applyTheme } from "../../panels/menus";
import { organicPaperColor, themeColours } from "../../theme/colour";
import { contrastEffective, DARK_QUERY, mediaMatches, readThemeChoice, theme, THEME_KEY, themeIsDark } from "../../theme/settings";
import { setMapView, finishTween } from "../../paint/tween";
import { currentMap, state } from "../../ui/page-state";
import type { CheckList } from "../checks";
import type { SelfTestTools } from "../tools";
import { computedColour, cssVar, restoreSetting, storedSetting } from "../page-probe";
import { clickElement } from "../drive";

function stored(): string | null {
  return storedSetting(THEME_KEY);
}

function putBack(value: string | null): void {
  restoreSetting(THEME_KEY, value);
  readChoices();
  applyTheme();
}

function menu(): HTMLElement {
  return document.getElementById("settingsMenu") as HTMLElement;
}

function openMenu(): void {
  if (!menu().hidden) return;
  const button = document.getElementById("bSettings");
  if (button) clickElement(button);
}

/** The expected colours for one effective theme. */
interface Expected {
  attr: "dark" | "light";
  window: string;
  menuBg: string;
  gradient: string;
  dark: boolean;
}

const DARK: Expected = { attr: "dark", window: "#1c1c1e", menuBg: "rgba(44, 44, 46, 0.96)", gradient: "28, 28, 30", dark: true };
const LIGHT: Expected = { attr: "light", window: "#ffffff", menuBg: "rgba(250, 250, 250, 0.94)", gradient: "223, 227, 232", dark: false };

/** The centre paper colour the map should show for the theme's fixed values. */
function expectedPaper(dark: boolean): string | null {
  const map = currentMap();
  const root = map ? state.scene?.info.get(map.rootId) : undefined;
  if (!root) return null;
  const crisp = contrastEffective() === "crisp";
  const bg = dark ? (crisp ? "#1A1916" : "#1C1C1E") : crisp ? "#F3EFE6" : "#FAFAF8";
  return organicPaperColor(root.m.color, themeColours(dark, crisp, bg));
}

function drawnPaper(): string {
  const map = currentMap();
  const g = map ? document.querySelector<SVGGElement>(`#stage .node[data-id="${CSS.escape(map.rootId)}"]`) : null;
  return g ? g.style.getPropertyValue("--paper-shape").trim() : "";
}

/**
 * The desktop gradient behind the page's window runs through `rgb`. Inside the
 * host the window fills the web view and the chrome sheet paints the body
 * plain, so there the gradient's first stop (the token the page draws it
 * from) is what the theme switches.
 */
function desktopThrough(rgb: string): boolean {
  const body = getComputedStyle(document.body).backgroundImage.replace(/\s+/g, " ");
  if (body.includes(`rgb(${rgb})`)) return true;
  return !!document.getElementById("host-app-chrome") && computedColour(cssVar("--desktop-a")) === `rgb(${rgb})`;
}

function applies(t: SelfTestTools, want: Expected): boolean {
  const root = document.documentElement;
  const paper = expectedPaper(want.dark);
  return (
    root.getAttribute("data-theme") === want.attr &&
    theme().dark === want.dark &&
    cssVar("--window").toLowerCase() === want.window &&
    getComputedStyle(menu()).backgroundColor === want.menuBg &&
    desktopThrough(want.gradient) &&
    paper !== null &&
    t.sameColor(drawnPaper(), paper)
  );
}

function choose(choice: "system" | "light" | "dark"): boolean {
  openMenu();
  const item = menu().querySelector<HTMLElement>(`[data-theme-choice="${choice}"]`);
  if (!item) return false;
  clickElement(item);
  return stored() === choice;
}

/** Exactly the chosen item is ticked, it alone holds a check mark, and the menu is still open. */
function ticksOnly(choice: string): boolean {
  const items = Array.from(menu().querySelectorAll<HTMLElement>("[data-theme-choice]"));
  const ticked = items.filter((i) => i.getAttribute("aria-checked") === "true");
  const marks = items.filter((i) => i.querySelector(".mi-check svg, .mi-check .ic"));
  return !menu().hidden && ticked.length === 1 && ticked[0]!.dataset.themeChoice === choice && marks.length === 1 && marks[0] === ticked[0];
}

export function runThemeChecks(c: CheckList, t: SelfTestTools): void {
  const before = stored();
  const map = currentMap();
  if (map && map.view !== "organic") {
    setMapView("organic", { instant: true });
    finishTween();
  }
  try {
    try {
      localStorage.removeItem(THEME_KEY);
    } catch {
      // Without storage the choice already reads "system".
    }
    readChoices();
    c.check("theme: System is the default with nothing stored", readThemeChoice() === "system");

    openMenu();
    const radios = Array.from(menu().querySelectorAll<HTMLElement>('[role="menuitemradio"]'));
    const names = radios.map((r) => r.dataset.themeChoice).join(",");
    c.check("theme: the settings menu offers System, Light and Dark", radios.length === 3 && names === "system,light,dark");

    let ticks = true;
    const darkStored = choose("dark");
    c.check("theme: Dark applies at once to CSS, theme() and the map", darkStored && applies(t, DARK));
    ticks = ticks && ticksOnly("dark");
    const lightStored = choose("light");
    c.check("theme: Light applies at once to CSS, theme() and the map", lightStored && applies(t, LIGHT));
    ticks = ticks && ticksOnly("light");
    const systemStored = choose("system");
    const osDark = mediaMatches(DARK_QUERY);
    c.check("theme: System follows the OS setting", systemStored && applies(t, osDark ? DARK : LIGHT));
    ticks = ticks && ticksOnly("system");
    c.check("theme: the menu ticks exactly the chosen item and stays open", ticks);
    closeMenus();

    let readBack = false;
    try {
      localStorage.setItem(THEME_KEY, "dark");
      const dark = readThemeChoice();
      localStorage.setItem(THEME_KEY, "bogus");
      readBack = dark === "dark" && readThemeChoice() === "system";
    } catch {
      readBack = false;
    }
    c.check("theme: a stored choice is read back on load", readBack);
  } finally {
    closeMenus();
    putBack(before);
  }
  const attr = document.documentElement.getAttribute("data-theme");
  c.check("theme: the original choice is restored after the test", stored() === before && attr === (themeIsDark() ? "dark" : "light"));
}
