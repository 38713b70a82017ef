import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  createLibrarySync,
  LIBRARY_FAILURE_TOAST_MS,
  MISSING_NOTICE,
  RECREATED_NOTICE,
  RESCAN_INTERVAL_MS,
  SAVE_DEBOUNCE_MS,
  SAVE_RETRY_MS,
  type LibraryChoice,
  type LibraryStatus,
  type LibrarySync,
  type LibraryView,
  type LibraryWindow,
} from "../../app-chrome/src/library-sync";
import { opalWrightStableJson } from "../../app-chrome/src/stable-json";
import { LIBRARY_KEY, opalWrightLibraryStub, opalWrightStoreIsPointer } from "../../app-chrome/src/store-pointer";
import { storeStructureSig } from "../../page/src/model/signature";
import { seedStore } from "../../page/src/store/seed";

type Json = Record<string, unknown>;
type Answer = (args: Json) => unknown;

function map(id: string, text: string, modified: number): Json {
  return { id, name: text, created: 1, modified, rootId: `${id}r`, view: "classic", nodes: { [`${id}r`]: { id: `${id}r`, text, parent: null } } };
}

function store(maps: Json[], extra: Json = {}): Json {
  const byId: Json = {};
  for (const m of maps) byId[m.id as string] = m;
  const ids = maps.map((m) => m.id as string);
  return { version: 1, activeMapId: ids[0] ?? "", openTabs: ids, favorites: [], trash: [], maps: byId, ...extra };
}

const text = (maps: Json[], extra: Json = {}) => JSON.stringify(store(maps, extra));

/** A promise the test settles by hand. */
function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

/** Page storage whose `setItem` lives on a shared prototype, as the browser's does. */
class FakeStorage {
  items = new Map<string, string>();
  failKeys = new Set<string>();
  getItem(key: string): string | null {
    return this.items.has(key) ? (this.items.get(key) as string) : null;
  }
  setItem(key: string, value: string): void {
    if (this.failKeys.has(key)) throw new Error("QuotaExceededError");
    this.items.set(key, String(value));
  }
}

const READABLE: LibraryStatus = { kind: "local", preference: "local", path: "/lib", displayPath: "~/lib", icloudAvailable: false, missing: false, migrated: true, readable: true, onDiskMapFiles: 2 };

interface Harness {
  sync: LibrarySync;
  win: LibraryWindow;
  storage: FakeStorage;
  calls: Array<{ command: string; args: Json }>;
  answers: Record<string, Answer>;
  toasts: string[];
  painted: LibraryStatus[];
  dialogs: Array<{ status: LibraryStatus; choose: () => Promise<void> }>;
  hidden: { dialog: number; toast: number };
  busy: { value: boolean };
  choice: { handler?: (c: LibraryChoice) => void };
  errors: unknown[][];
  warnings: unknown[][];
  events: EventTarget;
  doc: EventTarget;
  docHidden: { value: boolean };
  readyEvents: number;
  applied: string[];
  commands(): string[];
}

/** A synchronisation over a fake host, page globals, storage and view. */
function harness(options: { live?: Json; globals?: Partial<LibraryWindow>; answers?: Record<string, Answer> } = {}): Harness {
  const storage = new FakeStorage();
  const calls: Harness["calls"] = [];
  const answers: Record<string, Answer> = {
    library_status: () => READABLE,
    library_save: () => ({ recreated: false, written: 1, skipped: [] }),
    library_scan: (args) => (args.commit ? { missing: false, store: null } : { missing: false, store: null }),
    ...options.answers,
  };
  const applied: string[] = [];
  const win: LibraryWindow = {
    __opalWrightUseLibrary: true,
    __opalWrightLibraryHydrated: true,
    __mm: { store: options.live ?? store([map("m1", "One", 100)]) },
    __opalWrightApplyLibraryStore: (raw: unknown, changed?: string[]) => {
      applied.push(typeof raw === "string" ? raw : JSON.stringify({ changed, store: raw }));
      win.__mm = { store: typeof raw === "string" ? JSON.parse(raw) : raw };
      win.__opalWrightLibraryHydrated = true;
      return true;
    },
    ...options.globals,
  };
  const h = {
    win,
    storage,
    calls,
    answers,
    toasts: [] as string[],
    painted: [] as LibraryStatus[],
    dialogs: [] as Harness["dialogs"],
    hidden: { dialog: 0, toast: 0 },
    busy: { value: false },
    choice: {} as Harness["choice"],
    errors: [] as unknown[][],
    warnings: [] as unknown[][],
    events: new EventTarget(),
    doc: new EventTarget(),
    docHidden: { value: false },
    readyEvents: 0,
    applied,
    commands: () => calls.map((c) => (c.command === "library_scan" ? `library_scan:${c.args.commit ? "commit" : "look"}` : c.command)),
  } as Omit<Harness, "sync"> as Harness;
  const view: LibraryView = {
    showToast: (message) => h.toasts.push(message),
    hideToast: () => h.hidden.toast++,
    editorOrOverlayOpen: () => h.busy.value,
    installSettings: (onChoice) => {
      h.choice.handler = onChoice;
    },
    paint: (status) => h.painted.push(status),
    showAccessDialog: (status, choose) => h.dialogs.push({ status, choose }),
    hideAccessDialog: () => h.hidden.dialog++,
  };
  h.events.addEventListener("opalwright:library-ready", () => h.readyEvents++);
  h.sync = createLibrarySync({
    invoke: async <T,>(command: string, args: Record<string, unknown> = {}): Promise<T> => {
      calls.push({ command, args: JSON.parse(JSON.stringify(args)) as Json });
      const answer = answers[command];
      if (!answer) throw `Command ${command} not allowed by ACL`;
      return (await answer(args)) as T;
    },
    hostPresent: () => true,
    win,
    storage: () => storage as unknown as Storage,
    storageSetter: FakeStorage.prototype as unknown as { setItem(this: unknown, key: string, value: string): void },
    view,
    console: { error: (...a: unknown[]) => h.errors.push(a), warn: (...a: unknown[]) => h.warnings.push(a) },
    requestFrame: (cb) => setTimeout(cb, 16),
    events: h.events,
    visibility: { hidden: () => h.docHidden.value, target: h.doc },
  });
  return h;
}

