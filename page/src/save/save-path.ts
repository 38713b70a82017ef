/**
 * The editor's side of saving: whether the store may be saved at all, handing
 * it to the library through the chrome script's hook (library mode) or to page
 * storage (outside it), the delayed save, and the save-state label of the
 * toolbar's meta line.
 */
import type { StoreRecord } from "../model/types";
import { RestartableTimer, SAVE_DELAY_MS, globalTimers, type Timers } from "./scheduler";

export type SaveState = "clean" | "saving" | "saved" | "blocked" | "error" | "failed";

/** The page globals the save path reads; the boot script and the chrome script write them. */
export interface SaveGlobals {
  __opalWrightUseLibrary?: unknown;
  __opalWrightPersistStore?: unknown;
  __opalWrightPersistLiveStore?: unknown;
  __opalWrightLibraryBlocked?: unknown;
  __opalWrightLibraryHydrated?: unknown;
  __opalWrightStoreIsPointer?: unknown;
}

/** Where the meta line is drawn (the toolbar's `docTitle`, `docMeta` and the status line's `statusRight`). */
export interface SaveView {
  /** The library cannot be used: title empty, meta "Library unavailable", status right part empty. */
  showBlocked(): void;
  /** The meta line text (possibly empty). */
  showMeta(text: string): void;
}

export interface SaveEnv {
  globals: SaveGlobals;
  store(): StoreRecord | null;
  /** The current map's node count, or null when there is no current map. */
  nodeCount(): number | null;
  /** Writes the store's text into page storage under the store key; may throw. */
  writeStorage(text: string): void;
  /** Whether the library must not be used (blocked or unreadable folder). */
  libraryMustNotSeed(): boolean;
  now(): number;
  /** "Today", "Yesterday" or a short date for a stamp. */
  formatRelative(stamp: number): string;
  view: SaveView;
  showToast(message: string): void;
  timers?: Timers;
  /** Where the state and the last save time are kept (the page's shared state); a private record when absent. */
  record?: SaveRecord;
}

/** The save state, the time of the last save (0 when never) and why the library refused the last save ("" when it did not). */
export interface SaveRecord {
  saveState: SaveState;
  lastSavedAt: number;
  saveFailure: string;
}

/** The message shown when page storage refuses a save. */
export const STORAGE_FAILED_TOAST = "Local storage is unavailable; changes are kept in memory.";
const SAVED_JUST_NOW_MS = 60_000;

/** The toast of a library save failure; shown once until a save succeeds again. */
export function saveFailedToast(reason: string): string {
  return `Not saved — ${reason}. Saving is retried every few seconds.`;
}

/** The save-state label (empty for none); `failure` is the reason of a failed library save. */
export function saveLabel(state: SaveState, lastSavedAt: number, now: number, formatRelative: (stamp: number) => string, failure = ""): string {
  switch (state) {
    case "saving":
      return "Saving…";
    case "saved":
      if (!lastSavedAt) return "";
      return "Saved " + (now - lastSavedAt < SAVED_JUST_NOW_MS ? "just now" : formatRelative(lastSavedAt));
    case "blocked":
      return "Library unavailable";
    case "error":
      return "Storage unavailable";
    case "failed":
      return "Not saved — " + failure;
    default:
      return "";
  }
}

/** The meta line: the node count, with " · " and the label when there is one. */
export function metaText(count: number, label: string): string {
  const nodes = count + (count === 1 ? " node" : " nodes");
  if (label) return nodes + " · " + label;
  return count !== 0 ? nodes : "";
}

/** The live store is a pointer stub, by the chrome script's own test when it has one. */
function storeIsPointer(globals: SaveGlobals, store: StoreRecord | null): boolean {
  const test = globals.__opalWrightStoreIsPointer;
  return typeof test === "function" ? Boolean(test(store)) : false;
}

export class SavePath {
  private readonly record: SaveRecord;
  private readonly timer: RestartableTimer;

  constructor(private readonly env: SaveEnv) {
    this.record = env.record ?? { saveState: "clean", lastSavedAt: 0, saveFailure: "" };
    this.timer = new RestartableTimer(() => void this.saveNow(), SAVE_DELAY_MS, env.timers ?? globalTimers);
  }

  get saveState(): SaveState {
    return this.record.saveState;
  }

  get lastSavedAt(): number {
    return this.record.lastSavedAt;
  }

  private set lastSavedAt(value: number) {
    this.record.lastSavedAt = value;
  }

  /** Whether a delayed save is pending. */
  get savePending(): boolean {
    return this.timer.pending;
  }

  /** Library mode: the host asked for the library. */
  private libraryMode(): boolean {
    return this.env.globals.__opalWrightUseLibrary === true;
  }

  /** The chrome script has installed its save hook in library mode. */
  libraryPersistenceReady(): boolean {
    return this.libraryMode() && typeof this.env.globals.__opalWrightPersistStore === "function";
  }

