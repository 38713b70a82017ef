/** A fake editor for the import jobs: a store, the real import bundle's readers and normalisation, and recorded calls. */
import { parseImportToMap } from "../../src/import/index";
import { safeColor } from "../../src/import/to-map";
import { decodeBytes } from "../../src/import/text";
import type { ImportBundle, ImportEnvironment, LibraryHooks } from "../../page/src/import-jobs/environment";
import { normalizeMapData } from "../../page/src/model/normalize";
import type { StoreRecord } from "../../page/src/model/types";

export interface FakeEditor {
  env: ImportEnvironment;
  store: StoreRecord;
  calls: string[];
  toasts: string[];
  /** The toasts among `toasts` shown as failures, which stay long enough to read. */
  failures: string[];
  errors: string[];
  library: LibraryHooks & { holds: number };
  bundle: ImportBundle | undefined;
  /** When set, the next digests wait for this promise before answering. */
  digestGate: Promise<void> | null;
  /** What `env.bundleLoaded` answers: the bundle's load still under way when it is pending. */
  bundleLoad: Promise<void>;
  modalOpen: boolean;
}

/** A digest that tells byte strings apart (a test stand-in for SHA-256). */
export function fakeDigest(bytes: Uint8Array): string {
  return `d-${Array.from(bytes).join(".")}`;
}

export function fakeEditor(): FakeEditor {
  let n = 0;
  const store: StoreRecord = { version: 1, activeMapId: "", openTabs: [], favorites: [], trash: [], maps: {} };
  const fake: FakeEditor = {
    store,
    calls: [],
    toasts: [],
    failures: [],
    errors: [],
    library: { holds: 0 },
    bundle: undefined,
    digestGate: null,
    bundleLoad: Promise.resolve(),
    modalOpen: false,
    env: undefined as unknown as ImportEnvironment,
  };
  fake.library.holdLibraryScan = () => {
    fake.library.holds++;
  };
  fake.library.releaseLibraryScan = () => {
    fake.library.holds = Math.max(0, fake.library.holds - 1);
  };
  fake.library.flushLibrary = async () => {
    fake.calls.push("flushLibrary");
  };
  fake.library.noteSessionMap = (id) => fake.calls.push(`noteSessionMap ${id}`);
  fake.bundle = {
    importFileDigest: async (bytes) => {
      if (fake.digestGate) await fake.digestGate;
      return fakeDigest(bytes);
    },
    decodeBytes,
    parseImportToMap: (input, ctx) => parseImportToMap(input, ctx),
    safeColor,
  };
  fake.env = {
    store: () => store,
    bundle: () => fake.bundle,
    bundleLoaded: () => fake.bundleLoad,
    library: () => fake.library,
    showToast: (m) => fake.toasts.push(m),
    showFailure: (m) => {
      fake.toasts.push(m);
      fake.failures.push(m);
    },
    saveNow: () => fake.calls.push("saveNow"),
    flushActiveDocument: (requireSave) => {
      fake.calls.push(`flushActiveDocument ${requireSave}`);
      return !fake.modalOpen;
    },
    openMap: (id, options) => fake.calls.push(`openMap ${id}${options?.persist === false ? " persist=false" : ""}`),
    focusLibraryMap: (id) => fake.calls.push(`focusLibraryMap ${id}`),
    refreshMapView: () => fake.calls.push("refreshMapView"),
    arrange: (scope) => fake.calls.push(`arrange ${scope}`),
    normalizeMapData: (map, id) => normalizeMapData(map, id),
    uid: (prefix) => `${prefix}${++n}`,
    now: () => 1_700_000_000_000,
    colors: () => ["#4C5BD4", "#128C86"],
    logError: (message) => fake.errors.push(message),
  };
  return fake;
}

export const enc = (s: string): Uint8Array => new TextEncoder().encode(s);

/** Lets every pending promise callback run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}
