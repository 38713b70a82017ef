/**
 * The chrome's own tooltips: the web view never draws the HTML `title`
 * tooltip, so titles move into `data-tip` and a bubble is drawn after the
 * pointer has rested on an element for a moment.
 */

/** How long the pointer rests on an element before its bubble is drawn. */
export const TIP_DELAY_MS = 650;
/** The least distance of the bubble from the viewport's edges and from its element. */
const TIP_MARGIN = 6;

/** Sets an element's tooltip text (removed when empty) and blanks its non-empty `title`. */
export function setTip(element: Element, text: string): void {
  if (text) element.setAttribute("data-tip", text);
  else element.removeAttribute("data-tip");
  if (element.getAttribute("title")) element.setAttribute("title", "");
}

/** Moves the `title` of `element` and of each descendant with one into its tooltip. */
export function adoptTitles(element: Element): void {
  const own = element.getAttribute("title");
  if (own) setTip(element, own);
  for (const child of Array.from(element.querySelectorAll("[title]"))) {
    const title = child.getAttribute("title");
    if (title) setTip(child, title);
  }
}

/** The bubble's place: centred under the element, kept 6 px inside the viewport, above the element when there is no room below. */
export function tipPosition(
  rect: { left: number; top: number; bottom: number; width: number },
  bubble: { width: number; height: number },
  viewport: { width: number; height: number },
): { left: number; top: number } {
  let left = Math.round(rect.left + (rect.width - bubble.width) / 2);
  left = Math.min(Math.max(left, TIP_MARGIN), viewport.width - bubble.width - TIP_MARGIN);
  let top = Math.round(rect.bottom + TIP_MARGIN);
  if (top + bubble.height > viewport.height - TIP_MARGIN) top = Math.round(rect.top - bubble.height - TIP_MARGIN);
  return { left, top };
}

/** Installs the bubble's listeners and the observer that adopts titles the page writes later. */
export function installTooltips(doc: Document, win: Window): void {
  let bubble: HTMLElement | null = null;
  let timer: ReturnType<typeof setTimeout> | 0 = 0;
  let current: Element | null = null;

  const hide = (): void => {
    if (timer) clearTimeout(timer);
    timer = 0;
    current = null;
    bubble?.remove();
    bubble = null;
  };

  const draw = (element: Element): void => {
    const tip = doc.createElement("div");
    tip.className = "host-tip";
    tip.setAttribute("role", "tooltip");
    tip.textContent = element.getAttribute("data-tip") || "";
    doc.body.appendChild(tip);
    const rect = element.getBoundingClientRect();
    const place = tipPosition(rect, { width: tip.offsetWidth, height: tip.offsetHeight }, { width: win.innerWidth, height: win.innerHeight });
    tip.style.left = `${place.left}px`;
    tip.style.top = `${place.top}px`;
    bubble = tip;
  };

  doc.addEventListener(
    "mouseover",
    (event) => {
      const target = event.target as Element | null;
      const tipped = target && typeof target.closest === "function" ? target.closest("[data-tip]") : null;
      if (!tipped || tipped === current) return;
      hide();
      current = tipped;
      timer = setTimeout(() => {
        timer = 0;
        if (current === tipped && tipped.isConnected) draw(tipped);
      }, TIP_DELAY_MS);
    },
    true,
  );
  doc.addEventListener(
    "mouseout",
    (event) => {
      if (!current) return;
      const to = (event as MouseEvent).relatedTarget as Node | null;
      // Moving within the tipped element (onto a child without a tip of its own) keeps the tip.
      if (to && current.contains(to)) return;
      hide();
    },
    true,
  );
  for (const type of ["mousedown", "keydown", "wheel"]) doc.addEventListener(type, hide, true);
  win.addEventListener("blur", hide);

  const observer = new MutationObserver((records) => {
    for (const record of records) {
      if (record.type === "attributes") {
        const element = record.target as Element;
        const title = element.getAttribute("title");
        if (title) setTip(element, title);
      } else {
        for (const node of Array.from(record.addedNodes)) if (node.nodeType === 1) adoptTitles(node as Element);
      }
    }
  });
  observer.observe(doc.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["title"] });
}
