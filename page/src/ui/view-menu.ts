/**
 * The view pop-over: the drawing (Classic or Organic), the contrast, map
 * or outline mode, Arrange, and Fit Map.
 */
import { fitView } from "../camera/camera";
import { contrastEffective, contrastForced } from "../theme/settings";
import { esc, icon } from "../paint/markup";
import { setMapView } from "../paint/tween";
import { normView } from "../camera/camera";
import { hooks } from "./hooks";
import { byId, currentMap, state } from "./page-state";
import { patchElementMarkup, patchMarkup } from "../dom-patch";
import { keyLabel } from "./shortcuts";

/**
 * What the pop-over's items reach above it: the toolbar plugs in its switch
 * between map and outline, so this module need not import the toolbar.
 */
export const viewMenuCalls: { setView(next: "map" | "outline"): void } = {
  setView() {},
};

export interface ViewMenuItem {
  id: string;
  label: string;
  icon: string;
  keys: string;
  kind: "radio" | "action";
  marked: boolean;
  disabled: boolean;
  tip?: string;
  /** A separator, or a separator followed by this group label, before the item. */
  before?: { label?: string };
  run(): void;
}

/** The primary selection when it names a node other than the root, else null. */
function branchId(): string | null {
  const map = currentMap();
  const id = state.selected;
  return map && id && id !== map.rootId && map.nodes[id] ? id : null;
}

/** The pop-over's items, in order. */
export function viewMenuItems(): ViewMenuItem[] {
  const map = currentMap();
  const view = map ? normView(map.view) : "organic";
  const crisp = contrastEffective() === "crisp";
  const forced = contrastForced();
  const branch = branchId();
  return [
    { id: "view-classic", label: "Classic", icon: "classic", keys: keyLabel("CmdOrCtrl+1"), kind: "radio", marked: view === "classic", disabled: false, run: () => void setMapView("classic") },
    { id: "view-organic", label: "Organic", icon: "organic", keys: keyLabel("CmdOrCtrl+2"), kind: "radio", marked: view === "organic", disabled: false, run: () => void setMapView("organic") },
    { id: "contrast-crisp", label: "Crisp", icon: "contrast", keys: "", kind: "radio", marked: crisp, disabled: false, before: { label: "Contrast" }, run: () => hooks.setContrastChoice("crisp") },
    {
      id: "contrast-soft",
      label: "Soft",
      icon: "contrast",
      keys: "",
      kind: "radio",
      marked: !crisp,
      disabled: forced,
      tip: forced ? "On while Increase Contrast is enabled" : undefined,
      run: () => hooks.setContrastChoice("soft"),
    },
    { id: "mode-map", label: "Map", icon: "map", keys: "", kind: "radio", marked: state.viewMode === "map", disabled: false, before: {}, run: () => viewMenuCalls.setView("map") },
    { id: "mode-outline", label: "Outline", icon: "outline", keys: "", kind: "radio", marked: state.viewMode === "outline", disabled: false, run: () => viewMenuCalls.setView("outline") },
    { id: "arrange-branch", label: "Arrange Branch", icon: "arrange", keys: keyLabel("CmdOrCtrl+Alt+L"), kind: "action", marked: false, disabled: !branch, before: {}, run: () => hooks.arrange(branch) },
    { id: "arrange-map", label: "Arrange Map", icon: "arrange", keys: keyLabel("CmdOrCtrl+Shift+L"), kind: "action", marked: false, disabled: false, run: () => hooks.arrange(null) },
    {
      id: "fit",
      label: "Fit Map",
      icon: "fit",
      keys: "0",
      kind: "action",
      marked: false,
      disabled: false,
      before: {},
      run: () => {
        if (state.viewMode !== "map") viewMenuCalls.setView("map");
        fitView();
      },
    },
  ];
}

function menuEl(): HTMLElement | null {
  return byId("viewMenu");
}

/** Items are paired by their command, so an item keeps its element while the separators around it change. */
const viewItemKey = (el: Element): string | null => el.getAttribute("data-view-menu");

/** One item's button. */
function itemMarkup(it: ViewMenuItem): string {
  const role = it.kind === "radio" ? "menuitemradio" : "menuitem";
  return (
    `<button type="button" role="${role}"` +
    (it.kind === "radio" ? ` aria-checked="${it.marked ? "true" : "false"}"` : "") +
    ` aria-disabled="${it.disabled ? "true" : "false"}"` +
    (it.disabled ? " disabled" : "") +
    (it.tip ? ` title="${esc(it.tip)}"` : "") +
    ` data-view-menu="${esc(it.id)}">` +
    `<span class="mi-check">${it.marked ? icon("check", "sm") : ""}</span>` +
    icon(it.icon) +
    `<span class="mi-label">${esc(it.label)}</span>` +
    `<span class="mi-keys">${esc(it.keys)}</span></button>`
  );
}

