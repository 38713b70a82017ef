/**
 * The page's boot: turns the loaded store into a running editor in a
 * fixed order (drawing surface, panel classes, listeners, address
 * parameters, first render, toasts, first fit, self-test) and publishes
 * the automation object `window.__mm`.
 */
import { applyKeyLabels, keyLabel } from "./ui/shortcuts";
import { installCanvasWash } from "./ui/canvas-wash";
import { fitView, mapRenderMetrics, normView, opalWrightBootLog, wireMapScaleEvents } from "./camera/camera";
import { noteNodeWrite } from "./model/node-writes";
import { visibleIds } from "./model/tree";
import type { MapRecord, StoreRecord } from "./model/types";
import { isView } from "./model/vocabulary";
import { deferFirstPaint, initSvg, paintFirstFitted, setHotFocus } from "./paint/render";
import { finishTween, setMapView } from "./paint/tween";
import type { Scene } from "./paint/layout-api";
import { hooks } from "./ui/hooks";
import { storageKeys } from "./store/keys";
import { isSelfTest, libraryMustNotSeed } from "./ui/interim";
import { byId, currentMap, state } from "./ui/page-state";
import { openMap, wireTabStrip } from "./ui/tabs";
import { LIB_DOCK_MIN, renderAll, setView, syncChromeClasses } from "./ui/toolbar";
import { wireViewMenu } from "./ui/view-menu";

/** Toast shown when stored data could not be read and the demo came back. */
export const RECOVERED_TOAST = "Local data could not be read; demo restored";
/** Toast shown on the first run. */
export const FIRST_RUN_TIP = `Tip: Tab adds a child, Enter adds a sibling, ${keyLabel("CmdOrCtrl+K")} opens commands`;

/** How often the first-run tip waits for another message to go before it gives up. */
const TIP_TRIES = 10;

/**
 * Shows the first-run tip after `delay`, once no other message is on
 * screen: a notice the library gave at start (such as the map files it
 * could not read) must not be covered by the tip.
 */
function showTipWhenClear(delay: number, tries: number): void {
  setTimeout(() => {
    if (!byId("toast")?.classList.contains("show")) hooks.showToast(FIRST_RUN_TIP);
    else if (tries > 1) showTipWhenClear(1000, tries - 1);
  }, delay);
}

/** The page-storage key of the store. */
function storageKey(): string {
  return storageKeys(isSelfTest()).STORAGE_KEY;
}

/** The editor functions `window.__mm` hands out that other modules provide. */
export interface AutomationHooks {
  arrange(id?: string | null): void;
  addChild(id?: string): unknown;
  undo(): unknown;
  setSelected(id: string | null): void;
  openPalette(): void;
  closePalette(): void;
  setFocusMode(on: boolean): void;
  /** Starts the self-test; true when the page is navigating away. */
  startSelfTest(): boolean;
  runSelfTest(): void;
}

/** Functions of other modules that `__mm` and boot call; they plug themselves in here. */
export const automation: AutomationHooks = {
  arrange: (id) => hooks.arrange(id ?? null),
  addChild: () => undefined,
  undo: () => undefined,
  setSelected(id) {
    state.selected = id;
    state.selectedIds = new Set(id ? [id] : []);
    renderAll();
  },
  openPalette() {},
  closePalette() {},
  setFocusMode() {},
  startSelfTest: () => false,
  runSelfTest() {},
};

export interface PageAutomation {
  readonly store: StoreRecord;
  currentMap(): MapRecord | undefined;
  visibleIds(map?: MapRecord): Set<string>;
  readonly scene: Scene | null;
  setMapView(view: unknown, opts?: { instant?: boolean }): boolean;
  arrange(id?: string | null): void;
  finishTween(): boolean;
  render(): void;
  addChild(id?: string): unknown;
  undo(): unknown;
  readonly selected: string | null;
  setSelected(id: string | null): void;
  hover(id: string): void;
  /** Tells the node-write journal that a script changed the node record `id` in place. */
  noteNodeWrite(id: string): void;
  openPalette(): void;
  closePalette(): void;
  openMap(id: string, options?: { persist?: boolean }): void;
  setFocusMode(on: boolean): void;
}

declare global {
  interface Window {
    __mm?: PageAutomation;
    __opalWrightRefreshMapView?: () => void;
    __opalWrightSetSaveBlocked?: () => void;
  }
}

/** Gives a node the hover state and the highlight, arming the node toolbar. */
function hoverNode(id: string): void {
  state.toolsArmed = true;
  hooks.setHoverNode(id);
  setHotFocus(id);
}

