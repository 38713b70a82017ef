/**
 * The settings menu (with the appearance choice), the theme and contrast
 * choices, the About sheet, and closing the pop-up menus. Placement rules
 * are pure functions so they are tested without a page.
 */
import { icon } from "../dom";
import {
  CONTRAST_KEY,
  DARK_QUERY,
  MORE_CONTRAST_QUERY,
  THEME_KEY,
  mediaMatches,
  readContrastChoice,
  readThemeChoice,
  syncContrastClass,
  type ContrastChoice,
  type ThemeChoice,
} from "../theme/settings";
import { renderViewMenu } from "../ui/view-menu";
import { renderAll } from "../ui/toolbar";
import { state } from "../state";

/** The settings menu's action entries, by `data-settings`, in order, with their labels. */
export const SETTINGS_ENTRIES: ReadonlyArray<readonly [string, string]> = [
  ["quickentry", "Quick entry"],
  ["find", "Find node"],
  ["export-json", "Export JSON"],
  ["export-md", "Export Markdown"],
  ["import", "Import…"],
  ["about", "About this concept"],
  ["reset", "Reset demo data"],
];

/** The theme choices, in menu order. */
export const THEME_CHOICES: readonly ThemeChoice[] = ["system", "light", "dark"];

/** `value` when it is a theme choice, else "system". */
export function normThemeChoice(value: unknown): ThemeChoice {
  return value === "light" || value === "dark" || value === "system" ? value : "system";
}

/** `value` when it is a contrast choice, else "crisp". */
export function normContrastChoice(value: unknown): ContrastChoice {
  return value === "soft" || value === "crisp" ? value : "crisp";
}

/** Where the settings menu opens: above its anchor, never closer than 8 px to the window's top or left edge. */
export function settingsMenuPosition(anchor: { left: number; top: number }, menuHeight: number): { left: number; top: number } {
  return { left: Math.max(8, anchor.left), top: Math.max(8, anchor.top - menuHeight - 6) };
}

/**
 * The choices of this visit. They start from page storage and are kept here
 * as well, so that a choice whose write to storage failed still holds until
 * the page is closed.
 */
export const choices: { theme: ThemeChoice; contrast: ContrastChoice } = { theme: "system", contrast: "crisp" };

/** Reads both choices from page storage again (at start, and when another page changed them). */
export function readChoices(): void {
  choices.theme = readThemeChoice();
  choices.contrast = readContrastChoice();
}

function effectiveDark(): boolean {
  return choices.theme === "dark" || (choices.theme === "system" && mediaMatches(DARK_QUERY));
}

function writeKey(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // Storage refused the write: the choice holds for this visit only (kept in `choices`).
  }
}

/** Hides the settings and colour menus, and the view pop-over when it is open. */
export function closeMenus(): void {
  for (const id of ["settingsMenu", "colorMenu"]) {
    const el = document.getElementById(id);
    if (el && !el.hidden) el.hidden = true;
  }
  const view = document.getElementById("viewMenu");
  if (view && !view.hidden) {
    view.hidden = true;
    document.getElementById("bViewMenu")?.setAttribute("aria-expanded", "false");
  }
}

/** Ticks exactly the chosen theme item; its check cell holds the check icon. */
export function syncThemeMenu(): void {
  for (const item of Array.from(document.querySelectorAll<HTMLElement>("#settingsMenu [data-theme-choice]"))) {
    const on = item.dataset.themeChoice === choices.theme;
    item.setAttribute("aria-checked", on ? "true" : "false");
    const cell = item.querySelector(".mi-check");
    if (cell) cell.innerHTML = on ? icon("check", "ic sm") : "";
  }
}

/** Sets `data-theme` from the effective theme, ticks the menu, and re-renders when dark and light flipped. */
export function applyTheme(): void {
  const root = document.documentElement;
  const wasDark = root.getAttribute("data-theme") === "dark";
  const dark = effectiveDark();
  root.setAttribute("data-theme", dark ? "dark" : "light");
  syncThemeMenu();
  if (wasDark !== dark) renderAll();
}

/** Makes `choice` the theme choice (anything else means "system"), stores it and applies it. */
export function setThemeChoice(choice: unknown): void {
  choices.theme = normThemeChoice(choice);
  writeKey(THEME_KEY, choices.theme);
  applyTheme();
}

/** Applies the effective contrast to the document's classes, publishes it, and repaints. */
export function applyContrast(): void {
  const stored = readContrastChoice();
  if (stored !== choices.contrast) {
    // The write failed earlier: the class sync reads storage, so set the classes from this visit's choice.
    const forced = mediaMatches(MORE_CONTRAST_QUERY);
    const crisp = choices.contrast === "crisp" || forced;
    document.documentElement.classList.toggle("contrast-crisp", crisp);
    document.documentElement.classList.toggle("contrast-soft", !crisp);
    window.dispatchEvent(new CustomEvent("opalwright:contrast-state", { detail: { choice: choices.contrast, forced } }));
  } else {
    syncContrastClass();
  }
  if (state.world) renderAll();
  else renderViewMenu();
}

/** Makes `choice` the contrast choice (anything else means "crisp"), stores it and applies it. */
export function setContrastChoice(choice: unknown): void {
  choices.contrast = normContrastChoice(choice);
  writeKey(CONTRAST_KEY, choices.contrast);
  applyContrast();
}

/** Ticks the theme items and shows the settings menu above `anchor`. */
export function openSettings(anchor: Element): void {
  const menu = document.getElementById("settingsMenu");
  if (!menu) return;
  syncThemeMenu();
  menu.hidden = false;
  const rect = anchor.getBoundingClientRect();
  const at = settingsMenuPosition({ left: rect.left, top: rect.top }, menu.offsetHeight);
  menu.style.left = `${Math.round(at.left)}px`;
  menu.style.top = `${Math.round(at.top)}px`;
}

/** Shows the About sheet and closes the menus. */
export function showAbout(): void {
  const about = document.getElementById("aboutOverlay");
  if (about) about.hidden = false;
  closeMenus();
}

/** Hides the About sheet. */
export function hideAbout(): void {
  const about = document.getElementById("aboutOverlay");
  if (about) about.hidden = true;
}