const originalSetItem = FakeStorage.prototype.setItem;

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.clearAllTimers();
  vi.useRealTimers();
  FakeStorage.prototype.setItem = originalSetItem;
});

/** Starts the library and lets its start-up sequence finish. */
async function started(h: Harness): Promise<void> {
  const run = h.sync.startLibrary();
  await vi.advanceTimersByTimeAsync(0);
  await run;
}

describe("save queue", () => {
  it("three saves within the debounce give one library_save with the last store; the timer restarts", async () => {
    const h = harness();
    await started(h);
    h.calls.length = 0;
    h.sync.noteSaved(text([map("m1", "A", 1)]));
    await vi.advanceTimersByTimeAsync(300);
    h.sync.noteSaved(text([map("m1", "B", 2)]));
    await vi.advanceTimersByTimeAsync(300);
    h.sync.noteSaved(text([map("m1", "C", 3)]));
    await vi.advanceTimersByTimeAsync(SAVE_DEBOUNCE_MS - 1);
    expect(h.commands()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.commands()).toEqual(["library_save"]);
    expect(h.calls[0].args.store).toBe(text([map("m1", "C", 3)]));
  });

  it("a pointer text is refused with a warning and does not move the revision", () => {
    const h = harness();
    h.sync.noteSaved(opalWrightLibraryStub(text([map("m1", "A", 1)])));
    expect(h.warnings[0][0]).toBe("Ignored local storage pointer for library save");
    expect(h.sync.inspect()).toMatchObject({ pendingStore: null, pendingTimer: false, revision: 0 });
  });

  it("changed and deleted ids are computed against the last store known on disk", async () => {
    const h = harness();
    const first = text([map("a", "A", 1), map("b", "B", 1)]);
    h.sync.noteSaved(first);
    await h.sync.flushLibrary();
    expect(h.calls[0].args).toEqual({ store: first, dirtyIds: ["a", "b"], deletedIds: [] });
    h.sync.noteSaved(text([map("a", "A2", 2), map("c", "C", 1)]));
    await h.sync.flushLibrary();
    expect(h.calls[1].args).toMatchObject({ dirtyIds: ["a", "c"], deletedIds: ["b"] });
    // The same maps with their keys in another order: nothing changed.
    const a2 = map("a", "A2", 2);
    const reordered: Json = {};
    for (const key of Object.keys(a2).reverse()) reordered[key] = a2[key];
    h.sync.noteSaved(text([map("c", "C", 1), reordered]));
    await h.sync.flushLibrary();
    expect(h.calls[2].args).toMatchObject({ dirtyIds: [], deletedIds: [] });
    expect(h.win.__opalWrightDiskMapIds).toEqual(new Set(["a", "c"]));
    expect(h.win.__opalWrightDiskBaselines!.c).toBe(opalWrightStableJson(map("c", "C", 1)));
  });

  it("a failed save stays pending unless a newer store arrived, and the error is passed on", async () => {
    const h = harness();
    const gate = deferred();
    h.answers.library_save = () => gate.promise;
    const older = text([map("m1", "Old", 1)]);
    h.sync.noteSaved(older);
    const flush = h.sync.flushLibrary();
    await vi.advanceTimersByTimeAsync(0);
    gate.reject("No space left on device");
    await expect(flush).rejects.toBe("No space left on device");
    expect(h.sync.inspect().pendingStore).toBe(older);
    expect(h.sync.inspect().knownIds).toBeNull();

    const gate2 = deferred();
    h.answers.library_save = () => gate2.promise;
    const flush2 = h.sync.flushLibrary();
    await vi.advanceTimersByTimeAsync(0);
    const newer = text([map("m1", "New", 2)]);
    h.sync.noteSaved(newer);
    gate2.reject("disk full");
    await expect(flush2).rejects.toBe("disk full");
    expect(h.sync.inspect().pendingStore).toBe(newer);
  });

  it("a debounced save that fails is logged, not thrown", async () => {
    const h = harness({ answers: { library_save: () => Promise.reject("Permission denied") } });
    h.sync.noteSaved(text([map("m1", "A", 1)]));
    await vi.advanceTimersByTimeAsync(SAVE_DEBOUNCE_MS);
    expect(h.errors).toEqual([["Could not save the library", "Permission denied"]]);
  });

  it("a failed save tells the editor why and is tried again every few seconds until one succeeds", async () => {
    const failures: unknown[] = [];
    const reports: unknown[] = [];
    const h = harness({
      globals: { __opalWrightOnLibrarySaveFailed: (r: unknown) => failures.push(r), __opalWrightOnLibraryDiskSaved: (r: unknown) => reports.push(r) },
      answers: { library_save: () => Promise.reject("Could not write /lib/A.opalwright: Read-only file system") },
    });
    const body = text([map("m1", "A", 1)]);
    h.sync.noteSaved(body);
    await vi.advanceTimersByTimeAsync(SAVE_DEBOUNCE_MS);
    expect(failures).toEqual(["Could not write /lib/A.opalwright: Read-only file system"]);
    await vi.advanceTimersByTimeAsync(SAVE_RETRY_MS - 1);
    expect(h.commands()).toEqual(["library_save"]);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.commands()).toEqual(["library_save", "library_save"]);
    expect(h.calls[1].args).toEqual(h.calls[0].args);
    expect(failures).toHaveLength(2);

    // The folder is writable again: the next try saves, and nothing is tried after it.
    h.answers.library_save = () => ({ recreated: false, written: 1, skipped: [] });
    await vi.advanceTimersByTimeAsync(SAVE_RETRY_MS);
    expect(reports).toEqual([{ recreated: false, written: 1, skipped: [] }]);
    expect(h.sync.inspect()).toMatchObject({ pendingStore: null, pendingLive: false, knownIds: ["m1"] });
    await vi.advanceTimersByTimeAsync(SAVE_RETRY_MS * 3);
    expect(h.commands().filter((c) => c === "library_save")).toHaveLength(3);
  });

  it.each([
    ["focus", (h: Harness) => h.events.dispatchEvent(new Event("focus"))],
    [
      "becoming visible",
      (h: Harness) => {
        h.docHidden.value = false;
        h.doc.dispatchEvent(new Event("visibilitychange"));
      },
    ],
  ])("a failed save is tried again at once on %s", async (_name, wake) => {
    const h = harness({ answers: { library_save: () => Promise.reject("No space left on device") } });
    await started(h);
    h.sync.noteSaved(text([map("m1", "A", 1)]));
    await vi.advanceTimersByTimeAsync(SAVE_DEBOUNCE_MS);
    h.answers.library_save = () => ({ recreated: false, written: 1, skipped: [] });
    h.calls.length = 0;
    wake(h);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.commands()[0]).toBe("library_save");
    expect(h.sync.inspect().pendingStore).toBeNull();
  });

  it("a save report reaches the editor, and a recreated folder is announced", async () => {
    const reports: unknown[] = [];
    const h = harness({ globals: { __opalWrightOnLibraryDiskSaved: (r: unknown) => reports.push(r) } });
    h.answers.library_save = () => ({ recreated: true, written: 1, skipped: ["m1"] });
    h.sync.noteSaved(text([map("m1", "A", 1)]));
    await h.sync.flushLibrary();
    expect(reports).toEqual([{ recreated: true, written: 1, skipped: ["m1"] }]);
    expect(h.toasts).toEqual([RECREATED_NOTICE]);
    expect(h.win.__opalWrightRefusedMapIds).toEqual(new Set(["m1"]));
  });

  it("a map the host refused is listed as changed in later saves until one writes it", async () => {
    const h = harness();
    const body = text([map("a", "A", 1), map("b", "B", 1)]);
    h.answers.library_save = () => ({ recreated: false, written: 1, skipped: ["b"] });
    h.sync.noteSaved(body);
    await h.sync.flushLibrary();
    // The same store again (a merge keeps the window's copy of b): b is still unsaved.
    h.answers.library_save = () => ({ recreated: false, written: 1, skipped: [] });
    h.sync.noteSaved(text([map("a", "A2", 2), map("b", "B", 1)]));
    await h.sync.flushLibrary();
    expect(h.calls[1].args.dirtyIds).toEqual(["a", "b"]);
    h.sync.noteSaved(text([map("a", "A3", 3), map("b", "B", 1)]));
    await h.sync.flushLibrary();
    expect(h.calls[2].args.dirtyIds).toEqual(["a"]);
  });

  it("the library queue runs tasks in order, each after the previous settled, failed ones included", async () => {
    const h = harness();
    const order: string[] = [];
    const slow = deferred();
    const first = h.sync.enqueueLibrary(async () => {
      await slow.promise;
      order.push("first");
      throw new Error("boom");
    });
    const second = h.sync.enqueueLibrary(() => {
      order.push("second");
      return 2;
    });
    await vi.advanceTimersByTimeAsync(0);
    expect(order).toEqual([]);
    slow.resolve(undefined);
    await expect(first).rejects.toThrow("boom");
    await expect(second).resolves.toBe(2);
    expect(order).toEqual(["first", "second"]);
  });
});

