/**
 * The library sidebar: the tree's roles and keys, the row menu with
 * deleting to Trash and restoring, the readability of every name, date and
 * count on the sidebar, Trash across a reload, and the find window's colours.
 */
import { automation } from "../../boot";
import { lib, libRow, libRows, focusLibRow, renderSidebar, toggleLibRow } from "../../library-sidebar/sidebar";
import { liveMapIds } from "../../library-sidebar/rows";
import { normalizeStore } from "../../model/normalize";
import { childrenOf } from "../../model/tree";
import { acceptConfirmDialog, confirmOpen } from "../../panels/confirm";
import { panelEditor } from "../../panels/editor-calls";
import { themeIsDark } from "../../theme/settings";
import { currentMap, state } from "../../ui/page-state";
import type { CheckList } from "../checks";
import type { SelfTestTools } from "../tools";
import { contrastRatio, over, type Rgba } from "../looks-tools";
import { colourOf, computedColour, cssVar, press, rightClick } from "../page-probe";
import { canvas, clickElement } from "../drive";

function sidebar(): HTMLElement {
  return document.getElementById("lib") as HTMLElement;
}

/** The worst contrast of `el`'s text against its backgrounds up to the sidebar, composed over `--map-bg` and `--window`. */
export function worstRatio(el: Element): number {
  const layers: Rgba[] = [];
  const stop = sidebar();
  for (let n: Element | null = el; n; n = n.parentElement) {
    const bg = colourOf(getComputedStyle(n).backgroundColor);
    if (bg.a > 0) layers.unshift(bg);
    if (n === stop) break;
  }
  const text = colourOf(getComputedStyle(el).color);
  let opacity = 1;
  for (let n: Element | null = el; n && n !== stop.parentElement; n = n.parentElement) opacity *= parseFloat(getComputedStyle(n).opacity) || 0;
  let worst = Infinity;
  for (const base of ["--map-bg", "--window"]) {
    let bg = colourOf(computedColour(cssVar(base)));
    bg = { ...bg, a: 1 };
    for (const layer of layers) bg = over(layer, bg);
    const fg = over({ ...text, a: text.a * opacity }, bg);
    worst = Math.min(worst, contrastRatio(fg, bg));
  }
  return worst;
}

function ratioText(value: number): string {
  return Number.isFinite(value) ? value.toFixed(1) : "-";
}

function menu(): HTMLElement {
  return document.getElementById("libMenu") as HTMLElement;
}

function treeKeys(c: CheckList, t: SelfTestTools): void {
  const map = currentMap()!;
  const key = "all:" + map.id;
  let row = libRow(key);
  c.check("library: map row is a treeitem in a tree", !!row && row.getAttribute("role") === "treeitem" && row.closest('[role="tree"]')?.id === "libScroll");
  c.check("library: empty Trash says so", (document.getElementById("trashList")?.textContent ?? "").includes("Trash is empty"));

  if (row) toggleLibRow(row, false);
  row = libRow(key);
  if (row) focusLibRow(row);
  press(document.activeElement, "ArrowRight");
  const children = libRows().filter((r) => r.dataset.parent === key);
  c.check("library: → unfolds a map", children.length > 0 && libRow(key)?.getAttribute("aria-expanded") === "true");

  press(document.activeElement, "ArrowDown");
  const first = childrenOf(map.rootId, map)[0];
  const focused = document.activeElement as HTMLElement | null;
  c.check("library: ↓ walks to the first node", !!first && focused?.dataset.node === first.id);

  press(document.activeElement, " ", { code: "Space" });
  const inTree = !!(document.activeElement as Element | null)?.closest("#libScroll");
  c.check("library: Space selects the node on the map, focus stays", !!first && state.selected === first.id && inTree);

  automation.setSelected(map.rootId);
  const nodeRow = first ? libRow(`${key}:${first.id}`) : null;
  if (nodeRow) clickElement(nodeRow);
  c.check("library: click selects the node", !!first && state.selected === first.id);

  const again = first ? libRow(`${key}:${first.id}`) : null;
  if (again) focusLibRow(again);
  press(document.activeElement, "ArrowLeft");
  c.check("library: ← goes back to the map", (document.activeElement as HTMLElement | null)?.dataset.tkey === key);
  press(document.activeElement, "ArrowLeft");
  c.check("library: ← folds the map", libRow(key)?.getAttribute("aria-expanded") === "false");
}

/** Opens another map from its row, deletes it to Trash through the row menu and checks where it went. */
function trashFlow(c: CheckList): string | null {
  const startId = state.store.activeMapId;
  const other = liveMapIds(state.store).find((id) => id !== startId);
  if (!other) return null;
  const key = "all:" + other;
  const row = libRow(key);
  if (row) focusLibRow(row);
  press(document.activeElement, "Enter");
  c.check("library: Enter opens the map", state.store.activeMapId === other && document.activeElement === canvas());

  const ctx = document.getElementById("ctxMenu");
  const again = libRow(key);
  if (again) rightClick(again);
  const del = menu().querySelector<HTMLElement>('[data-lib="delmap"]');
  c.check("library: right click opens its own menu", !menu().hidden && !!del && (!ctx || ctx.hidden));

  if (del) clickElement(del);
  c.check("library: Delete map asks first", confirmOpen() && !!state.store.maps[other] && !state.store.trash.includes(other));
  acceptConfirmDialog();
  renderSidebar();
  const s = state.store;
  c.check(
    "library: a deleted map goes to Trash",
    s.trash.includes(other) && s.activeMapId !== other && !s.openTabs.includes(other) && !!libRow("trash:" + other) && !libRow("all:" + other),
  );

  const name = s.maps[other]?.name ?? "";
  automation.openPalette();
  const search = document.getElementById("palSearch") as HTMLInputElement | null;
  if (search) {
    search.value = name;
    search.dispatchEvent(new Event("input", { bubbles: true }));
  }
  const found = (state.paletteItems as Array<{ type?: string; label?: string }>).some((row) => row.type === "map" && row.label === name);
  if (search) search.value = "";
  automation.closePalette();
  const tab = document.querySelector(`.tab[data-map="${CSS.escape(other)}"]`);
  c.check("library: a map in Trash is not in the palette or tabs", !liveMapIds(s).includes(other) && !found && !tab);
  return other;
}

