/**
 * The theme and contrast choices: read from page storage, combined with the system's
 * appearance and more-contrast settings, applied to the html element, and the
 * contrast state published for the native menu. This is the DOM edge of theming;
 * the colour arithmetic is pure (colour.ts).
 */
import { themeColours, type ThemeColours } from "./colour";

export type ThemeChoice = "system" | "light" | "dark";
export type ContrastChoice = "crisp" | "soft";

/** The stored contrast choice (not the effective one) and whether the system forces Crisp. */
export interface ContrastState {
  choice: ContrastChoice;
  forced: boolean;
}

export const THEME_KEY = "orbitnotes.theme";
export const CONTRAST_KEY = "orbitnotes.contrast";
export const DARK_QUERY = "(prefers-color-scheme: dark)";
export const MORE_CONTRAST_QUERY = "(prefers-contrast: more)";

/** The window facilities theming reads; the page's own window by default. */
export type ThemeWindow = Pick<Window, "localStorage" | "matchMedia" | "document" | "getComputedStyle" | "dispatchEvent">;

function win(w?: ThemeWindow): ThemeWindow {
  return w ?? (window as ThemeWindow);
}

function readKey(w: ThemeWindow, key: string): string | null {
  try {
    return w.localStorage.getItem(key);
  } catch {
    // Unreadable storage (denied, disabled) reads as nothing stored: the defaults apply.
    return null;
  }
}

/** True when the media query matches; an unavailable query counts as not matching. */
export function mediaMatches(query: string, w?: ThemeWindow): boolean {
  const ww = win(w);
  try {
    return typeof ww.matchMedia === "function" && ww.matchMedia(query).matches === true;
  } catch {
    return false;
  }
}

/** The stored theme choice; anything else, or unreadable storage, gives "system". */
export function readThemeChoice(w?: ThemeWindow): ThemeChoice {
  const v = readKey(win(w), THEME_KEY);
  return v === "light" || v === "dark" || v === "system" ? v : "system";
}

/** The stored contrast choice; anything else, or unreadable storage, gives "crisp". */
export function readContrastChoice(w?: ThemeWindow): ContrastChoice {
  const v = readKey(win(w), CONTRAST_KEY);
  return v === "soft" || v === "crisp" ? v : "crisp";
}

/** The choice is "dark", or it is "system" and the system appearance is dark. */
export function themeIsDark(w?: ThemeWindow): boolean {
  const choice = readThemeChoice(w);
  return choice === "dark" || (choice === "system" && mediaMatches(DARK_QUERY, w));
}

/** The system's more-contrast setting forces Crisp. */
export function contrastForced(w?: ThemeWindow): boolean {
  return mediaMatches(MORE_CONTRAST_QUERY, w);
}

/** "crisp" when forced, else the stored choice. */
export function contrastEffective(w?: ThemeWindow): ContrastChoice {
  return contrastForced(w) ? "crisp" : readContrastChoice(w);
}

/** The theme record the painter reads fresh for every paint. */
export function theme(w?: ThemeWindow): ThemeColours {
  const ww = win(w);
  const root = ww.document.documentElement;
  const bg = ww.getComputedStyle(root).getPropertyValue("--map-bg").trim();
  return themeColours(themeIsDark(ww), contrastEffective(ww) === "crisp", bg);
}

/** Sets the html attribute `data-theme` to "dark" or "light". */
export function syncThemeAttr(w?: ThemeWindow): void {
  const ww = win(w);
  ww.document.documentElement.setAttribute("data-theme", themeIsDark(ww) ? "dark" : "light");
}

/** The contrast state for the native menu. */
export function contrastState(w?: ThemeWindow): ContrastState {
  return { choice: readContrastChoice(w), forced: contrastForced(w) };
}

/** Dispatches "opalwright:contrast-state" with the current `ContrastState`. */
export function publishContrastState(w?: ThemeWindow): void {
  const ww = win(w);
  ww.dispatchEvent(new CustomEvent("opalwright:contrast-state", { detail: contrastState(ww) }));
}

/** Puts exactly one of "contrast-crisp" / "contrast-soft" on the html element, then publishes the state. */
export function syncContrastClass(w?: ThemeWindow): void {
  const ww = win(w);
  const crisp = contrastEffective(ww) === "crisp";
  const list = ww.document.documentElement.classList;
  list.toggle("contrast-crisp", crisp);
  list.toggle("contrast-soft", !crisp);
  publishContrastState(ww);
}

/**
 * Makes `choice` the user's contrast choice: stores it, re-classes the document and
 * publishes the state, then calls `repaint`. Storage that cannot be written still
 * changes the look for this session.
 */
export function setContrastChoice(choice: ContrastChoice, repaint: () => void, w?: ThemeWindow): void {
  const ww = win(w);
  try {
    ww.localStorage.setItem(CONTRAST_KEY, choice);
  } catch {
    // Not kept for the next start, but the class below still applies it now.
  }
  const forced = contrastForced(ww);
  const list = ww.document.documentElement.classList;
  const crisp = forced || choice === "crisp";
  list.toggle("contrast-crisp", crisp);
  list.toggle("contrast-soft", !crisp);
  ww.dispatchEvent(new CustomEvent("opalwright:contrast-state", { detail: { choice, forced } }));
  repaint();
}

/**
 * Handles the native menu's contrast relay: "opalwright:contrast-request-state" publishes
 * the state; "opalwright:contrast-choice" {choice} hands "crisp" or "soft" to `apply` unless
 * the system forces Crisp (anything else is ignored). Returns a function that removes both.
 */
export function installContrastEvents(
  target: Pick<Window, "addEventListener" | "removeEventListener">,
  apply: (choice: ContrastChoice) => void,
  w?: ThemeWindow,
): () => void {
  const onRequest = (): void => publishContrastState(w);
  const onChoice = (ev: Event): void => {
    const choice = (ev as CustomEvent<{ choice?: unknown } | null>).detail?.choice;
    if ((choice === "crisp" || choice === "soft") && !contrastForced(w)) apply(choice);
  };
  target.addEventListener("opalwright:contrast-request-state", onRequest);
  target.addEventListener("opalwright:contrast-choice", onChoice);
  return () => {
    target.removeEventListener("opalwright:contrast-request-state", onRequest);
    target.removeEventListener("opalwright:contrast-choice", onChoice);
  };
}