describe("page-storage interception", () => {
  it("routes every store write through the save queue and keeps only the stub", async () => {
    const h = harness();
    h.sync.installLibraryHook();
    const raw = text([map("m1", "A", 1)]);
    h.storage.setItem(LIBRARY_KEY, raw);
    expect(h.storage.getItem(LIBRARY_KEY)).toBe(opalWrightLibraryStub(raw));
    expect(h.sync.inspect().pendingStore).toBe(raw);

    h.storage.setItem("orbitnotes.theme", "dark");
    expect(h.storage.getItem("orbitnotes.theme")).toBe("dark");

    h.storage.failKeys.add(LIBRARY_KEY);
    expect(() => h.storage.setItem(LIBRARY_KEY, raw)).not.toThrow();
    h.storage.failKeys.add("orbitnotes.theme");
    expect(() => h.storage.setItem("orbitnotes.theme", "light")).toThrow("QuotaExceededError");
  });

  it("a pointer write is stored, not saved", () => {
    const h = harness();
    h.sync.installLibraryHook();
    const stub = opalWrightLibraryStub(text([map("m1", "A", 1)]));
    h.storage.setItem(LIBRARY_KEY, stub);
    expect(h.sync.inspect().pendingStore).toBeNull();
    expect(h.storage.getItem(LIBRARY_KEY)).toBe(stub);
  });

  it("outside library mode writes pass unchanged", () => {
    const h = harness({ globals: { __opalWrightUseLibrary: false } });
    h.sync.installLibraryHook();
    h.storage.setItem(LIBRARY_KEY, "{}");
    expect(h.storage.getItem(LIBRARY_KEY)).toBe("{}");
  });

  it("the published persist hook queues the store and writes its stub once", () => {
    const h = harness();
    h.sync.installLibraryHook();
    const raw = text([map("m1", "A", 1)]);
    expect(h.win.__opalWrightPersistStore!(raw)).toBe(true);
    expect(h.sync.inspect()).toMatchObject({ pendingStore: raw, revision: 1 });
    expect(h.storage.getItem(LIBRARY_KEY)).toBe(opalWrightLibraryStub(raw));
    expect(h.win.__opalWrightPersistStore!(opalWrightLibraryStub(raw))).toBe(false);
    expect(h.win.__opalWrightStoreIsPointer).toBe(opalWrightStoreIsPointer);
  });

  it("scan holds count up and never below zero", () => {
    const h = harness();
    h.sync.installLibraryHook();
    h.win.__opalWrightReleaseLibraryScan!();
    h.win.__opalWrightHoldLibraryScan!();
    h.win.__opalWrightHoldLibraryScan!();
    h.win.__opalWrightReleaseLibraryScan!();
    expect(h.sync.inspect().scanHold).toBe(1);
  });
});