  /** Whether the store may go to the library now (always, while the hook is not ready: `saveNow` decides). */
  librarySaveAllowed(): boolean {
    const g = this.env.globals;
    if (!this.libraryPersistenceReady()) return true;
    if (g.__opalWrightLibraryBlocked === true) return false;
    const store = this.env.store();
    if (storeIsPointer(g, store)) return false;
    if (g.__opalWrightLibraryHydrated !== true) return false;
    return !!store && Object.keys(store.maps ?? {}).length > 0;
  }

  /**
   * Library mode while the library cannot take the store at all: it has not
   * started or is not yet in step with its folder, its folder is unreadable,
   * or it holds no map. `saveNow` refuses then without anything having failed.
   */
  nothingToSave(): boolean {
    return this.libraryMode() && (!this.libraryPersistenceReady() || !this.librarySaveAllowed());
  }

  /** Records the state and redraws the meta line. */
  setSaveState(state: SaveState): void {
    this.record.saveState = state;
    if (this.env.libraryMustNotSeed() || this.env.globals.__opalWrightLibraryBlocked) {
      this.env.view.showBlocked();
      return;
    }
    const now = this.env.now();
    if (state === "saved") this.lastSavedAt = now;
    this.redraw(now);
  }

  /** Redraws the meta line from the current state (a later "Saved just now" turns into "Saved Today"). */
  redraw(now = this.env.now()): void {
    if (this.env.libraryMustNotSeed() || this.env.globals.__opalWrightLibraryBlocked) {
      this.env.view.showBlocked();
      return;
    }
    const count = this.env.nodeCount();
    if (count === null && this.saveState === "blocked") {
      this.env.view.showMeta("Library unavailable");
      return;
    }
    this.env.view.showMeta(metaText(count ?? 0, saveLabel(this.saveState, this.lastSavedAt, now, this.env.formatRelative, this.record.saveFailure)));
  }

  /** "saving", or "failed" while the library keeps refusing saves: an edit does not hide that nothing reaches the disk. */
  private savingState(): SaveState {
    return this.record.saveFailure !== "" ? "failed" : "saving";
  }

  /** State "saving"; the store is saved 250 ms after the last of a burst of calls. */
  saveSoon(): void {
    this.setSaveState(this.savingState());
    this.timer.restart();
  }

  /**
   * Saves the store at once (cancelling a pending delayed save). True when
   * the store was handed to the library hook or written to page storage.
   */
  saveNow(): boolean {
    this.timer.cancel();
    const store = this.env.store();
    const g = this.env.globals;
    if (this.libraryMode() && !this.librarySaveAllowed()) {
      this.setSaveState("clean");
      return false;
    }
    if (this.libraryPersistenceReady()) {
      // The library takes the live store itself and writes out only what changed, so a save costs
      // what was edited, not the size of the library.
      const took =
        typeof g.__opalWrightPersistLiveStore === "function"
          ? (g.__opalWrightPersistLiveStore as () => unknown)()
          : (g.__opalWrightPersistStore as (json: string) => unknown)(JSON.stringify(store));
      if (took === true) {
        this.setSaveState(this.savingState());
        return true;
      }
      this.setSaveState("clean");
      return false;
    }
    if (this.libraryMode()) {
      // The library has not started (or failed to): page storage is never used for the store in
      // library mode; the next save after start-up carries the change.
      this.setSaveState(g.__opalWrightLibraryHydrated === true ? "saving" : "clean");
      return false;
    }
    try {
      this.env.writeStorage(JSON.stringify(store));
    } catch {
      // Full or forbidden page storage: the change stays in memory and the user is told.
      this.setSaveState("error");
      this.env.showToast(STORAGE_FAILED_TOAST);
      return false;
    }
    this.lastSavedAt = this.env.now();
    this.setSaveState("saved");
    return true;
  }

  /** A library save report arrived: "saved" when something was written, else a pending "saving" (or an earlier failure) clears. */
  onLibraryDiskSaved(report: unknown): void {
    this.record.saveFailure = "";
    const written = Number((report as { written?: unknown } | null)?.written);
    if (written > 0) {
      this.lastSavedAt = this.env.now();
      this.setSaveState("saved");
    } else if (this.saveState === "saving" || this.saveState === "failed") {
      this.setSaveState("clean");
    }
  }

  /**
   * The library could not write the store (`reason` is the host's text) and
   * will try again: state "failed" with the reason, and one toast for the
   * first failure after a success.
   */
  onLibrarySaveFailed(reason: string): void {
    const first = this.record.saveFailure === "";
    this.record.saveFailure = reason;
    this.setSaveState("failed");
    if (first) this.env.showToast(saveFailedToast(reason));
  }

  /** The library cannot be used: state "blocked" and the blocked meta line. */
  setSaveBlocked(): void {
    this.setSaveState("blocked");
    this.env.view.showBlocked();
  }

  /** The library can be used again: a "blocked" state clears (a later state is kept). */
  clearSaveBlocked(): void {
    if (this.saveState === "blocked") this.setSaveState("clean");
  }
}
