/**
 * The colour menu of one node: a header naming the colour, the 16 palette
 * swatches and a footer row that clears the node's own colour. The header
 * texts and the placement are pure; the menu is rebuilt on every opening.
 */
import { esc } from "../dom";
import type { MapRecord } from "../model/types";
import { COLORS } from "../model/vocabulary";
import { state } from "../state";
import { confirmSink, panelEditor } from "./editor-calls";
import { closeMenus } from "./menus";

/** The measured size used when the menu cannot be measured. */
export const COLOR_MENU_FALLBACK = { w: 236, h: 240 };

/** The palette name of a stored colour: "Custom" for any other value; without one, "Default grey" (root) or "Inherited". */
export function colorName(color: string | null | undefined, isRoot: boolean): string {
  if (!color) return isRoot ? "Default grey" : "Inherited";
  return COLORS.find((c) => c.hex === color)?.name ?? "Custom";
}

/** The header title: "Cover accent" or "Branch color", with the highlighted count when the node is one of several. */
export function colorMenuTitle(isRoot: boolean, selectedIds: ReadonlySet<string>, nodeId: string): string {
  const base = isRoot ? "Cover accent" : "Branch color";
  return selectedIds.size > 1 && selectedIds.has(nodeId) ? `${base} (${selectedIds.size})` : base;
}

/**
 * Where the menu opens: centred under the anchor, kept 8 px inside the
 * window sideways; above the anchor when below it would come within 8 px
 * of the window's bottom.
 */
export function colorMenuPosition(
  anchor: { left: number; right: number; top: number; bottom: number },
  size: { w: number; h: number },
  viewport: { w: number; h: number },
): { left: number; top: number } {
  const cx = (anchor.left + anchor.right) / 2;
  const left = Math.min(Math.max(cx - size.w / 2, 8), viewport.w - size.w - 8);
  let top = anchor.bottom + 8;
  if (top + size.h > viewport.h - 8) top = Math.max(8, anchor.top - size.h - 8);
  return { left: Math.round(left), top: Math.round(top) };
}

/** The menu's markup for a node of `map`. */
export function colorMenuMarkup(map: MapRecord, nodeId: string, selectedIds: ReadonlySet<string>): string {
  const node = map.nodes[nodeId];
  const isRoot = nodeId === map.rootId;
  const stored = node?.color ?? null;
  let html =
    `<div class="cm-head"><span class="cm-title">${esc(colorMenuTitle(isRoot, selectedIds, nodeId))}</span>` +
    `<span id="cmName" class="cm-name">${esc(colorName(stored, isRoot))}</span></div><div class="cm-grid">`;
  for (const c of COLORS) {
    html +=
      `<button type="button" class="cm-swatch${stored === c.hex ? " on" : ""}" data-color="${esc(c.hex)}"` +
      ` title="${esc(c.name)}" aria-label="${esc(c.name)}" style="background:${esc(c.hex)}"></button>`;
  }
  const inheritOn = !stored && !isRoot;
  html +=
    `</div><button type="button" class="cm-row" data-color="inherit">` +
    `<span class="swatch inherit${inheritOn ? " on" : ""}"></span>` +
    `<span>${isRoot ? "Default grey" : "Inherit from parent"}</span></button>`;
  return html;
}

function menuEl(): HTMLElement | null {
  return document.getElementById("colorMenu");
}

/** Whether the colour menu is shown. */
export function colorMenuOpen(): boolean {
  const m = menuEl();
  return !!m && !m.hidden;
}

/** Opens the menu for `nodeId` (else the primary) next to `anchor`; without a node, nothing happens. */
export function openColorMenu(anchor: Element | { getBoundingClientRect(): DOMRect }, nodeId?: string | null): void {
  const menu = menuEl();
  const map = state.store.maps[state.store.activeMapId];
  if (!menu || !map) return;
  const id = nodeId && map.nodes[nodeId] ? nodeId : state.selected && map.nodes[state.selected] ? state.selected : null;
  if (!id) return;
  closeMenus();
  menu.dataset.nodeId = id;
  menu.innerHTML = colorMenuMarkup(map, id, state.selectedIds);
  menu.hidden = false;
  const rect = anchor.getBoundingClientRect();
  const w = menu.offsetWidth || COLOR_MENU_FALLBACK.w;
  const h = menu.offsetHeight || COLOR_MENU_FALLBACK.h;
  const at = colorMenuPosition(rect, { w, h }, { w: window.innerWidth, h: window.innerHeight });
  menu.style.left = `${at.left}px`;
  menu.style.top = `${at.top}px`;
}

/** Hides the colour menu. */
export function closeColorMenu(): void {
  const menu = menuEl();
  if (menu) menu.hidden = true;
}

/** A click inside the menu: a swatch or the footer row applies its value to the menu's node. */
export function onColorMenuClick(e: Event): void {
  const target = (e.target as Element | null)?.closest?.("[data-color]") as HTMLElement | null;
  const menu = menuEl();
  if (!target || !menu) return;
  const map = state.store.maps[state.store.activeMapId];
  const recorded = menu.dataset.nodeId;
  const id = recorded && map?.nodes[recorded] ? recorded : state.selected;
  if (!id) return;
  panelEditor.applyColor(id, target.dataset.color as string);
  closeColorMenu();
}

/** Pointing at a swatch names it in the header. */
export function onColorMenuPointerOver(e: Event): void {
  const swatch = (e.target as Element | null)?.closest?.(".cm-swatch") as HTMLElement | null;
  const name = document.getElementById("cmName");
  if (swatch && name) name.textContent = swatch.getAttribute("title") ?? "";
}

// The default editor's colour action closes the menu through here.
confirmSink.closeColorMenu = closeColorMenu;
