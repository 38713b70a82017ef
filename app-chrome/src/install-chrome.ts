/**
 * The chrome installation: as the page script starts, what changes the
 * page's looks (platform attribute, interface scale, the scaled and chrome
 * style sheets, the native-button geometry, the window-drag marks, the view
 * buttons); at document load tooltips, toolbar fitting, the host listeners
 * and the start of the library.
 */
import type { InterfaceScale, RuleLike } from "./interface-scale";
import { scaledRules } from "./interface-scale";
import { installLibraryShadow } from "./library-shadow";
import { applyLights } from "./native-lights";
import type { StateRelays } from "./state-relays";
import { applyLibraryToggleTip, applyToolbarTips, decorateViewButtons, fitToolbarIn, syncToolbarIn } from "./toolbar";
import { adoptTitles, installTooltips } from "./tooltips";

type Invoke = <T = unknown>(command: string, args?: Record<string, unknown>) => Promise<T>;
type Listen = (event: string, handler: (event: { payload: unknown }) => void) => Promise<unknown>;

/** The attribute by which the web-view framework lets a press on an element drag the window. */
export const WINDOW_DRAG_ATTRIBUTE = "data-window-drag";

/** The page globals the installation reads. */
export interface ChromeWindow {
  __opalWrightPlatform?: string;
  __opalWrightChromeCSS?: string;
  __opalWrightTrafficLights?: unknown;
}

/** What the installation wires together. */
export interface ChromeParts {
  doc: Document;
  win: Window & ChromeWindow;
  invoke: Invoke;
  listen: Listen;
  console: Pick<Console, "error">;
  relays: StateRelays;
  scale: InterfaceScale;
  /** The toolbar fit the rest of the chrome calls; replaced here. */
  setFitToolbar(fit: () => void): void;
  fitToolbar(): void;
  /** Starts the library synchronisation. */
  startLibrary(): void;
}

/** The rules of the page's first style element in the head, or none. */
function pageRules(doc: Document): ArrayLike<RuleLike> {
  const style = doc.head ? doc.head.querySelector("style") : null;
  const sheet = style ? (style as HTMLStyleElement).sheet : null;
  try {
    return sheet ? (sheet.cssRules as unknown as ArrayLike<RuleLike>) : [];
  } catch {
    // A sheet whose rules cannot be read is left unscaled.
    return [];
  }
}

function styleElement(doc: Document, id: string, text: string): HTMLStyleElement {
  const el = doc.createElement("style");
  el.id = id;
  el.textContent = text;
  return el;
}

/** The documents whose looks the chrome has been given. */
const looksGiven = new WeakSet<Document>();

/**
 * The part of the installation that changes how the page looks: the
 * platform attribute, the interface scale, the scaled and chrome style
 * sheets, the native-button geometry, the window-drag marks and the view
 * buttons. It runs once per document, as early as the page lets it: when the
 * page script starts (its `opalwright:page-start` event), so the page's first
 * style and layout pass already has all of it, and no pass over a drawing
 * the page has built is thrown away for it; else with the rest of the
 * installation. A page without `#win` gets nothing.
 */
export function installChromeLooks(parts: Pick<ChromeParts, "doc" | "win" | "scale" | "fitToolbar">): void {
  const { doc, win, scale } = parts;
  const frame = doc.getElementById("win");
  if (!frame || looksGiven.has(doc)) return;
  looksGiven.add(doc);
  const root = doc.documentElement;
  const platform = win.__opalWrightPlatform;
  root.setAttribute("data-host-platform", String(platform ?? ""));
  scale.applyScale(scale.percent());

  doc.head.appendChild(styleElement(doc, "host-scaled-chrome", scaledRules(pageRules(doc))));
  // Last, so that its rules win over the page sheet and its scaled copy.
  doc.head.appendChild(styleElement(doc, "host-app-chrome", String(win.__opalWrightChromeCSS ?? "")));

  if (win.__opalWrightTrafficLights) applyLights(win.__opalWrightTrafficLights, platform, root, parts.fitToolbar);

  doc.querySelector(".tb")?.setAttribute(WINDOW_DRAG_ATTRIBUTE, "deep");
  const strip = doc.createElement("div");
  strip.className = "window-drag-region";
  strip.setAttribute(WINDOW_DRAG_ATTRIBUTE, "");
  strip.setAttribute("aria-hidden", "true");
  frame.insertBefore(strip, frame.firstChild);

  decorateViewButtons(doc);
}

/** Installs the chrome once; a page without `#win` gets nothing (no bridges, no library). */
export function installChrome(parts: ChromeParts): void {
  const { doc, win, invoke, listen, console, scale } = parts;
  const root = doc.documentElement;
  if (!doc.getElementById("win")) return;
  const platform = win.__opalWrightPlatform;
  installChromeLooks(parts);

  let accelerators: Record<string, string> = {};
  adoptTitles(doc.body);
  installTooltips(doc, win);
  applyToolbarTips(doc, accelerators, platform);
  const toggle = doc.getElementById("bLibToggle");
  if (toggle) {
    new MutationObserver(() => applyLibraryToggleTip(doc, accelerators, platform)).observe(toggle, {
      attributes: true,
      attributeFilter: ["aria-expanded", "title"],
    });
  }

  const fitToolbar = (): void => fitToolbarIn(doc);
  parts.setFitToolbar(fitToolbar);
  const bar = doc.querySelector(".tb");
  if (bar && typeof ResizeObserver === "function") new ResizeObserver(() => fitToolbar()).observe(bar);
  win.addEventListener("resize", fitToolbar);

  const syncToolbar = (): void => syncToolbarIn(doc, fitToolbar);
  syncToolbar();
  const canvas = doc.getElementById("canvas");
  if (canvas) new MutationObserver(syncToolbar).observe(canvas, { attributes: true, attributeFilter: ["class"] });
  const zoomCap = doc.getElementById("zoomCap");
  if (zoomCap) new MutationObserver(syncToolbar).observe(zoomCap, { attributes: true, attributeFilter: ["style"] });

  parts.relays.connectHost(listen);
  listen("ui-scale", ({ payload }) => scale.applyScale(Number(payload)))
    .then(() => invoke<number>("interface_scale"))
    .then((percent) => scale.applyScale(Number(percent)))
    .catch((error) => console.error("Could not restore interface scale", error));
  invoke<Record<string, string> | null>("menu_accelerators")
    .then((reply) => {
      accelerators = reply || {};
      applyToolbarTips(doc, accelerators, platform);
    })
    .catch((error) => console.error("Could not read the menu accelerators", error));
  listen("native-traffic-lights", ({ payload }) => applyLights(payload, win.__opalWrightPlatform, root, parts.fitToolbar))
    .then(() => invoke("native_traffic_lights"))
    .then((lights) => applyLights(lights, win.__opalWrightPlatform, root, parts.fitToolbar))
    .catch((error) => console.error("Could not read the native traffic lights", error));

  // Once the first frames are on screen: until then the panel draws its own shadow, which looks
  // the same, and the first frame spends no style and layout pass on the picture's place.
  win.requestAnimationFrame(() => win.requestAnimationFrame(() => installLibraryShadow(doc, win)));

  parts.startLibrary();
}
