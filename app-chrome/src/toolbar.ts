/** The toolbar's chrome: tooltips with menu keys, the view buttons' icons, and fitting its width. */
import { libraryToggleTip, TOOLBAR_TIPS, tipText } from "./shortcut-label";
import { setTip } from "./tooltips";

const SVG_NS = "http://www.w3.org/2000/svg";

/** Sets the tooltip of every toolbar button that exists and of the library toggle. */
export function applyToolbarTips(doc: Document, accelerators: Record<string, string>, platform: string | undefined): void {
  for (const row of TOOLBAR_TIPS) {
    const button = doc.getElementById(row.id);
    if (button) setTip(button, tipText(row.label, row.command, row.pageKey, accelerators, platform));
  }
  applyLibraryToggleTip(doc, accelerators, platform);
}

/** Sets the library toggle's tooltip from its `aria-expanded`. */
export function applyLibraryToggleTip(doc: Document, accelerators: Record<string, string>, platform: string | undefined): void {
  const toggle = doc.getElementById("bLibToggle");
  if (toggle) setTip(toggle, libraryToggleTip(toggle.getAttribute("aria-expanded"), accelerators, platform));
}

/** Gives each view button its icon and wraps its text in a label span. */
export function decorateViewButtons(doc: Document): void {
  const seg = doc.getElementById("viewSeg");
  if (!seg) return;
  for (const button of Array.from(seg.querySelectorAll("button"))) {
    const label = doc.createElement("span");
    label.className = "toolbar-button-label";
    label.textContent = button.textContent;
    button.replaceChildren(label);
    const svg = doc.createElementNS(SVG_NS, "svg");
    svg.setAttribute("class", "ic toolbar-mode-icon");
    svg.setAttribute("aria-hidden", "true");
    const use = doc.createElementNS(SVG_NS, "use");
    use.setAttribute("href", `#i-${button.getAttribute("data-view") ?? ""}`);
    svg.appendChild(use);
    button.insertBefore(svg, label);
  }
}

/**
 * Fits the toolbar to its width: first the tight form (the document name and
 * the palette key hidden), then, when it still overflows, icons alone.
 */
export function fitToolbarIn(doc: Document): void {
  const bar = doc.querySelector<HTMLElement>(".tb");
  if (!bar) return;
  bar.classList.remove("toolbar-tight", "toolbar-icons");
  if (bar.scrollWidth - bar.clientWidth > 1) bar.classList.add("toolbar-tight");
  if (bar.scrollWidth - bar.clientWidth > 1) bar.classList.add("toolbar-icons");
}

/** In the outline view the zoom buttons and the view-menu button are disabled; then the toolbar is refitted. */
export function syncToolbarIn(doc: Document, fitToolbar: () => void): void {
  const outline = doc.getElementById("canvas")?.classList.contains("outline-on") === true;
  const buttons = [
    ...Array.from(doc.querySelectorAll<HTMLButtonElement>("#zoomCap button")),
    ...Array.from(doc.querySelectorAll<HTMLButtonElement>("#bViewMenu")),
  ];
  for (const button of buttons) button.disabled = outline;
  fitToolbar();
}
