/**
 * The no-glow scan: every element of the page, in both drawings
 * and in every interaction state, is checked for text shadows, blurred or
 * shadowing filters and glowing box-shadow layers.
 *
 * Inside the host the chrome style sheet gives the floating surfaces
 * (capsules, menus, palette, map hint, find panel, open library panel,
 * toolbar, tooltip bubble) their soft drop shadows on purpose. Those are the
 * window's own looks, not a glow on a control, so the scan leaves the
 * box-shadow of an element that a chrome-sheet rule gives a box-shadow alone
 * (its filter and text shadow are still checked).
 */
import { plainDropShadow, filterGlows, forcedSelector, layerGlows, shadowLayers, px } from "../looks-tools";
import { sheetStyleRules } from "../tools";

/** The id of the style element the host adds the chrome sheet as. */
const CHROME_SHEET_ID = "host-app-chrome";

/** The selectors of the chrome sheet's rules that set a box shadow (none outside the host). */
export function chromeShadowSelectors(): string[] {
  const el = document.getElementById(CHROME_SHEET_ID) as HTMLStyleElement | null;
  const sheet = el?.sheet;
  if (!sheet) return [];
  return sheetStyleRules(sheet)
    .filter((r) => r.style.boxShadow !== "" && r.style.boxShadow !== "none")
    .map((r) => r.selectorText);
}

function matchesAny(el: Element, selectors: readonly string[]): boolean {
  return selectors.some((s) => {
    try {
      return el.matches(s);
    } catch {
      // A selector this engine cannot match here (a pseudo-element part) gives no exemption.
      return false;
    }
  });
}

/** The Crisp plate: the shape of a boxed node that is the root, selected or in the forced state, with a drop shadow and no blur(). */
function crispPlate(el: Element, filter: string, forced: boolean): boolean {
  if (!el.classList.contains("c-shape") || !document.documentElement.classList.contains("contrast-crisp")) return false;
  const node = el.closest(".node");
  if (!node) return false;
  const shown = node.classList.contains("is-root") || node.classList.contains("selected") || forced;
  return shown && (node.classList.contains("boxed") || node.classList.contains("v-classic") || node.classList.contains("is-root")) && plainDropShadow(filter);
}

/** Why an element glows, or null. */
export function glowOf(el: Element, exempt: readonly string[], forced = false): string | null {
  const cs = getComputedStyle(el);
  if (cs.textShadow && cs.textShadow !== "none") return "text-shadow";
  if (filterGlows(cs.filter) && !crispPlate(el, cs.filter, forced)) return "filter";
  if (cs.boxShadow && cs.boxShadow !== "none" && !matchesAny(el, exempt)) {
    if (shadowLayers(cs.boxShadow).some(layerGlows)) return "box-shadow";
  }
  return null;
}

/** The first glowing element of `root` (with the reason), or null. */
export function firstGlow(root: ParentNode, exempt: readonly string[], forced = false): string | null {
  for (const el of Array.from(root.querySelectorAll("*"))) {
    const why = glowOf(el, exempt, forced);
    if (why) return `${why} on ${el.tagName.toLowerCase()}${el.id ? "#" + el.id : ""}.${Array.from(el.classList).join(".")}`;
  }
  return null;
}

/**
 * Adds a style sheet holding a copy of every hover, focus, focus-visible,
 * focus-within and active rule of the page with those states removed, so
 * they hold for every element at once. Returns the function that removes it.
 */
export function forceInteractionStates(rules: readonly CSSStyleRule[]): () => void {
  const parts: string[] = [];
  for (const r of rules) {
    const sel = forcedSelector(r.selectorText);
    if (!sel) continue;
    try {
      document.querySelector(sel);
    } catch {
      // A selector the removal left invalid is skipped; its rule stays as the page has it.
      continue;
    }
    parts.push(`${sel} { ${r.style.cssText} }`);
  }
  const style = document.createElement("style");
  style.id = "selftest-forced-states";
  style.textContent = parts.join("\n");
  document.head.appendChild(style);
  return () => style.remove();
}

/** The rename editor is one line under the words: no top, left or right border, a bottom border of (0, 1] px, no bottom-left radius, shadow or outline. */
export function renameIsOneLine(editor: Element | null): boolean {
  if (!editor) return false;
  const cs = getComputedStyle(editor);
  const none = (w: string, s: string) => px(w) === 0 || s === "none";
  const bottom = cs.borderBottomStyle === "none" ? 0 : px(cs.borderBottomWidth);
  const outline = cs.outlineStyle === "none" || px(cs.outlineWidth) === 0;
  return (
    none(cs.borderTopWidth, cs.borderTopStyle) &&
    none(cs.borderLeftWidth, cs.borderLeftStyle) &&
    none(cs.borderRightWidth, cs.borderRightStyle) &&
    bottom > 0 &&
    bottom <= 1 &&
    px(cs.borderBottomLeftRadius) === 0 &&
    cs.boxShadow === "none" &&
    outline
  );
}

/** A selected swatch: no glow, a solid outline of at most 1.5 px and only inset shadow layers. */
export function plainSwatch(el: Element, exempt: readonly string[]): boolean {
  const cs = getComputedStyle(el);
  const w = px(cs.outlineWidth);
  return (
    glowOf(el, exempt) === null &&
    cs.outlineStyle === "solid" &&
    w > 0 &&
    w <= 1.5 &&
    shadowLayers(cs.boxShadow).every((l) => l.inset)
  );
}
