import { describe, expect, it } from "vitest";
import { createDispatcher, type CommandEnv, type ModalOverlay } from "../../page/src/commands/dispatcher";
import { commandGroup } from "../../page/src/commands/ids";
import type { MenuSnapshot } from "../../page/src/commands/snapshot";
import type { MapRecord, StoreRecord } from "../../page/src/model/types";
import { storeOf } from "./editing_fixtures";
import { mapOf } from "./model_fixtures";

/** The page as the fake shows it; tests change it before running a command. */
interface FakePage {
  store: StoreRecord;
  viewMode: "map" | "outline";
  selected: string | null;
  selectedIds: Set<string>;
  overlays: Set<ModalOverlay>;
  typing: boolean;
  gesture: boolean;
  saveWorks: boolean;
  nothingToSave: boolean;
  focusMode: boolean;
  libraryShown: boolean;
}

function mapNamed(id: string): MapRecord {
  const map = mapOf([
    ["root", null],
    ["a", "root"],
    ["a1", "a"],
  ]);
  return { ...map, id, name: id };
}

function fake(over: Partial<FakePage> = {}) {
  const page: FakePage = {
    store: storeOf(mapNamed("m1"), mapNamed("m2"), mapNamed("m3")),
    viewMode: "map",
    selected: "a",
    selectedIds: new Set(["a"]),
    overlays: new Set(),
    typing: false,
    gesture: false,
    saveWorks: true,
    nothingToSave: false,
    focusMode: false,
    libraryShown: true,
    ...over,
  };
  const log: string[] = [];
  const snapshots: MenuSnapshot[] = [];
  const call =
    (name: string) =>
    (...args: unknown[]) => {
      log.push(args.length ? `${name}:${args.map((a) => String(a)).join(",")}` : name);
      return null;
    };
  const env: CommandEnv = {
    store: () => page.store,
    viewMode: () => page.viewMode,
    selected: () => page.selected,
    selectedIds: () => page.selectedIds,
    focusMode: () => page.focusMode,
    libraryShown: () => page.libraryShown,
    inspectorVisible: () => false,
    historyDepth: () => ({ undo: 1, redo: 0 }),
    overlayShown: (id) => page.overlays.has(id),
    typing: () => page.typing,
    fieldCan: () => true,
    fieldStep: call("fieldStep"),
    gestureBusy: () => page.gesture,
    closeMenus: call("closeMenus"),
    hideContextMenu: call("hideContextMenu"),
    closeLibMenu: call("closeLibMenu"),
    hideAbout: () => {
      log.push("hideAbout");
      page.overlays.delete("aboutOverlay");
    },
    paletteIsOpen: () => page.overlays.has("paletteOverlay"),
    closePalette: () => {
      log.push("closePalette");
      page.overlays.delete("paletteOverlay");
    },
    findIsOpen: () => page.overlays.has("findOverlay"),
    closeFind: () => {
      log.push("closeFind");
      page.overlays.delete("findOverlay");
    },
    showToast: call("toast"),
    flushActiveDocument: (requireSave) => {
      log.push(`flush:${requireSave}`);
      return page.overlays.size === 0 && (page.saveWorks || !requireSave);
    },
    nothingToSave: () => page.nothingToSave,
    saveNow: call("saveNow"),
    finish: call("finish"),
    dispatchState: (s) => {
      log.push("publish");
      snapshots.push(s);
    },
    undo: call("undo"),
    redo: call("redo"),
    newMap: call("newMap"),
    openMap: call("openMap"),
    closeTab: call("closeTab"),
    startTabEdit: call("startTabEdit"),
    importMap: call("importMap"),
    exportMap: call("exportMap"),
    openFind: call("openFind"),
    openPalette: (q) => void log.push(`openPalette:"${q}"`),
    openQuickEntry: call("openQuickEntry"),
    showInspectorSection: call("showInspectorSection"),
    setFocusMode: (on) => {
      log.push(`setFocusMode:${on}`);
      page.focusMode = on;
    },
    toggleLibrary: call("toggleLibrary"),
    toggleInspector: call("toggleInspector"),
    focusLibrarySearch: call("focusLibrarySearch"),
    setView: call("setView"),
    setMapView: call("setMapView"),
    arrange: call("arrange"),
    addChild: (id) => {
      log.push(`addChild:${id}`);
      return "new1";
    },
    addSibling: (id) => {
      log.push(`addSibling:${id}`);
      return "new2";
    },
    startEdit: call("startEdit"),
    deleteSelection: call("deleteSelection"),
    deleteNode: call("deleteNode"),
    toggleFold: call("toggleFold"),
    openColorMenu: call("openColorMenu"),
    applyShape: call("applyShape"),
  };
  const d = createDispatcher(env);
  /** Runs one command; the calls it made after the three menu closings every command starts with. */
  const run = (command: string): string[] => {
    log.length = 0;
    d.runAppCommand(command);
    expect(log.slice(0, 3)).toEqual(["closeMenus", "hideContextMenu", "closeLibMenu"]);
    return log.slice(3);
  };
  return { page, run, snapshots, dispatcher: d };
}

