/**
 * The page's shortcut labels in the host platform's form: the symbols on
 * macOS, Ctrl-style words elsewhere ("Ctrl+K", "Shift+Ctrl+L"), exactly as
 * the native menu bar shows its keys.
 */
import { shortcutKeys, shortcutLabel } from "../../../app-chrome/src/shortcut-label";
import { hostPlatform } from "../layout/fonts";

/** The label of an accelerator text such as "CmdOrCtrl+K". */
export function keyLabel(accelerator: string): string {
  return shortcutLabel(accelerator, hostPlatform());
}

/** The key caps of an accelerator text, one per modifier and the key. */
export function keyCaps(accelerator: string): string[] {
  return shortcutKeys(accelerator, hostPlatform());
}

/**
 * Writes the labels of the page's own markup: the text of every element
 * with `data-keys="ACCELERATOR"`, each "{ACCELERATOR}" in the title of
 * an element marked `data-keyed-title`, and on macOS the key symbols of
 * icons marked `data-mac-icon="#SYMBOL"` (the Command key's loop drawing
 * means nothing on a keyboard without that key, so the markup holds a
 * neutral icon).
 */
export function applyKeyLabels(doc: Document): void {
  if (hostPlatform() === "macos") {
    for (const el of Array.from(doc.querySelectorAll<SVGUseElement>("use[data-mac-icon]"))) el.setAttribute("href", el.dataset.macIcon ?? "");
  }
  for (const el of Array.from(doc.querySelectorAll<HTMLElement>("[data-keys]"))) el.textContent = keyLabel(el.dataset.keys ?? "");
  for (const el of Array.from(doc.querySelectorAll<HTMLElement>("[data-keyed-title]"))) {
    const title = el.getAttribute("title");
    if (title) el.setAttribute("title", title.replace(/\{([^}]+)\}/g, (_m, accel: string) => keyLabel(accel)));
  }
}
