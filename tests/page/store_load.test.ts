import { describe, expect, it, vi } from "vitest";
import { legacyRawHasMaps, libraryAccessIsEmpty, libraryMustNotSeed, loadStore, type LibraryGlobals, type StorageLike } from "../../page/src/store/load";
import { storeIsLocalPointer } from "../../page/src/store/pointer";
import { isSelftestAddress, storageKeys } from "../../page/src/store/keys";
import { makeMap } from "../../page/src/model/records";
import type { StoreRecord } from "../../page/src/model/types";

/** Page storage in memory; `failing` makes every read throw. */
class FakeStorage implements StorageLike {
  items = new Map<string, string>();
  constructor(init: Record<string, string> = {}, private failing = false) {
    for (const [k, v] of Object.entries(init)) this.items.set(k, v);
  }
  getItem(key: string): string | null {
    if (this.failing) throw new Error("storage denied");
    return this.items.has(key) ? (this.items.get(key) as string) : null;
  }
  setItem(key: string, value: string): void {
    this.items.set(key, value);
  }
}

function storeText(names: string[], view = "organic"): string {
  const maps = names.map((n) => ({ ...makeMap(n, ["a", "b"]), view: view as "organic" }));
  const store: StoreRecord = { version: 1, activeMapId: maps[0].id, openTabs: [maps[0].id], favorites: [], trash: [], maps: {} };
  for (const m of maps) store.maps[m.id] = m;
  return JSON.stringify(store);
}

const POINTER = JSON.stringify({ version: 1, storageRole: "local-pointer", libraryMode: true, activeMapId: "mA", openTabs: ["mA", "mB"], favorites: ["mB"], trash: [], maps: {} });
const V3 = "orbitnotes.unified.v3";
const V2 = "orbitnotes.unified.v2";
const readable = (files: number | null) => ({ readable: true, accessError: null, onDiskMapFiles: files });

type Kind = "demo" | "shell" | "stored" | "snapshot" | "old";

interface Case {
  name: string;
  selftest?: boolean;
  globals?: LibraryGlobals;
  stored?: Record<string, string>;
  failing?: boolean;
  kind: Kind;
  names?: string[];
  recovered?: boolean;
  hydrated?: boolean;
  blocked?: boolean;
  active?: string;
  tabs?: string[];
}

const cases: Case[] = [
  { name: "outside the host with nothing stored: the demo", kind: "demo" },
  { name: "outside the host, only the older key holds a store", stored: { [V2]: storeText(["Old"], "classic") }, kind: "old", names: ["Old"] },
  { name: "outside the host, a broken older key: the demo and the toast", stored: { [V2]: "{" }, kind: "demo", recovered: true },
  { name: "stored text that is invalid JSON: the demo and the toast", stored: { [V3]: "{" }, kind: "demo", recovered: true },
  { name: "a stored store that fails normalisation: the demo and the toast", stored: { [V3]: '{"maps":{"m":{}},"activeMapId":"m"}' }, kind: "demo", recovered: true },
  { name: "storage that throws: the demo and the toast", failing: true, kind: "demo", recovered: true },
  { name: "a usable stored store", stored: { [V3]: storeText(["Mine"]) }, kind: "stored", names: ["Mine"] },
  {
    name: "library blocked by an unreadable folder: empty shell, no demo, no toast",
    globals: { __opalWrightUseLibrary: true, __opalWrightLibraryAccess: { readable: false, accessError: "Permission denied" }, __opalWrightLibrarySnapshot: storeText(["Snap"]) },
    stored: { [V3]: "{" },
    kind: "shell", blocked: true, hydrated: false,
  },
  {
    name: "library already marked blocked",
    globals: { __opalWrightUseLibrary: true, __opalWrightLibraryBlocked: true },
    kind: "shell", blocked: true, hydrated: false,
  },
  {
    name: "unreadable without an error text does not block",
    globals: { __opalWrightUseLibrary: true, __opalWrightLibraryAccess: { readable: false, accessError: "" } },
    stored: { [V3]: storeText(["Mine"]) },
    kind: "stored", names: ["Mine"],
  },
  {
    name: "library empty, no snapshot, stored text holds maps: the stored store",
    globals: { __opalWrightUseLibrary: true, __opalWrightLibraryAccess: readable(0), __opalWrightLegacyRaw: storeText(["Mine"]) },
    stored: { [V3]: storeText(["Mine"]) },
    kind: "stored", names: ["Mine"],
  },
  {
    name: "library empty, stored text a pointer: the plain empty shell",
    globals: { __opalWrightUseLibrary: true, __opalWrightLibraryAccess: readable(0), __opalWrightLegacyRaw: POINTER },
    stored: { [V3]: POINTER },
    kind: "shell", hydrated: false, active: "", tabs: [],
  },
  {
    name: "library missing counts as empty even with a file count",
    globals: { __opalWrightUseLibrary: true, __opalWrightLibraryAccess: { readable: true, missing: true, onDiskMapFiles: 4 } },
    stored: { [V3]: storeText(["Mine"]) },
    kind: "shell", hydrated: false,
  },
  {
    name: "library empty with a usable snapshot",
    globals: { __opalWrightUseLibrary: true, __opalWrightLibraryAccess: readable(null), __opalWrightLibrarySnapshot: storeText(["Snap"]) },
    kind: "snapshot", names: ["Snap"], hydrated: true,
  },
  {
    name: "library empty with a broken snapshot",
    globals: { __opalWrightUseLibrary: true, __opalWrightLibraryAccess: readable(0), __opalWrightLibrarySnapshot: "{]" },
    kind: "shell", hydrated: false,
  },
  {
    name: "library with files and a usable snapshot",
    globals: { __opalWrightUseLibrary: true, __opalWrightLibraryAccess: readable(3), __opalWrightLibrarySnapshot: storeText(["Snap", "Two"]) },
    stored: { [V3]: storeText(["Mine"]) },
    kind: "snapshot", names: ["Snap", "Two"], hydrated: true,
  },
  {
    name: "library with files, no snapshot, stored pointer: shell with the pointer's tabs",
    globals: { __opalWrightUseLibrary: true, __opalWrightLibraryAccess: readable(3), __opalWrightLibrarySnapshot: "" },
    stored: { [V3]: POINTER },
    kind: "shell", hydrated: false, active: "mA", tabs: ["mA", "mB"],
  },
  {
    name: "library with files and a broken snapshot falls through to storage",
    globals: { __opalWrightUseLibrary: true, __opalWrightLibraryAccess: readable(3), __opalWrightLibrarySnapshot: "[]x" },
    stored: { [V3]: storeText(["Mine"]) },
    kind: "stored", names: ["Mine"],
  },
  {
    name: "a snapshot outside library mode is used without hydrating",
    globals: { __opalWrightLibrarySnapshot: storeText(["Snap"]) },
    kind: "snapshot", names: ["Snap"], hydrated: undefined,
  },
  {
    name: "a self-test ignores the globals and uses its own keys",
    selftest: true,
    globals: { __opalWrightUseLibrary: true, __opalWrightLibraryBlocked: true, __opalWrightLibrarySnapshot: storeText(["Snap"]) },
    stored: { [V3]: storeText(["Mine"]), "orbitnotes.unified.selftest.v3": storeText(["Test"]) },
    kind: "stored", names: ["Test"], hydrated: undefined,
  },
];