function readability(c: CheckList, t: SelfTestTools): void {
  const map = currentMap()!;
  const key = "all:" + map.id;
  const row = libRow(key);
  if (row && row.getAttribute("aria-expanded") !== "true") toggleLibRow(row, true);
  const names = Array.from(document.querySelectorAll<HTMLElement>("#libScroll .tree-row .map-name"));
  const hasTrash = names.some((n) => n.closest(".trash-row"));
  const hasNode = names.some((n) => n.closest(".node-row"));
  const worst = names.reduce((w, n) => Math.min(w, worstRatio(n)), Infinity);
  c.check(`library: every map and node name reads at 4.5:1 or more on the sidebar (${ratioText(worst)})`, hasTrash && hasNode && worst >= 4.5);

  const dates = Array.from(document.querySelectorAll<HTMLElement>("#libScroll .tree-row:not(.node-row) .map-time")).filter((d) => (d.textContent ?? "") !== "");
  const count = document.getElementById("allCount");
  const onActive = dates.some((d) => d.closest(".active"));
  const words = dates.map((d) => d.textContent ?? "");
  if (themeIsDark()) {
    const all = count ? [...dates, count] : dates;
    const w = all.reduce((m, d) => Math.min(m, worstRatio(d)), Infinity);
    c.check(
      `dark sidebar: dates and the map count read at 4.5:1 or more (${ratioText(w)})`,
      onActive && !!count && words.includes("Today") && words.includes("Yesterday") && w >= 4.5,
    );
  } else {
    const tertiary = computedColour(cssVar("--tertiary"));
    const accentInk = computedColour(cssVar("--accent-ink") || cssVar("--tertiary"));
    const crisp = document.documentElement.classList.contains("contrast-crisp");
    const colours = dates.every((d) => {
      const want = crisp && d.closest(".active") ? accentInk : tertiary;
      return t.sameColor(getComputedStyle(d).color, want);
    });
    c.check("light sidebar: dates and the map count keep their colour", colours && !!count && t.sameColor(getComputedStyle(count).color, tertiary));
  }
}

function afterTrash(c: CheckList, trashed: string): void {
  const copy = JSON.parse(JSON.stringify(state.store));
  copy.activeMapId = trashed;
  if (!copy.openTabs.includes(trashed)) copy.openTabs.push(trashed);
  if (!copy.favorites.includes(trashed)) copy.favorites.push(trashed);
  const norm = normalizeStore(copy);
  c.check(
    "library: Trash survives a reload, never as the open map, a tab or a favourite",
    !!norm &&
      norm.trash.includes(trashed) &&
      norm.activeMapId !== trashed &&
      !!norm.maps[norm.activeMapId] &&
      !norm.trash.includes(norm.activeMapId) &&
      !norm.openTabs.includes(trashed) &&
      !norm.favorites.includes(trashed),
  );

  const row = libRow("trash:" + trashed);
  if (row) rightClick(row);
  const restore = menu().querySelector<HTMLElement>('[data-lib="restore"]');
  if (restore) clickElement(restore);
  renderSidebar();
  c.check(
    "library: Restore brings it back and opens it",
    !!restore && !state.store.trash.includes(trashed) && state.store.activeMapId === trashed && !!libRow("all:" + trashed),
  );

  const target = libRow("all:" + trashed);
  if (target) {
    focusLibRow(target);
    rightClick(target);
  }
  const opened = !menu().hidden;
  press(document.activeElement, "Escape", { code: "Escape" });
  const back = document.activeElement as HTMLElement | null;
  c.check("library: Esc closes its menu and returns to the row", opened && menu().hidden && back?.dataset.tkey === "all:" + trashed);
}

function findColours(c: CheckList, t: SelfTestTools): void {
  panelEditor.openFind();
  const input = document.getElementById("findInput") as HTMLInputElement | null;
  if (input) {
    input.value = "7:00";
    input.dispatchEvent(new Event("input", { bubbles: true }));
  }
  const snippets = Array.from(document.querySelectorAll<HTMLElement>("#findResults .map-time")).filter((s) => (s.textContent ?? "") !== "");
  const tertiary = computedColour(cssVar("--tertiary"));
  const ok =
    !!input &&
    getComputedStyle(input).backgroundColor === "rgba(0, 0, 0, 0.06)" &&
    snippets.length > 0 &&
    snippets.every((s) => t.sameColor(getComputedStyle(s).color, tertiary));
  if (input) input.value = "";
  panelEditor.closeFind();
  c.check("Find window: the search field and note snippets keep their own colours, not the sidebar's", ok);
}

export function runLibraryChecks(c: CheckList, t: SelfTestTools): void {
  t.reseed();
  lib.focusKey = null;
  renderSidebar();
  treeKeys(c, t);
  const trashed = trashFlow(c);
  readability(c, t);
  if (trashed) afterTrash(c, trashed);
  // The note the find looks for is on the demo's first map; Restore left another map open.
  t.reseed();
  findColours(c, t);
  canvas().focus({ preventScroll: true });
}
