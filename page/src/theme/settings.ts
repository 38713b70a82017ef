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

/** The computed `--map-bg` of the document element, trimmed: a style read, which forces style work. */
function readMapBg(w: ThemeWindow): string {
  return w.getComputedStyle(w.document.documentElement).getPropertyValue("--map-bg").trim();
}

/** The theme record as read from the page now, without the remembered background. */
export function freshTheme(w?: ThemeWindow): ThemeColours {
  const ww = win(w);
  return themeColours(themeIsDark(ww), contrastEffective(ww) === "crisp", readMapBg(ww));
}

/** One style rule that sets `--map-bg`: its selector and the media conditions it stands under. */
interface BgRule {
  selector: string;
  media: string[];
}

/**
 * The rules of the page's sheets that set `--map-bg`, or null when the
 * value cannot be known from them: a sheet that cannot be read, or a value
 * that refers to another property.
 */
function bgRules(doc: Document): BgRule[] | null {
  const out: BgRule[] = [];
  const walk = (rules: CSSRuleList, media: string[]): boolean => {
    for (const rule of Array.from(rules)) {
      if (rule instanceof CSSStyleRule) {
        const value = rule.style.getPropertyValue("--map-bg");
        if (value.includes("var(")) return false;
        if (value) out.push({ selector: rule.selectorText, media });
        if (rule.cssRules && rule.cssRules.length) return false;
      } else if (rule instanceof CSSMediaRule) {
        if (!walk(rule.cssRules, [...media, rule.media.mediaText])) return false;
      } else if (rule instanceof CSSGroupingRule) {
        if (!walk(rule.cssRules, media)) return false;
      }
    }
    return true;
  };
  try {
    if ((doc.adoptedStyleSheets?.length ?? 0) > 0) return null;
    for (const sheet of Array.from(doc.styleSheets)) {
      if (sheet.disabled) continue;
      const media = sheet.media && sheet.media.mediaText ? [sheet.media.mediaText] : [];
      if (!walk(sheet.cssRules, media)) return null;
    }
  } catch {
    // A sheet whose rules cannot be read: the value is read from the page each time.
    return null;
  }
  return out;
}

interface BgMemo {
  /** The rules setting `--map-bg`, collected again after any change of the head's sheets. */
  rules: BgRule[] | null;
  sheetsStale: boolean;
  key: string;
  bg: string;
}

/** The remembered background per window; null for a window that cannot be watched. */
const bgMemos = new WeakMap<ThemeWindow, BgMemo | null>();

/**
 * The memo of a real page's window, with a watcher that marks its rule list
 * stale whenever a sheet in the document head is added, removed or rewritten
 * (the chrome installs its sheets there after the page script starts). Null
 * for a window without a head or without mutation observers.
 */
function memoFor(w: ThemeWindow): BgMemo | null {
  let memo = bgMemos.get(w);
  if (memo !== undefined) return memo;
  const Observer = (w as unknown as { MutationObserver?: typeof MutationObserver }).MutationObserver;
  const head = (w.document as Partial<Document>).head;
  memo = null;
  if (typeof Observer === "function" && head && typeof CSSStyleRule === "function") {
    const made: BgMemo = { rules: null, sheetsStale: true, key: "", bg: "" };
    new Observer(() => void (made.sheetsStale = true)).observe(head, { childList: true, subtree: true, characterData: true, attributes: true });
    memo = made;
  }
  bgMemos.set(w, memo);
  return memo;
}

/**
 * Which of the rules setting `--map-bg` apply to the document element now,
 * with its inline style and the number of sheets: equal keys give equal
 * values. Reads attributes and media queries only, never computed style.
 */
function bgKey(w: ThemeWindow, rules: BgRule[]): string {
  const root = w.document.documentElement;
  let key = `${w.document.styleSheets.length}|${root.getAttribute("style") ?? ""}|`;
  for (const r of rules) {
    let on = r.media.every((m) => mediaMatches(m, w));
    if (on) {
      try {
        on = root.matches(r.selector);
      } catch {
        // A selector this browser cannot match is one it does not apply either.
        on = false;
      }
    }
    key += on ? "1" : "0";
  }
  return key;
}

/**
 * The theme record the painter reads for every paint, equal to `freshTheme()`
 * at every call. The choices and system settings are read each time; the
 * background's computed-style read, which makes the browser bring the
 * styles of the whole page up to date in the middle of a change, runs only
 * when the set of rules that give `--map-bg` to the document element changed
 * (a new theme or contrast class, a system setting, another sheet).
 */
export function theme(w?: ThemeWindow): ThemeColours {
  const ww = win(w);
  const dark = themeIsDark(ww);
  const crisp = contrastEffective(ww) === "crisp";
  const memo = memoFor(ww);
  if (!memo) return themeColours(dark, crisp, readMapBg(ww));
  if (memo.sheetsStale) {
    memo.rules = bgRules(ww.document);
    memo.sheetsStale = false;
    memo.key = "";
  }
  if (!memo.rules) return themeColours(dark, crisp, readMapBg(ww));
  const key = bgKey(ww, memo.rules);
  if (memo.key !== key) {
    memo.key = key;
    memo.bg = readMapBg(ww);
  }
  return themeColours(dark, crisp, memo.bg);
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