describe("scans", () => {
  const disk2 = text([map("m1", "One", 100), map("m2", "Two", 100)]);

  it("adopts a changed disk store and commits the scan", async () => {
    const h = harness();
    await started(h);
    h.calls.length = 0;
    h.answers.library_scan = (args) => (args.commit ? { missing: false, store: null } : { missing: false, store: disk2 });
    await h.sync.scanLibrary(false);
    expect(h.commands()).toEqual(["library_scan:look", "library_scan:commit"]);
    expect(Object.keys((h.win.__mm!.store as Json).maps as Json)).toEqual(["m1", "m2"]);
    expect(h.sync.inspect().knownIds).toEqual(["m1", "m2"]);
  });

  it("nothing new on disk: no apply and no commit", async () => {
    const h = harness({ live: store([map("m1", "One", 100)]) });
    await started(h);
    h.calls.length = 0;
    h.answers.library_scan = () => ({ missing: false, store: text([map("m1", "One", 100)]) });
    await h.sync.scanLibrary(false);
    expect(h.commands()).toEqual(["library_scan:look"]);
    expect(h.applied).toEqual([]);
  });

  it("a save while the scan waits for its answer drops the result and sends no commit", async () => {
    const h = harness();
    await started(h);
    h.calls.length = 0;
    const gate = deferred();
    h.answers.library_scan = () => gate.promise;
    const scan = h.sync.scanLibrary(false);
    await vi.advanceTimersByTimeAsync(0);
    h.sync.noteSaved(text([map("m1", "Edited", 200)]));
    gate.resolve({ missing: false, store: disk2 });
    await scan;
    expect(h.commands()).toEqual(["library_scan:look"]);
    expect(h.applied).toEqual([]);
  });

  it.each([
    ["a store is pending", (h: Harness) => h.sync.noteSaved(text([map("m1", "A", 1)]))],
    ["an editor or overlay is open", (h: Harness) => (h.busy.value = true)],
    ["a scan hold is set", (h: Harness) => h.win.__opalWrightHoldLibraryScan!()],
  ])("an unforced scan is skipped when %s", async (_name, arrange) => {
    const h = harness();
    await started(h);
    h.calls.length = 0;
    arrange(h);
    await h.sync.scanLibrary(false);
    expect(h.commands()).toEqual([]);
  });

  it("no scan before the library is ready or outside library mode", async () => {
    const h = harness();
    await h.sync.scanLibrary(true);
    const off = harness({ globals: { __opalWrightUseLibrary: false } });
    await started(off);
    await off.sync.scanLibrary(true);
    expect(h.calls).toEqual([]);
    expect(off.calls).toEqual([]);
  });

  it("a missing folder is noted once per disappearance; a save that recreates it says so", async () => {
    const h = harness();
    await started(h);
    h.answers.library_scan = () => ({ missing: true, store: null });
    await h.sync.scanLibrary(false);
    await h.sync.scanLibrary(false);
    expect(h.toasts).toEqual([MISSING_NOTICE]);
    h.answers.library_save = () => ({ recreated: true, written: 1, skipped: [] });
    h.sync.noteSaved(text([map("m1", "A", 1)]));
    await h.sync.flushLibrary();
    await h.sync.scanLibrary(false);
    expect(h.toasts).toEqual([MISSING_NOTICE, RECREATED_NOTICE, MISSING_NOTICE]);
  });

  it("a failed scan is logged and the next one runs", async () => {
    const h = harness();
    await started(h);
    h.answers.library_scan = () => Promise.reject("Input/output error");
    await h.sync.scanLibrary(false);
    expect(h.errors).toEqual([["Could not refresh the library", "Input/output error"]]);
    h.calls.length = 0;
    await h.sync.scanLibrary(false);
    expect(h.commands()).toEqual(["library_scan:look"]);
  });

  it("the background scan runs every 4 s and never stacks while one is waiting", async () => {
    const h = harness();
    await started(h);
    h.calls.length = 0;
    const gate = deferred();
    h.answers.library_scan = () => gate.promise;
    await vi.advanceTimersByTimeAsync(RESCAN_INTERVAL_MS);
    await vi.advanceTimersByTimeAsync(RESCAN_INTERVAL_MS * 2);
    expect(h.commands()).toEqual(["library_scan:look"]);
    gate.resolve({ missing: false, store: null });
    await vi.advanceTimersByTimeAsync(RESCAN_INTERVAL_MS);
    expect(h.commands()).toEqual(["library_scan:look", "library_scan:look"]);
  });

  it("hiding the document flushes the pending store at once; showing it scans", async () => {
    const h = harness();
    await started(h);
    h.calls.length = 0;
    h.sync.noteSaved(text([map("m1", "A", 1)]));
    h.docHidden.value = true;
    h.doc.dispatchEvent(new Event("visibilitychange"));
    await vi.advanceTimersByTimeAsync(0);
    expect(h.commands()).toEqual(["library_save"]);
    h.docHidden.value = false;
    h.doc.dispatchEvent(new Event("visibilitychange"));
    await vi.advanceTimersByTimeAsync(0);
    expect(h.commands()).toEqual(["library_save", "library_scan:look"]);
    h.events.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(0);
    expect(h.commands()).toEqual(["library_save", "library_scan:look", "library_scan:look"]);
  });
});