/** The separator, and the group label after it, in front of an item. */
function beforeMarkup(it: ViewMenuItem): string {
  if (!it.before) return "";
  return '<div class="sep" role="separator"></div>' + (it.before.label ? `<div class="pm-label">${esc(it.before.label)}</div>` : "");
}

/** What the pop-over was last made of: its separators and labels, each item's button and the button elements. */
interface MenuWritten {
  frame: string;
  items: string[];
  buttons: Element[];
  first: ChildNode | null;
}
const writtenMenu = new WeakMap<HTMLElement, MenuWritten>();

/**
 * Rebuilds the pop-over, keeping the keyboard focus on the same item when it is still enabled.
 * It is refreshed after every edit, which changes one item's state at most: while the items and
 * the separators between them stay, only the buttons whose markup changed are made equal to it;
 * otherwise the whole pop-over is.
 */
export function renderViewMenu(): void {
  const menu = menuEl();
  if (!menu) return;
  const focused = (document.activeElement as HTMLElement | null)?.dataset?.viewMenu;
  const items = viewMenuItems();
  const frame = items.map((it) => `${beforeMarkup(it)}|${it.id}`).join("");
  const buttons = items.map(itemMarkup);
  const last = writtenMenu.get(menu);
  if (last && last.frame === frame && last.first === menu.firstChild) {
    buttons.forEach((html, i) => {
      if (html !== last.items[i]) patchElementMarkup(last.buttons[i], html);
    });
    last.items = buttons;
  } else {
    patchMarkup(menu, items.map((it, i) => beforeMarkup(it) + buttons[i]).join(""), viewItemKey);
    const byItem = new Map(Array.from(menu.querySelectorAll("[data-view-menu]"), (b) => [b.getAttribute("data-view-menu"), b]));
    writtenMenu.set(menu, { frame, items: buttons, buttons: items.map((it) => byItem.get(it.id) as Element), first: menu.firstChild });
  }
  if (focused) {
    const again = menu.querySelector<HTMLButtonElement>(`[data-view-menu="${CSS.escape(focused)}"]`);
    if (again && !again.disabled && document.activeElement !== again) again.focus({ preventScroll: true });
  }
}

function enabledButtons(): HTMLButtonElement[] {
  return Array.from(menuEl()?.querySelectorAll<HTMLButtonElement>("[data-view-menu]") ?? []).filter((b) => !b.disabled);
}

/** Opens the pop-over below its button (or closes the menus when it is open). */
export function openViewMenu(): void {
  const menu = menuEl();
  const button = byId("bViewMenu");
  if (!menu || !button) return;
  if (!menu.hidden) {
    hooks.closeMenus();
    return;
  }
  hooks.closeMenus();
  renderViewMenu();
  menu.hidden = false;
  const rect = button.getBoundingClientRect();
  const width = menu.offsetWidth;
  const left = Math.min(Math.max(8, rect.left), window.innerWidth - width - 8);
  menu.style.left = `${Math.round(Math.max(8, left))}px`;
  menu.style.top = `${Math.round(rect.bottom + 6)}px`;
  button.setAttribute("aria-expanded", "true");
  const buttons = enabledButtons();
  const marked = buttons.find((b) => b.getAttribute("aria-checked") === "true");
  (marked ?? buttons[0])?.focus({ preventScroll: true });
}

/** Runs an item; an unknown or disabled item does nothing. */
export function runViewMenuItem(id: string): void {
  const item = viewMenuItems().find((it) => it.id === id);
  if (!item || item.disabled) return;
  hooks.closeMenus();
  item.run();
}

/** Binds the pop-over's button, clicks and keys. */
export function wireViewMenu(): void {
  const menu = menuEl();
  const button = byId("bViewMenu");
  button?.addEventListener("click", (e) => {
    e.stopPropagation();
    openViewMenu();
  });
  menu?.addEventListener("click", (e) => {
    const b = (e.target as Element).closest<HTMLButtonElement>("[data-view-menu]");
    if (b) {
      e.stopPropagation();
      runViewMenuItem(b.dataset.viewMenu as string);
    }
  });
  menu?.addEventListener("keydown", (e) => {
    const buttons = enabledButtons();
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const stop = () => {
      e.preventDefault();
      e.stopPropagation();
    };
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      stop();
      if (!buttons.length) return;
      const step = e.key === "ArrowDown" ? 1 : -1;
      const next = at < 0 ? (step > 0 ? 0 : buttons.length - 1) : (at + step + buttons.length) % buttons.length;
      buttons[next].focus({ preventScroll: true });
    } else if (e.key === "Escape") {
      stop();
      hooks.closeMenus();
      button?.focus({ preventScroll: true });
    } else if (e.key === "Enter" || e.key === " ") {
      stop();
      const b = buttons[at];
      if (b) runViewMenuItem(b.dataset.viewMenu as string);
    } else if (e.key === "Tab") {
      e.stopPropagation();
      hooks.closeMenus();
    } else {
      // Every other key stays in the pop-over too, so no page shortcut runs behind it.
      e.stopPropagation();
    }
  });
}