describe("loadStore", () => {
  it.each(cases)("$name", (c) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const globals: LibraryGlobals = { ...c.globals };
    const storage = new FakeStorage(c.stored, c.failing);
    const { store, storageRecovered } = loadStore({ selftest: !!c.selftest, globals, storage: () => storage });
    const names = Object.values(store.maps).map((m) => m.name);
    if (c.kind === "demo") {
      expect(names).toEqual(["Kyoto in autumn", "Launch plan", "Reading list", "Home renovation"]);
      expect(store.openTabs).toHaveLength(3);
      expect(store.maps[store.activeMapId].name).toBe("Kyoto in autumn");
      expect(store.maps[store.favorites[0]].name).toBe("Launch plan");
    } else if (c.kind === "shell") {
      expect(store).toMatchObject({ version: 1, maps: {}, trash: [], activeMapId: c.active ?? "", openTabs: c.tabs ?? [] });
    } else {
      expect(names).toEqual(c.names);
    }
    if (c.kind === "old") expect(Object.values(store.maps).every((m) => m.view === "organic")).toBe(true);
    expect(storageRecovered).toBe(!!c.recovered);
    expect(globals.__opalWrightLibraryHydrated).toBe(c.hydrated);
    expect(globals.__opalWrightLibraryBlocked).toBe(c.blocked ?? c.globals?.__opalWrightLibraryBlocked);
    // The older generation stays where it was.
    if (c.stored?.[V2]) expect(storage.items.get(V2)).toBe(c.stored[V2]);
  });

  it("lets go of the snapshot text once it has been read, outside a self-test", () => {
    const text = storeText(["Snap"]);
    const globals: LibraryGlobals = { __opalWrightUseLibrary: true, __opalWrightLibraryAccess: readable(3), __opalWrightLibrarySnapshot: text };
    const names = (g: LibraryGlobals) => Object.values(loadStore({ selftest: false, globals: g, storage: () => new FakeStorage({}) }).store.maps).map((m) => m.name);
    expect(names(globals)).toEqual(["Snap"]);
    expect("__opalWrightLibrarySnapshot" in globals).toBe(false);
    // A global that can only be read is left in place without an error.
    const fixed = Object.defineProperty({ __opalWrightUseLibrary: true }, "__opalWrightLibrarySnapshot", { value: text, writable: false, configurable: false });
    expect(names(fixed)).toEqual(["Snap"]);
    // A self-test never reads it, so it stays.
    const test: LibraryGlobals = { __opalWrightLibrarySnapshot: text };
    loadStore({ selftest: true, globals: test, storage: () => new FakeStorage({}) });
    expect(test.__opalWrightLibrarySnapshot).toBe(text);
  });

  it("keeps unreadable stored text before the demo replaces it, never over an earlier copy", () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const storage = new FakeStorage({ [V3]: "{ broken" });
    const first = loadStore({ selftest: false, globals: {}, storage: () => storage, now: () => 1000 });
    expect(first.unreadableKeptAs).toBe("orbitnotes.unified.v3.unreadable");
    expect(storage.items.get("orbitnotes.unified.v3.unreadable")).toBe("{ broken");

    // The same text again is not copied twice.
    loadStore({ selftest: false, globals: {}, storage: () => storage, now: () => 2000 });
    expect([...storage.items.keys()].filter((k) => k.includes("unreadable"))).toHaveLength(1);

    storage.setItem(V3, '{"maps":{"m":{"rootId":"gone","nodes":{}}},"activeMapId":"m"}');
    const third = loadStore({ selftest: false, globals: {}, storage: () => storage, now: () => 3000 });
    expect(third.storageRecovered).toBe(true);
    expect(third.unreadableKeptAs).toBe("orbitnotes.unified.v3.unreadable.3000");
    expect(storage.items.get("orbitnotes.unified.v3.unreadable")).toBe("{ broken");
    expect(storage.items.get("orbitnotes.unified.v3.unreadable.3000")).toContain('"gone"');
  });

  it("still starts with the demo when the copy cannot be written", () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const storage = new FakeStorage({ [V3]: "{" });
    storage.setItem = () => {
      throw new Error("quota");
    };
    const out = loadStore({ selftest: false, globals: {}, storage: () => storage });
    expect([out.storageRecovered, out.unreadableKeptAs, Object.keys(out.store.maps).length]).toEqual([true, undefined, 4]);
  });
});