describe("start-up", () => {
  const demoGlobals = (): Partial<LibraryWindow> => ({ __opalWrightDemoSeedStructureSig: storeStructureSig(seedStore()) });

  it("first start with the untouched demo and an empty folder: the demo is withheld and dropped", async () => {
    const demo = seedStore() as unknown as Json;
    const emptyLibrary = JSON.stringify({ version: 1, activeMapId: "", openTabs: [], favorites: [], trash: [], maps: {} });
    const h = harness({
      live: demo,
      globals: { ...demoGlobals(), __opalWrightLegacyRaw: JSON.stringify(demo), __opalWrightLibraryHydrated: false },
      answers: {
        library_status: () => ({ ...READABLE, migrated: false, onDiskMapFiles: 0 }),
        library_migrate: () => ({ already: false, written: 0, adopted: true, store: emptyLibrary }),
      },
    });
    await started(h);
    expect(h.calls.find((c) => c.command === "library_migrate")!.args).toEqual({ raw: null });
    expect(h.win.__opalWrightBootMapIds).toEqual(new Set(Object.keys(demo.maps as Json)));
    expect(h.win.__opalWrightSessionMapIds).toEqual(new Set());
    expect((h.win.__mm!.store as Json).maps).toEqual({});
    expect(h.commands()).not.toContain("library_save");
    expect(opalWrightStoreIsPointer(h.storage.getItem(LIBRARY_KEY))).toBe(true);
  });

  it("first start with edited maps and an empty folder: imported by the host, scanned back and committed", async () => {
    const edited = store([map("m1", "Mine", 50)]);
    const legacy = JSON.stringify(edited);
    const h = harness({
      live: edited,
      globals: { ...demoGlobals(), __opalWrightLegacyRaw: legacy, __opalWrightLibraryHydrated: false },
      answers: {
        library_status: () => ({ ...READABLE, migrated: false, onDiskMapFiles: 0 }),
        library_migrate: () => ({ already: false, written: 1, adopted: false, store: null }),
        library_scan: (args) => (args.commit ? { missing: false, store: null } : { missing: false, store: legacy }),
      },
    });
    await started(h);
    expect(h.commands()).toEqual(["library_status", "library_migrate", "library_scan:look", "library_scan:commit", "library_status"]);
    expect(h.calls[1].args).toEqual({ raw: legacy });
    expect(h.win.__opalWrightSessionMapIds).toEqual(new Set(["m1"]));
    expect(h.win.__opalWrightLibraryHydrated).toBe(true);
    expect(h.readyEvents).toBe(1);
  });

  it("not migrated and nothing written: a store kept in page storage becomes pending and is flushed", async () => {
    const kept = text([map("m1", "Kept", 70)]);
    const h = harness({
      globals: { __opalWrightLegacyRaw: null },
      answers: {
        library_status: () => ({ ...READABLE, migrated: false }),
        library_migrate: () => ({ already: true, written: 0, adopted: false, store: null }),
      },
    });
    h.storage.items.set(LIBRARY_KEY, kept);
    await started(h);
    expect(h.commands()).toEqual(["library_status", "library_migrate", "library_status", "library_save"]);
    expect(h.calls[3].args.store).toBe(kept);
  });

  it.each([
    ["a pointer", opalWrightLibraryStub(text([map("m1", "A", 1)]))],
    ["a library-mode store", text([map("m1", "A", 1)], { libraryMode: true })],
  ])("not migrated: %s in page storage is not saved", async (_name, stored) => {
    const h = harness({
      globals: { __opalWrightLegacyRaw: null },
      answers: { library_status: () => ({ ...READABLE, migrated: false }), library_migrate: () => ({ already: true, written: 0, adopted: false, store: null }) },
    });
    h.storage.items.set(LIBRARY_KEY, stored);
    await started(h);
    expect(h.commands()).not.toContain("library_save");
  });

  it("an unreadable folder blocks saving, shows the dialog and still signals ready", async () => {
    const blocked: string[] = [];
    const unreadable = { ...READABLE, readable: false, accessError: "Operation not permitted" };
    // A page whose folder cannot be read holds no maps of its own.
    const h = harness({
      live: store([]),
      globals: { __opalWrightSetSaveBlocked: () => blocked.push("blocked") },
      answers: { library_status: () => unreadable, library_pick_folder: () => "/good", library_set_location: () => READABLE },
    });
    await started(h);
    expect(h.win.__opalWrightLibraryBlocked).toBe(true);
    expect(h.win.__opalWrightLibraryHydrated).toBe(false);
    expect(blocked).toEqual(["blocked"]);
    expect(h.dialogs.map((d) => d.status)).toEqual([unreadable]);
    expect(typeof h.win.__opalWrightPersistStore).toBe("function");
    expect(h.readyEvents).toBe(1);
    expect(h.commands()).toEqual(["library_status"]);

    // Choosing a readable folder hides the dialog and loads its maps.
    h.answers.library_status = () => READABLE;
    const disk = text([map("g1", "Good", 10)]);
    h.answers.library_scan = (args) => (args.commit ? { missing: false, store: null } : { missing: false, store: disk });
    h.calls.length = 0;
    await h.dialogs[0].choose();
    expect(h.commands()).toEqual(["library_pick_folder", "library_set_location", "library_scan:look", "library_scan:commit", "library_scan:look", "library_status"]);
    expect(h.calls[1].args).toEqual({ kind: "custom", customPath: "/good" });
    expect(h.hidden.dialog).toBe(1);
    expect(h.win.__opalWrightLibraryBlocked).toBe(false);
    expect(Object.keys((h.win.__mm!.store as Json).maps as Json)).toEqual(["g1"]);
    expect(h.win.__opalWrightLibraryHydrated).toBe(true);
    expect(h.dialogs).toHaveLength(1);
  });

  it.each([
    ["holding the page's maps already", text([map("m1", "One", 100)])],
    ["holding no maps", text([])],
  ])("recovering through the access dialog to a folder %s lets saving resume", async (_name, disk) => {
    const unreadable = { ...READABLE, readable: false, accessError: "Operation not permitted" };
    const h = harness({
      live: store([map("m1", "One", 100)]),
      answers: { library_status: () => unreadable, library_pick_folder: () => "/good", library_set_location: () => READABLE },
    });
    await started(h);
    h.answers.library_status = () => READABLE;
    h.answers.library_scan = (args) => (args.commit ? { missing: false, store: null } : { missing: false, store: disk });
    await h.dialogs[0].choose();
    // Nothing was applied from the folder, yet the window is in step with it.
    expect(h.applied).toEqual([]);
    expect(h.win.__opalWrightLibraryBlocked).toBe(false);
    expect(h.win.__opalWrightLibraryHydrated).toBe(true);
  });

  it("the access dialog shows a failure as a library toast, and shows itself again while unreadable", async () => {
    const unreadable = { ...READABLE, readable: false, accessError: "Operation not permitted" };
    const h = harness({ answers: { library_status: () => unreadable, library_pick_folder: () => Promise.reject("Portal not available") } });
    await started(h);
    await h.dialogs[0].choose();
    expect(h.toasts).toEqual(["Portal not available"]);
    h.answers.library_pick_folder = () => "/still-bad";
    h.answers.library_set_location = () => unreadable;
    await h.dialogs[0].choose();
    expect(h.dialogs).toHaveLength(2);
  });

  it("migrated and hydrated: the boot scan sets the baselines and commits nothing", async () => {
    const disk = text([map("m1", "One", 100), map("gone", "Gone", 100)]);
    const h = harness({ answers: { library_scan: () => ({ missing: false, store: disk }) } });
    await started(h);
    expect(h.commands()).toEqual(["library_status", "library_scan:look", "library_status"]);
    expect(h.win.__opalWrightDiskMapIds).toEqual(new Set(["m1", "gone"]));
    expect(h.sync.inspect().knownIds).toEqual(["m1", "gone"]);
    expect(h.applied).toEqual([]);
  });

  it("migrated but not hydrated: the boot scan is adopted strictly and not committed", async () => {
    const disk = text([map("d1", "Disk", 100)]);
    const h = harness({
      live: store([]),
      globals: { __opalWrightLibraryHydrated: false },
      answers: { library_scan: () => ({ missing: false, store: disk }) },
    });
    await started(h);
    expect(h.commands()).toEqual(["library_status", "library_scan:look", "library_status"]);
    expect(h.applied).toHaveLength(1);
    expect(h.win.__opalWrightLibraryHydrated).toBe(true);
    expect(opalWrightStoreIsPointer(h.storage.getItem(LIBRARY_KEY))).toBe(true);
  });

  it.each([
    ["missing folder", () => ({ missing: true, store: null })],
    ["a failed scan", () => Promise.reject("gone")],
  ])("migrated but not hydrated with %s: the page counts as hydrated", async (_name, scan) => {
    const h = harness({ globals: { __opalWrightLibraryHydrated: false }, answers: { library_scan: scan } });
    await started(h);
    expect(h.win.__opalWrightLibraryHydrated).toBe(true);
  });

  it("a failure before the hook leaves it uninstalled and still signals ready once", async () => {
    const h = harness({ answers: { library_status: () => Promise.reject("poisoned lock: another task failed inside") } });
    await started(h);
    expect(h.errors).toEqual([["Could not open the library", "poisoned lock: another task failed inside"]]);
    expect(h.win.__opalWrightPersistStore).toBeUndefined();
    expect(h.sync.isReady()).toBe(true);
    expect(h.readyEvents).toBe(1);
  });

  it("a missing folder after start shows the notice; the map view is refreshed on the next frame", async () => {
    let refreshed = 0;
    const h = harness({
      globals: { __opalWrightRefreshMapView: () => refreshed++ },
      answers: { library_status: () => ({ ...READABLE, missing: true, onDiskMapFiles: 0 }) },
    });
    await started(h);
    expect(h.toasts).toEqual([MISSING_NOTICE]);
    expect(refreshed).toBe(0);
    await vi.advanceTimersByTimeAsync(16);
    expect(refreshed).toBe(1);
    expect(h.win.__opalWrightSessionMapIds).toEqual(new Set(["m1"]));
  });

  it("outside library mode nothing runs", async () => {
    const h = harness({ globals: { __opalWrightUseLibrary: false } });
    await started(h);
    expect(h.calls).toEqual([]);
    expect(h.readyEvents).toBe(0);
    expect(h.choice.handler).toBeUndefined();
  });

  it("runs once", async () => {
    const h = harness();
    await started(h);
    await started(h);
    expect(h.commands()).toEqual(["library_status", "library_scan:look", "library_status"]);
  });
});