/** Whether `refreshOrFit` fits the map: the refresh hook fits only a shown map outside the self-test. */
function bootFits(): boolean {
  if (typeof window.__opalWrightRefreshMapView !== "function") return true;
  return !isSelfTest() && state.viewMode !== "outline" && !!currentMap();
}

/** The refresh hook of the save path, else a plain fit. */
function refreshOrFit(): void {
  const refresh = window.__opalWrightRefreshMapView;
  if (typeof refresh === "function") refresh();
  else fitView();
}

function automationObject(): PageAutomation {
  return {
    get store() {
      return state.store;
    },
    currentMap: () => currentMap(),
    visibleIds: (map?: MapRecord) => visibleIds(map ?? currentMap()),
    get scene() {
      return state.scene;
    },
    setMapView: (view, opts) => setMapView(view, opts),
    arrange: (id) => automation.arrange(id),
    finishTween: () => finishTween(),
    render: () => renderAll(),
    addChild: (id) => automation.addChild(id),
    undo: () => automation.undo(),
    get selected() {
      return state.selected;
    },
    setSelected: (id) => automation.setSelected(id),
    hover: (id) => hoverNode(id),
    noteNodeWrite: (id) => noteNodeWrite(id),
    openPalette: () => automation.openPalette(),
    closePalette: () => automation.closePalette(),
    openMap: (id, options) => openMap(id, options),
    setFocusMode: (on) => automation.setFocusMode(on),
  };
}

/** Binds the listeners of the drawing, tabs and view pop-over, then every other page listener. */
function wireEvents(): void {
  wireMapScaleEvents();
  wireTabStrip();
  wireViewMenu();
  hooks.wireEvents();
}

/** Boots the page once, as the page script's last statement. */
export function boot(): void {
  const params = new URLSearchParams(location.search);
  initSvg();
  applyKeyLabels(document);
  syncChromeClasses();
  wireEvents();

  if (params.get("lib") === "0" && window.innerWidth >= LIB_DOCK_MIN) {
    state.libHidden = true;
    syncChromeClasses();
  }
  if (params.get("view") === "outline") setView("outline");
  const mapview = params.get("mapview");
  const active = currentMap();
  if (mapview && isView(mapview) && active) active.view = normView(mapview);

  byId("canvas")?.classList.toggle("outline-on", state.viewMode === "outline");
  // The map is painted once the rest of the page is, fitted to the canvas
  // as it then is when the refresh below would fit it: no frame shows it unfitted.
  deferFirstPaint();
  renderAll();
  paintFirstFitted(bootFits() ? fitView : () => undefined);

  if (window.__opalWrightLibraryBlocked === true && typeof window.__opalWrightSetSaveBlocked === "function") {
    window.__opalWrightSetSaveBlocked();
  }

  installCanvasWash(document, window);
  const canvas = byId("canvas");
  if (canvas && typeof ResizeObserver === "function") {
    // The observer's first report gives the starting size, so boot never
    // forces a layout just to read it.
    let last: { w: number; h: number } | null = null;
    new ResizeObserver((entries) => {
      const box = entries[entries.length - 1]?.contentRect;
      const now = { w: box?.width ?? 0, h: box?.height ?? 0 };
      const wasEmpty = last !== null && (!last.w || !last.h);
      last = now;
      if (wasEmpty && now.w && now.h) hooks.scheduleMapViewRetry();
    }).observe(canvas);
  }

  window.addEventListener("opalwright:library-ready", () => {
    opalWrightBootLog("library-ready " + JSON.stringify(mapRenderMetrics()));
    requestAnimationFrame(() => requestAnimationFrame(refreshOrFit));
  });

  let firstRun = false;
  try {
    firstRun = !localStorage.getItem(storageKey());
  } catch {
    // Unreadable storage: not a first run; the loader has already reported it.
    firstRun = false;
  }
  if (state.storageRecovered && !libraryMustNotSeed()) hooks.showToast(RECOVERED_TOAST);
  else if (firstRun) showTipWhenClear(600, TIP_TRIES);

  const hint = byId("mapHint");
  if (hint) setTimeout(() => hint.classList.add("fade"), 9000);

  const navigating = isSelfTest() ? automation.startSelfTest() : false;

  const hoverText = params.get("hover");
  requestAnimationFrame(() => {
    requestAnimationFrame(refreshOrFit);
    byId("canvas")?.focus({ preventScroll: true });
    const map = currentMap();
    if (hoverText !== null && map) {
      const found = Object.values(map.nodes).find((n) => n.text === hoverText);
      if (found) hoverNode(found.id);
    }
    if (isSelfTest() && !navigating) setTimeout(() => automation.runSelfTest(), 350);
  });

  window.__mm = automationObject();
}