describe("library checks", () => {
  it.each([
    { access: undefined, want: false },
    { access: { readable: false, onDiskMapFiles: 0 }, want: false },
    { access: { readable: true }, want: false },
    { access: { readable: true, onDiskMapFiles: null }, want: true },
    { access: { readable: true, onDiskMapFiles: "0" }, want: true },
    { access: { readable: true, onDiskMapFiles: 2 }, want: false },
    { access: { readable: true, onDiskMapFiles: 2, missing: true }, want: true },
  ])("libraryAccessIsEmpty($access) is $want", ({ access, want }) => {
    expect(libraryAccessIsEmpty(access)).toBe(want);
  });

  it.each([
    { selftest: false, globals: { __opalWrightUseLibrary: true, __opalWrightLibraryBlocked: true }, want: true },
    { selftest: true, globals: { __opalWrightUseLibrary: true, __opalWrightLibraryBlocked: true }, want: false },
    { selftest: false, globals: { __opalWrightUseLibrary: "true", __opalWrightLibraryBlocked: true }, want: false },
    { selftest: false, globals: { __opalWrightUseLibrary: true, __opalWrightLibraryAccess: { readable: false, accessError: "denied" } }, want: true },
    { selftest: false, globals: { __opalWrightUseLibrary: true, __opalWrightLibraryAccess: { readable: 0, accessError: "denied" } }, want: false },
  ])("libraryMustNotSeed %#", ({ selftest, globals, want }) => {
    expect(libraryMustNotSeed(selftest, globals)).toBe(want);
  });

  it.each([
    { raw: null, want: false },
    { raw: "", want: false },
    { raw: "{", want: false },
    { raw: POINTER, want: false },
    { raw: '{"maps":{}}', want: false },
    { raw: '{"maps":{"m":{}}}', want: true },
    { raw: '{"libraryMode":true,"maps":{"m":{}}}', want: true },
  ])("legacyRawHasMaps($raw) is $want", ({ raw, want }) => {
    expect(legacyRawHasMaps(raw)).toBe(want);
  });

  it("recognises pointers by its own rule or the chrome script's", () => {
    expect([
      storeIsLocalPointer({ libraryMode: true }, undefined),
      storeIsLocalPointer({ libraryMode: true, maps: {} }, undefined),
      storeIsLocalPointer({ libraryMode: 1, maps: { m: {} } }, undefined),
      storeIsLocalPointer({ maps: {} }, undefined),
      storeIsLocalPointer({ maps: {} }, () => true),
    ]).toEqual([true, true, false, false, true]);
  });

  it("picks the keys by run mode", () => {
    expect(storageKeys(false)).toMatchObject({ STORAGE_KEY: V3, LEGACY_STORAGE_KEY: V2 });
    expect(storageKeys(true)).toMatchObject({
      STORAGE_KEY: "orbitnotes.unified.selftest.v3",
      LEGACY_STORAGE_KEY: "orbitnotes.unified.selftest.v2",
      SELFTEST_PHASE_KEY: "orbitnotes.unified.selftest.phase",
    });
    expect([isSelftestAddress("?selftest=1"), isSelftestAddress("?selftest"), isSelftestAddress("?x=selftest")]).toEqual([true, true, false]);
  });
});