describe("settings choices and the library toast", () => {
  it("choosing a location saves what is pending first, then switches, paints and scans by force", async () => {
    const h = harness({ answers: { library_set_location: () => ({ ...READABLE, kind: "icloud" }) } });
    await started(h);
    h.calls.length = 0;
    h.sync.noteSaved(text([map("m1", "Pending", 5)]));
    h.choice.handler!("icloud");
    await vi.advanceTimersByTimeAsync(0);
    expect(h.commands()).toEqual(["library_save", "library_set_location", "library_scan:look"]);
    expect(h.calls[1].args).toEqual({ kind: "icloud", customPath: null });
    expect(h.painted.at(-1)).toMatchObject({ kind: "icloud" });
  });

  it.each([
    ["reveal", ["library_reveal"]],
    ["custom", ["library_pick_folder"]],
  ])("%s", async (choice, commands) => {
    const h = harness({ answers: { library_reveal: () => null, library_pick_folder: () => null } });
    await started(h);
    h.calls.length = 0;
    h.choice.handler!(choice as LibraryChoice);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.commands()).toEqual(commands);
  });

  it.each([
    ["a text error as it is", "Not a folder: /x", "Not a folder: /x"],
    ["an Error's message", new Error("broken"), "broken"],
    ["the fallback", {}, "Could not change the library folder."],
  ])("a failed choice shows %s and the toast hides after its own timer, long enough to read", async (_name, error, shown) => {
    const h = harness({ answers: { library_set_location: () => Promise.reject(error) } });
    await started(h);
    h.choice.handler!("local");
    await vi.advanceTimersByTimeAsync(0);
    expect(h.toasts).toEqual([shown]);
    await vi.advanceTimersByTimeAsync(LIBRARY_FAILURE_TOAST_MS - 1);
    expect(h.hidden.toast).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.hidden.toast).toBe(1);
  });
});

