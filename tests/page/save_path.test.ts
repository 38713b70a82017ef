import { describe, expect, it } from "vitest";
import { LASTING_TOAST_MS, Messages } from "../../page/src/save/messages";
import { SavePath, type SaveEnv, type SaveGlobals } from "../../page/src/save/save-path";
import type { Timers } from "../../page/src/save/scheduler";
import type { StoreRecord } from "../../page/src/model/types";
import { namedMap, storeOf } from "./editing_fixtures";

/** A fake clock whose timers run when the time is advanced past them. */
class FakeClock implements Timers {
  t = 1_000_000;
  private timers = new Map<number, { at: number; fn: () => void }>();
  private next = 1;
  setTimeout(fn: () => void, ms: number): unknown {
    const id = this.next++;
    this.timers.set(id, { at: this.t + ms, fn });
    return id;
  }
  clearTimeout(handle: unknown): void {
    this.timers.delete(handle as number);
  }
  advance(ms: number): void {
    const end = this.t + ms;
    for (;;) {
      const due = [...this.timers.entries()].filter(([, v]) => v.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
      if (!due) break;
      this.timers.delete(due[0]);
      this.t = due[1].at;
      due[1].fn();
    }
    this.t = end;
  }
}

interface Rig {
  path: SavePath;
  clock: FakeClock;
  writes: string[];
  persisted: string[];
  toasts: string[];
  meta: string[];
  globals: SaveGlobals;
  env: SaveEnv;
}

function rig(opts: { globals?: SaveGlobals; store?: StoreRecord | null; storageThrows?: boolean; mustNotSeed?: boolean } = {}): Rig {
  const clock = new FakeClock();
  const r = { clock, writes: [], persisted: [], toasts: [], meta: [], globals: opts.globals ?? {} } as unknown as Rig;
  const store = opts.store === undefined ? storeOf(namedMap("m1", [["r", null], ["a", "r"]])) : opts.store;
  r.env = {
    globals: r.globals,
    store: () => store,
    nodeCount: () => (store && store.maps[store.activeMapId] ? Object.keys(store.maps[store.activeMapId].nodes).length : null),
    writeStorage: (text) => {
      if (opts.storageThrows) throw new Error("QuotaExceededError");
      r.writes.push(text);
    },
    libraryMustNotSeed: () => !!opts.mustNotSeed,
    now: () => clock.t,
    formatRelative: () => "Today",
    view: { showBlocked: () => void r.meta.push("<blocked>"), showMeta: (t) => void r.meta.push(t) },
    showToast: (m) => void r.toasts.push(m),
    timers: clock,
  };
  r.path = new SavePath(r.env);
  return r;
}

describe("the delayed save", () => {
  it("three calls within 250 ms save once, 250 ms after the last", () => {
    const r = rig();
    r.path.saveSoon();
    r.clock.advance(100);
    r.path.saveSoon();
    r.clock.advance(100);
    r.path.saveSoon();
    r.clock.advance(249);
    expect(r.writes).toHaveLength(0);
    expect(r.path.saveState).toBe("saving");
    r.clock.advance(1);
    expect(r.writes).toHaveLength(1);
    r.clock.advance(10_000);
    expect(r.writes).toHaveLength(1);
  });

  it("saveNow cancels a pending delayed save: a deletion amid renames saves at once, then once more", () => {
    const r = rig();
    r.path.saveSoon();
    r.path.saveNow();
    expect(r.writes).toHaveLength(1);
    r.clock.advance(1000);
    expect(r.writes).toHaveLength(1);
    expect(r.path.savePending).toBe(false);
  });
});

describe("saveNow", () => {
  const hook = (answer: unknown, calls: string[]) => (json: string) => {
    calls.push(json);
    return answer;
  };

  it("outside library mode writes the store's text to page storage", () => {
    const r = rig();
    expect(r.path.saveNow()).toBe(true);
    expect(JSON.parse(r.writes[0]).maps.m1.rootId).toBe("r");
    expect(r.path.saveState).toBe("saved");
    expect(r.meta.at(-1)).toBe("2 nodes · Saved just now");
  });

  it("page storage throwing gives the error state and the toast, once per failed save", () => {
    const r = rig({ storageThrows: true });
    expect(r.path.saveNow()).toBe(false);
    expect(r.path.saveState).toBe("error");
    expect(r.toasts).toEqual(["Local storage is unavailable; changes are kept in memory."]);
    expect(r.meta.at(-1)).toBe("2 nodes · Storage unavailable");
    r.path.saveNow();
    expect(r.toasts).toHaveLength(2);
    expect(r.path.nothingToSave()).toBe(false);
  });

  // The last column: whether the refusal means the library cannot take the store at all (a
  // close may then go ahead), as opposed to a hand-over that failed.
  it.each<[string, SaveGlobals, StoreRecord | null | undefined, string | undefined, boolean, string, boolean]>([
    ["library mode before the hook: nothing written, clean", { __opalWrightUseLibrary: true }, undefined, undefined, false, "clean", true],
    [
      "library mode before the hook, hydrated: saving, nothing written",
      { __opalWrightUseLibrary: true, __opalWrightLibraryHydrated: true },
      undefined,
      undefined,
      false,
      "saving",
      true,
    ],
    ["hook takes it", { __opalWrightUseLibrary: true, __opalWrightLibraryHydrated: true }, undefined, "true", true, "saving", false],
    ["hook refuses", { __opalWrightUseLibrary: true, __opalWrightLibraryHydrated: true }, undefined, "false", false, "clean", false],
    ["hook falls back (null)", { __opalWrightUseLibrary: true, __opalWrightLibraryHydrated: true }, undefined, "null", false, "clean", false],
    ["not hydrated: refused", { __opalWrightUseLibrary: true }, undefined, "true", false, "clean", true],
    ["blocked: refused", { __opalWrightUseLibrary: true, __opalWrightLibraryHydrated: true, __opalWrightLibraryBlocked: true }, undefined, "true", false, "clean", true],
    [
      "an empty library: refused",
      { __opalWrightUseLibrary: true, __opalWrightLibraryHydrated: true },
      { version: 1, activeMapId: "", openTabs: [], favorites: [], trash: [], maps: {} },
      "true",
      false,
      "clean",
      true,
    ],
  ])("%s", (_name, globals, store, hookAnswer, result, state, nothingToSave) => {
    const calls: string[] = [];
    const g = { ...globals };
    if (hookAnswer !== undefined) g.__opalWrightPersistStore = hook(JSON.parse(hookAnswer), calls);
    const r = rig({ globals: g, store });
    expect(r.path.saveNow()).toBe(result);
    expect(r.path.saveState).toBe(state);
    expect(r.writes).toHaveLength(0);
    expect(r.path.nothingToSave()).toBe(nothingToSave);
    if (result) expect(JSON.parse(calls[0]).activeMapId).toBe("m1");
  });

  it("a pointer stub is never handed to the library", () => {
    const calls: string[] = [];
    const r = rig({
      globals: {
        __opalWrightUseLibrary: true,
        __opalWrightLibraryHydrated: true,
        __opalWrightPersistStore: hook(true, calls),
        __opalWrightStoreIsPointer: () => true,
      },
    });
    expect(r.path.saveNow()).toBe(false);
    expect(calls).toHaveLength(0);
  });
});

describe("save reports and the meta line", () => {
  it.each<[string, unknown, string, string]>([
    ["written 0 after saving clears the label", { written: 0 }, "clean", "2 nodes"],
    ["written 1 says saved just now", { written: 1 }, "saved", "2 nodes · Saved just now"],
    ["a count as text counts", { written: "2" }, "saved", "2 nodes · Saved just now"],
    ["a missing report clears", null, "clean", "2 nodes"],
  ])("%s", (_name, report, state, meta) => {
    const r = rig();
    r.path.saveSoon();
    r.path.onLibraryDiskSaved(report);
    expect(r.path.saveState).toBe(state);
    expect(r.meta.at(-1)).toBe(meta);
  });

  it("a failed library save shows its reason with one toast until a save succeeds, and an edit meanwhile does not hide it", () => {
    const calls: string[] = [];
    const persist = (json: string) => calls.push(json) > 0;
    const r = rig({ globals: { __opalWrightUseLibrary: true, __opalWrightLibraryHydrated: true, __opalWrightPersistStore: persist } });
    r.path.saveSoon();
    r.clock.advance(1000);
    r.path.onLibrarySaveFailed("Read-only file system");
    expect(r.path.saveState).toBe("failed");
    expect(r.meta.at(-1)).toBe("2 nodes · Not saved — Read-only file system");
    expect(r.toasts).toEqual(["Not saved — Read-only file system. Saving is retried every few seconds."]);

    // Another edit, another failed try: still one toast, and the line never claims to be saving.
    r.path.saveSoon();
    expect(r.meta.at(-1)).toBe("2 nodes · Not saved — Read-only file system");
    r.clock.advance(1000);
    expect(calls).toHaveLength(2);
    r.path.onLibrarySaveFailed("No space left on device");
    expect(r.meta.at(-1)).toBe("2 nodes · Not saved — No space left on device");
    expect(r.toasts).toHaveLength(1);

    r.path.onLibraryDiskSaved({ written: 1 });
    expect(r.meta.at(-1)).toBe("2 nodes · Saved just now");
    r.path.saveSoon();
    expect(r.meta.at(-1)).toBe("2 nodes · Saving…");
    // A new failure after a success is told again.
    r.path.onLibrarySaveFailed("Permission denied");
    expect(r.toasts).toHaveLength(2);
  });

  it("a minute after saving the label reads Saved Today on a redraw", () => {
    const r = rig();
    r.path.onLibraryDiskSaved({ written: 1 });
    r.clock.advance(60_000);
    r.path.redraw();
    expect(r.meta.at(-1)).toBe("2 nodes · Saved Today");
  });

  it("a blocked library shows only the blocked line", () => {
    const r = rig({ mustNotSeed: true });
    r.path.saveSoon();
    r.path.setSaveBlocked();
    expect(r.meta.every((m) => m === "<blocked>")).toBe(true);
  });

  it.each<[number, string, string]>([
    [1, "saving", "1 node · Saving…"],
    [0, "clean", ""],
    [3, "clean", "3 nodes"],
  ])("count %d in state %s reads %j", (count, state, text) => {
    const r = rig();
    r.env.nodeCount = () => count;
    r.path.setSaveState(state as "saving");
    expect(r.meta.at(-1)).toBe(text);
  });

  it("no current map while blocked reads Library unavailable", () => {
    const r = rig();
    r.env.nodeCount = () => null;
    r.path.setSaveState("blocked");
    expect(r.meta.at(-1)).toBe("Library unavailable");
  });
});

describe("toasts", () => {
  it("show, announce and hide after 1900 ms; a new toast restarts the timer", () => {
    const clock = new FakeClock();
    const classes = new Set<string>();
    const toast = { textContent: "", classList: { add: (c: string) => classes.add(c), remove: (c: string) => classes.delete(c), contains: (c: string) => classes.has(c) } };
    const live = { textContent: "" };
    const m = new Messages(() => ({ toast: toast as unknown as HTMLElement, live: live as unknown as HTMLElement }), clock);
    m.showToast("Undone");
    expect([toast.textContent, live.textContent, classes.has("show")]).toEqual(["Undone", "Undone", true]);
    clock.advance(1000);
    m.showToast("Redone");
    clock.advance(1899);
    expect(classes.has("show")).toBe(true);
    clock.advance(1);
    expect(classes.has("show")).toBe(false);
    m.announce("Selected Root");
    expect([toast.textContent, live.textContent]).toEqual(["Redone", "Selected Root"]);
    // A failure's toast stays long enough to read.
    m.showToast("Could not import Plan.opml: OPML has no body.", LASTING_TOAST_MS);
    clock.advance(3999);
    expect(classes.has("show")).toBe(true);
    clock.advance(LASTING_TOAST_MS - 3999);
    expect(classes.has("show")).toBe(false);
  });
});
