/**
 * Small DOM probes and user-input stand-ins shared by the self-test's later
 * groups: key presses and mouse presses on real elements, CSS variables,
 * computed colours and the drawn node groups.
 */
import { canvas, pressKey } from "./drive";
import { rgba, type Rgba } from "./looks-tools";

/** Sends a keydown (and its keyup) to `target` as the keyboard would; answers whether the page took it (prevented). */
export function press(
  target: EventTarget | null,
  key: string,
  opts: { shift?: boolean; meta?: boolean; ctrl?: boolean; alt?: boolean; code?: string } = {},
): boolean {
  return !pressKey(target, key, opts, opts.code);
}

/** A primary mouse press (pointerdown then mousedown) on `el`; answers whether the mousedown was prevented. */
export function mousePress(el: Element, button = 0): boolean {
  const r = el.getBoundingClientRect();
  const at = { clientX: r.left + r.width / 2, clientY: r.top + r.height / 2 };
  const common = { bubbles: true, cancelable: true, composed: true, button, buttons: button === 2 ? 2 : 1, ...at };
  el.dispatchEvent(new PointerEvent("pointerdown", { ...common, pointerId: 9, isPrimary: true, pointerType: "mouse" }));
  const down = new MouseEvent("mousedown", common);
  el.dispatchEvent(down);
  return down.defaultPrevented;
}

/** A right click: press with the secondary button and the context-menu event. */
export function rightClick(el: Element): void {
  mousePress(el, 2);
  const r = el.getBoundingClientRect();
  el.dispatchEvent(
    new MouseEvent("contextmenu", { bubbles: true, cancelable: true, composed: true, button: 2, clientX: r.left + 20, clientY: r.top + r.height / 2 }),
  );
}

/** A custom property as computed on `el` (the html element by default), trimmed. */
export function cssVar(name: string, el: Element = document.documentElement): string {
  return getComputedStyle(el).getPropertyValue(name).trim();
}

/** The computed background colour of `el`. */
export function background(el: Element | null): string {
  return el ? getComputedStyle(el).backgroundColor : "";
}

/** A CSS colour as the browser computes it ("#1c1c1e" → "rgb(28, 28, 30)"), via a probe element. */
export function computedColour(value: string): string {
  const probe = document.createElement("span");
  probe.style.color = value;
  probe.style.display = "none";
  document.body.appendChild(probe);
  const out = getComputedStyle(probe).color;
  probe.remove();
  return out;
}

/** Parses a colour, else a fully transparent one. */
export function colourOf(value: string): Rgba {
  return rgba(value) ?? { r: 0, g: 0, b: 0, a: 0 };
}

/** Focuses the canvas without scrolling. */
export function focusCanvas(): void {
  canvas().focus({ preventScroll: true });
}

/** True when the computed outline is drawn (style not none and width above 0). */
export function outlineShown(el: Element): boolean {
  const cs = getComputedStyle(el);
  return cs.outlineStyle !== "none" && parseFloat(cs.outlineWidth) > 0;
}

/** The stored value of a settings key: null when none is stored or the storage cannot be read, as the page reads it. */
export function storedSetting(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Puts a settings key back to `value` (null: none stored), as it was before a check changed it. */
export function restoreSetting(key: string, value: string | null): void {
  try {
    if (value === null) localStorage.removeItem(key);
    else localStorage.setItem(key, value);
  } catch {
    // Storage that cannot be written holds nothing to restore: the page already reads it as unstored.
  }
}
