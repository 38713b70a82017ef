import { describe, expect, it } from "vitest";
import { libraryHooks, type LibraryHookDeps } from "../../page/src/save/library-hooks";
import type { SavePath } from "../../page/src/save/save-path";
import type { MapRecord, StoreRecord } from "../../page/src/model/types";
import { namedMap, storeOf } from "./editing_fixtures";

function rig(opts: { selftest?: boolean; library?: boolean; selected?: string | null; hasSize?: () => boolean } = {}) {
  const log: string[] = [];
  const frames: (() => void)[] = [];
  let store: StoreRecord | null = null;
  let selected: string | null = opts.selected ?? null;
  const globals: LibraryHookDeps["globals"] = { __opalWrightUseLibrary: opts.library ?? true };
  const deps: LibraryHookDeps = {
    selftest: !!opts.selftest,
    globals,
    savePath: { onLibraryDiskSaved: () => log.push("saved"), setSaveBlocked: () => log.push("blocked") } as unknown as SavePath,
    setStore: (s) => void (store = s),
    currentMap: () => (store ? (store.maps[store.activeMapId] as MapRecord | undefined) : undefined),
    selected: () => selected,
    selectOnly: (id) => {
      selected = id;
      log.push("select:" + id);
    },
    ensurePlaced: () => void log.push("ensurePlaced"),
    renderAll: () => void log.push("renderAll"),
    outlineShown: () => false,
    bootLog: (line) => void log.push(line.split(" ")[0]),
    renderMetrics: () => ({}),
    canvasHasSize: opts.hasSize ?? (() => true),
    fitView: () => void log.push("fit"),
    requestFrame: (fn) => void frames.push(fn),
  };
  const runFrames = (n: number) => {
    for (let i = 0; i < n; i++) {
      const now = frames.splice(0);
      now.forEach((f) => f());
    }
  };
  return { hooks: libraryHooks(deps), log, globals, runFrames, get selected() { return selected; } };
}

const disk = () => JSON.stringify(storeOf(namedMap("m1", [["r", null, "Disk"], ["a", "r"]])));

describe("applying a store from disk", () => {
  it.each<[string, Parameters<typeof rig>[0], unknown]>([
    ["refused in self-test mode", { selftest: true }, disk()],
    ["refused outside library mode", { library: false }, disk()],
    ["refused for invalid JSON", {}, "{"],
    ["refused for a store that fails normalisation", {}, JSON.stringify({ maps: { m: { id: "m" } }, activeMapId: "m" })],
  ])("%s", (_name, opts, raw) => {
    const r = rig(opts);
    expect(r.hooks.applyLibraryStore(raw)).toBe(false);
    expect(r.log).toEqual([]);
  });

  it("a store whose active map lacks the selected node selects its root alone, places, renders and refreshes", () => {
    const r = rig({ selected: "gone" });
    expect(r.hooks.applyLibraryStore(disk())).toBe(true);
    expect(r.globals.__opalWrightLibraryHydrated).toBe(true);
    expect(r.selected).toBe("r");
    expect(r.log).toEqual(["select:r", "ensurePlaced", "renderAll"]);
    r.runFrames(1);
    expect(r.log).toHaveLength(3);
    r.runFrames(1);
    expect(r.log.slice(3)).toEqual(["refreshMapView", "ensurePlaced", "renderAll"]);
    r.runFrames(1);
    expect(r.log.at(-1)).toBe("fit");
  });

  it("a surviving selection stays", () => {
    const r = rig({ selected: "a" });
    r.hooks.applyLibraryStore(disk());
    expect(r.selected).toBe("a");
  });
});

describe("refreshing the map view", () => {
  it("with a zero-size canvas it fits at once, retries each frame, and fits once the canvas has a size", () => {
    let size = false;
    const r = rig({ selected: "r", hasSize: () => size });
    r.hooks.applyLibraryStore(disk());
    r.runFrames(2);
    expect(r.log.filter((l) => l === "fit")).toHaveLength(1);
    r.hooks.refreshMapView(); // a second refresh while a retry is pending schedules no second retry
    r.runFrames(3);
    const refreshes = r.log.filter((l) => l === "refreshMapView").length;
    size = true;
    r.runFrames(1);
    expect(r.log.filter((l) => l === "refreshMapView").length).toBe(refreshes + 1);
    r.runFrames(1);
    expect(r.log.at(-1)).toBe("fit");
  });
});