describe("command groups", () => {
  it.each([
    ["undo", "history"],
    ["redo", "history"],
    ["quit", "document"],
    ["close-tab", "document"],
    ["export-md", "document"],
    ["open-map:m1", "document"],
    ["open-map:", "document"],
    ["help", "overlay"],
    ["quick-entry", "overlay"],
    ["shape:oval", "map"],
    ["arrange-branch", "map"],
    ["menu-new-map", "map"],
    ["", "map"],
  ])("%s is a %s command", (id, group) => {
    expect(commandGroup(id)).toBe(group);
  });
});

describe("runAppCommand guards", () => {
  it.each([
    ["a question is open", "confirmOverlay"],
    ["quick entry is open", "quickEntryOverlay"],
  ] as const)("a close while %s only shows the toast", (_label, overlay) => {
    for (const command of ["close-tab", "close-window", "quit"]) {
      const { run } = fake({ overlays: new Set([overlay]) });
      expect(run(command)).toEqual(["toast:Finish or cancel the dialog before closing."]);
    }
  });

  it("a close with the palette, find and About open closes them, saves and finishes", () => {
    const { run } = fake({ overlays: new Set(["paletteOverlay", "findOverlay", "aboutOverlay"]) });
    expect(run("quit")).toEqual(["closePalette", "closeFind", "hideAbout", "closeMenus", "flush:true", "finish:quit", "publish"]);
  });

  it("any other command behind a sheet is dropped without a word", () => {
    for (const command of ["save", "new-map", "find", "palette", "child", "open-map:m2", "nonsense"]) {
      const { run } = fake({ overlays: new Set(["aboutOverlay"]) });
      expect(run(command)).toEqual([]);
    }
  });

  it("undo and redo go to a focused field's own history, else to the map unless a sheet or gesture holds it", () => {
    expect(fake({ typing: true }).run("undo")).toEqual(["fieldStep:undo", "publish"]);
    expect(fake({ typing: true, overlays: new Set(["paletteOverlay"]) }).run("redo")).toEqual(["fieldStep:redo", "publish"]);
    expect(fake().run("redo")).toEqual(["redo", "publish"]);
    expect(fake({ gesture: true }).run("undo")).toEqual(["publish"]);
    expect(fake({ overlays: new Set(["confirmOverlay"]) }).run("undo")).toEqual(["publish"]);
  });

  it("a refused save drops the document command and shows the window, but an export still runs", () => {
    expect(fake({ saveWorks: false }).run("save")).toEqual(["flush:true", "finish:show-window"]);
    expect(fake({ saveWorks: false }).run("new-map")).toEqual(["flush:true", "finish:show-window"]);
    expect(fake({ saveWorks: false }).run("quit")).toEqual(["hideAbout", "closeMenus", "flush:true", "finish:show-window"]);
    expect(fake({ saveWorks: false }).run("export-json")).toEqual(["flush:false", "exportMap:json", "publish"]);
    expect(fake({ saveWorks: true }).run("save")).toEqual(["flush:true", "toast:Saved locally", "publish"]);
  });

  it("when the library cannot take the store at all, every document command but save goes ahead", () => {
    const blocked = { saveWorks: false, nothingToSave: true };
    expect(fake(blocked).run("quit")).toEqual(["hideAbout", "closeMenus", "flush:true", "finish:quit", "publish"]);
    const single = fake(blocked);
    single.page.store.openTabs = ["m1"];
    expect(single.run("close-tab")).toEqual(["hideAbout", "closeMenus", "flush:true", "finish:close-window", "publish"]);
    expect(fake(blocked).run("new-map")).toEqual(["flush:true", "newMap", "publish"]);
    expect(fake(blocked).run("save")).toEqual(["flush:true", "finish:show-window"]);
  });

  it("map and node commands wait while typing or dragging", () => {
    expect(fake({ typing: true }).run("child")).toEqual([]);
    expect(fake({ gesture: true }).run("library")).toEqual([]);
    expect(fake({ typing: true }).run("find")).toEqual(["openFind"]);
  });
});