describe("scans and saves that cost what changed", () => {
  /** A started library over `live`, in step with a disk that holds the same maps at generation 7. */
  async function inStep(live: Json): Promise<Harness> {
    const h = harness({ live, globals: { __opalWrightLibraryGeneration: 7 } });
    h.answers.library_scan = (args) => (args.commit ? { missing: false, store: null } : { missing: false, store: null, generation: 7, unchanged: true, unreadable: [] });
    await started(h);
    h.calls.length = 0;
    return h;
  }

  it("an unchanged folder costs one call: no store, no apply, no commit, and the generation is sent again", async () => {
    const h = await inStep(store([map("a", "A", 1), map("b", "B", 1)]));
    await h.sync.scanLibrary(false);
    await h.sync.scanLibrary(false);
    expect(h.calls).toEqual([
      { command: "library_scan", args: { commit: false, since: 7 } },
      { command: "library_scan", args: { commit: false, since: 7 } },
    ]);
    expect(h.applied).toEqual([]);
  });

  it("a map changed by another program comes in one scan, merged alone; the other maps stay the same objects", async () => {
    const h = await inStep(store([map("a", "A", 1), map("b", "B", 1), map("c", "C", 1)]));
    const before = (h.win.__mm!.store as Json).maps as Json;
    h.answers.library_scan = (args) =>
      args.commit ? { missing: false, store: null } : { missing: false, generation: 8, delta: true, removed: ["c"], unreadable: [], store: text([map("b", "B elsewhere", 5)], { activeMapId: "a", openTabs: ["a"] }) };
    await h.sync.scanLibrary(false);
    expect(h.commands()).toEqual(["library_scan:look", "library_scan:commit"]);
    const after = (h.win.__mm!.store as Json).maps as Json;
    expect(Object.keys(after)).toEqual(["a", "b"]);
    expect(after.a).toBe(before.a);
    expect((after.b as Json).name).toBe("B elsewhere");
    expect(JSON.parse(h.applied[0]).changed).toEqual(["b"]);
    expect(h.sync.inspect().generation).toBe(8);
    // The next scan asks from the new generation.
    h.answers.library_scan = () => ({ missing: false, store: null, generation: 8, unchanged: true, unreadable: [] });
    await h.sync.scanLibrary(false);
    expect(h.calls.at(-1)!.args).toEqual({ commit: false, since: 8 });
  });

  it.each([
    ["a delta", { delta: true, removed: [] }],
    ["a whole store", {}],
  ])("%s the page cannot apply is not taken: the next scan asks from the old generation", async (_name, kind) => {
    const h = await inStep(store([map("a", "A", 1)]));
    h.win.__opalWrightApplyLibraryStore = () => false;
    h.answers.library_scan = () => ({ missing: false, generation: 9, unreadable: [], store: text([map("a", "A2", 5)]), ...kind });
    await h.sync.scanLibrary(false);
    expect(h.sync.inspect().generation).toBe(7);
  });

  it("a save of the live store sends only the edited map, with every id the page holds", async () => {
    const live = store([map("a", "A", 1), map("b", "B", 1), map("c", "C", 1)], { activeMapId: "a" });
    const h = await inStep(live);
    ((live.maps as Json).b as Json).name = "B renamed";
    ((live.maps as Json).b as Json).modified = 2;
    h.sync.noteSavedLive();
    await h.sync.flushLibrary();
    expect(h.calls).toHaveLength(1);
    const args = h.calls[0].args;
    expect(args.dirtyIds).toEqual(["b"]);
    expect(args.deletedIds).toEqual([]);
    expect(args.mapIds).toEqual(["a", "b", "c"]);
    expect(Object.keys(JSON.parse(args.store as string).maps)).toEqual(["b"]);
    expect(JSON.parse(args.store as string)).toMatchObject({ activeMapId: "a", openTabs: ["a", "b", "c"], trash: [], favorites: [] });

    // Nothing changed since: an empty set of maps, and a deleted map is named.
    delete (live.maps as Json).c;
    live.openTabs = ["a", "b"];
    h.sync.noteSavedLive();
    await h.sync.flushLibrary();
    expect(h.calls[1].args).toMatchObject({ dirtyIds: [], deletedIds: ["c"], mapIds: ["a", "b"] });
  });

  it("a map changed on disk while the page also changed it: the disk's file stays and the page's version is saved beside it", async () => {
    // The other program breaks the file, the user adds a node (the host cannot write it), the other
    // program restores the file with a node of its own, the user adds another node.
    const live = store([map("a", "Plan", 1)]);
    const h = await inStep(live);
    const edit = (text: string, stamp: number) => {
      const m = (h.win.__mm!.store as Json).maps as Json;
      const plan = m.a as Json;
      (plan.nodes as Json)[text] = { id: text, text, parent: "ar" };
      plan.modified = stamp;
      h.sync.noteSavedLive();
    };
    h.answers.library_scan = (args) => (args.commit ? { missing: false, store: null } : { missing: false, generation: 8, delta: true, removed: ["a"], unreadable: [{ file: "Plan.opalwright", id: "a" }], store: text([], { activeMapId: "", openTabs: [] }) });
    await h.sync.scanLibrary(false);
    expect(Object.keys((h.win.__mm!.store as Json).maps as Json)).toEqual(["a"]);  // held while its file is unreadable
    h.answers.library_save = () => ({ recreated: false, written: 0, skipped: ["a"] });
    edit("mine1", 2);
    await h.sync.flushLibrary();
    const theirs = map("a", "Plan", 3);
    (theirs.nodes as Json).theirs = { id: "theirs", text: "theirs", parent: "ar" };
    h.answers.library_scan = (args) => (args.commit ? { missing: false, store: null } : { missing: false, generation: 9, delta: true, removed: [], unreadable: [], store: text([theirs]) });
    edit("mine2", 4);
    await h.sync.flushLibrary();
    h.answers.library_save = () => ({ recreated: false, written: 1, skipped: [] });
    await h.sync.scanLibrary(false);

    const maps = (h.win.__mm!.store as Json).maps as Record<string, Json>;
    expect(Object.keys(maps.a.nodes as Json).sort()).toEqual(["ar", "theirs"]);
    const copyId = Object.keys(maps).find((id) => id !== "a")!;
    expect(maps[copyId].name).toBe("Plan (conflict)");
    expect(Object.keys(maps[copyId].nodes as Json).sort()).toEqual(["ar", "mine1", "mine2"]);
    expect(h.toasts.at(-1)).toBe("This map was also changed by another program. Your version is kept as “Plan (conflict)”.");
    // The copy goes to disk with the next save; the other program's file is not written.
    await h.sync.flushLibrary();
    const save = h.calls.filter((c) => c.command === "library_save").at(-1)!.args;
    expect(save.dirtyIds).toEqual([copyId]);
  });

  it("unreadable map files are named once each time the set changes", async () => {
    const h = await inStep(store([map("a", "A", 1)]));
    const torn = { missing: false, store: null, generation: 7, unchanged: true, unreadable: [{ file: "Torn.opalwright", id: "" }] };
    h.answers.library_scan = () => torn;
    await h.sync.scanLibrary(false);
    await h.sync.scanLibrary(false);
    expect(h.toasts).toEqual(["Could not read the map file Torn.opalwright. It is left as it is and tried again."]);
    h.answers.library_scan = () => ({ ...torn, unreadable: [] });
    await h.sync.scanLibrary(false);
    h.answers.library_scan = () => torn;
    await h.sync.scanLibrary(false);
    expect(h.toasts).toHaveLength(2);
  });
});