describe("runAppCommand actions", () => {
  it("close-tab closes the current tab and saves again, or with one tab finishes close-window", () => {
    const many = fake();
    many.page.store.activeMapId = "m2";
    expect(many.run("close-tab")).toEqual(["hideAbout", "closeMenus", "flush:true", "closeTab:m2", "saveNow", "publish"]);
    const one = fake();
    one.page.store.openTabs = ["m1"];
    expect(one.run("close-tab")).toEqual(["hideAbout", "closeMenus", "flush:true", "finish:close-window", "publish"]);
    expect(fake().run("close-window")).toEqual(["hideAbout", "closeMenus", "flush:true", "finish:close-window", "publish"]);
  });

  it.each([
    ["next-tab", "m3", "m1"],
    ["previous-tab", "m1", "m3"],
    ["next-tab", "m1", "m2"],
    ["next-tab", "gone", "m1"],
    ["previous-tab", "gone", "m2"],
  ])("%s from %s opens %s", (command, active, expected) => {
    const f = fake();
    f.page.store.activeMapId = active;
    expect(f.run(command)).toEqual(["flush:true", `openMap:${expected}`, "publish"]);
  });

  it("open-map opens a live map; a trashed or unknown id only flushes and publishes", () => {
    const f = fake();
    f.page.store.trash = ["m3"];
    expect(f.run("open-map:m2")).toEqual(["flush:true", "openMap:m2", "publish"]);
    expect(f.run("open-map:m3")).toEqual(["flush:true", "publish"]);
    expect(f.run("open-map:nope")).toEqual(["flush:true", "publish"]);
    expect(f.run("open-map:")).toEqual(["flush:true", "publish"]);
  });

  it("open-library leaves focus mode, shows a hidden library and focuses its search", () => {
    expect(fake({ focusMode: true, libraryShown: false }).run("open-library")).toEqual(["flush:true", "setFocusMode:false", "toggleLibrary", "focusLibrarySearch", "publish"]);
    expect(fake({ libraryShown: true }).run("open-library")).toEqual(["flush:true", "focusLibrarySearch", "publish"]);
  });

  it("sheets open without a publish of their own; help publishes", () => {
    expect(fake().run("palette")).toEqual([`openPalette:""`]);
    expect(fake().run("quick-entry")).toEqual(["openQuickEntry"]);
    expect(fake().run("shortcuts")).toEqual(["showInspectorSection:help", "publish"]);
  });

  it.each([
    ["child", "a", "map", ["addChild:a", "startEdit:new1"]],
    ["sibling", "a", "map", ["addSibling:a", "startEdit:new2"]],
    ["sibling", "root", "map", []],
    ["delete-node", "root", "map", []],
    ["delete-node", "a", "map", ["deleteNode:a"]],
    ["fold", "a1", "map", []],
    ["fold", "a", "map", ["toggleFold:a"]],
    ["note", "a", "map", ["showInspectorSection:props,inspNote"]],
    ["color", "a", "map", ["openColorMenu:a"]],
    ["shape:oval", "a", "map", ["applyShape:oval"]],
    ["shape:default", "a", "map", ["applyShape:default"]],
    ["shape:star", "a", "map", []],
    ["arrange-branch", "a", "map", ["arrange:a"]],
    ["arrange-branch", "a", "outline", []],
    ["arrange-branch", "root", "map", []],
    ["arrange-map", null, "map", ["arrange:null"]],
    ["arrange-map", null, "outline", []],
    ["view-classic", null, "outline", []],
    ["view-organic", null, "map", ["setMapView:organic"]],
    ["view-outline", null, "map", ["setView:outline"]],
    ["focus", null, "map", ["setFocusMode:true"]],
    ["rename-node", null, "map", []],
    ["rename-node", "ghost", "map", []],
    ["nonsense", "a", "map", []],
  ] as const)("%s with %s selected in the %s view", (command, selected, viewMode, expected) => {
    const f = fake({ selected, viewMode, selectedIds: new Set(selected ? [selected] : []) });
    expect(f.run(command)).toEqual([...expected, "publish"]);
  });

  it("delete-node with several nodes highlighted deletes the selection", () => {
    expect(fake({ selected: "a", selectedIds: new Set(["a", "a1"]) }).run("delete-node")).toEqual(["deleteSelection", "publish"]);
  });
});

describe("menu state", () => {
  it("the snapshot follows the page: a modal sheet disables map commands, closing re-enables them", () => {
    const f = fake();
    expect(f.dispatcher.snapshot().enabled).toContain("child");
    f.page.overlays.add("paletteOverlay");
    const modal = f.dispatcher.snapshot();
    expect(modal.enabled).toEqual(["close-tab", "close-window", "quit"]);
    f.page.typing = true;
    expect(f.dispatcher.snapshot().enabled).toEqual(["close-tab", "close-window", "quit", "undo", "redo"]);
  });
});
