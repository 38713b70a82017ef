import { describe, expect, it } from "vitest";
import { onKeydown, isTypingTarget, type KeyboardHost } from "../../page/src/editing/keyboard";
import { decideKey, type KeyContext, type KeyInput } from "../../page/src/editing/keys";
import { COLORS } from "../../page/src/model/vocabulary";
import { fakeEditor, namedMap, sceneAt, storeOf } from "./editing_fixtures";

const idle: KeyContext = { confirmOpen: false, typing: false, inLibrary: false, sheetOpen: false, onButton: false };

/** [case, key input, context changes, expected action (kind plus fields), default suppressed, canvas focused first] */
type Row = [string, KeyInput, Partial<KeyContext>, Record<string, unknown>, boolean, boolean?];

describe("the keyboard rule order", () => {
  const rows: Row[] = [
    ["the confirmation sheet takes every key", { key: "Tab" }, { confirmOpen: true }, { kind: "confirm" }, false],
    ["mod+K opens the palette, also while typing", { key: "k", metaKey: true }, { typing: true }, { kind: "command", name: "palette" }, true],
    ["Ctrl+F opens find", { key: "f", ctrlKey: true }, {}, { kind: "command", name: "find" }, true],
    ["mod+Shift+I imports", { key: "I", metaKey: true, shiftKey: true }, {}, { kind: "command", name: "import" }, true],
    ["mod+Z in the map undoes", { key: "z", metaKey: true }, {}, { kind: "command", name: "undo" }, true],
    ["mod+Shift+Z in the map redoes", { key: "Z", ctrlKey: true, shiftKey: true }, {}, { kind: "command", name: "redo" }, true],
    ["mod+Z in a text field is left to the field", { key: "z", ctrlKey: true }, { typing: true }, { kind: "field-undo" }, false],
    ["Cmd+Ctrl+S toggles the library", { key: "s", metaKey: true, ctrlKey: true }, {}, { kind: "command", name: "library" }, true],
    ["Ctrl+Shift+S toggles the library", { key: "S", ctrlKey: true, shiftKey: true }, {}, { kind: "command", name: "library" }, true],
    ["Cmd+Shift+S saves", { key: "S", metaKey: true, shiftKey: true }, {}, { kind: "command", name: "save" }, true],
    ["mod+S saves", { key: "s", ctrlKey: true }, {}, { kind: "command", name: "save" }, true],
    ["mod+N makes a map", { key: "n", metaKey: true }, {}, { kind: "command", name: "new-map" }, true],
    ["mod+O opens the library", { key: "o", metaKey: true }, {}, { kind: "command", name: "open-library" }, true],
    ["mod+W closes the tab", { key: "w", metaKey: true }, {}, { kind: "command", name: "close-tab" }, true],
    ["mod+Shift+W closes the window", { key: "W", metaKey: true, shiftKey: true }, {}, { kind: "command", name: "close-window" }, true],
    ["mod+1 switches to Classic", { key: "1", metaKey: true }, {}, { kind: "view", view: "classic" }, true],
    ["mod+2 by its code on a shifted layout", { key: "é", code: "Digit2", ctrlKey: true }, {}, { kind: "view", view: "organic" }, true],
    ["mod+Alt+L by its code arranges the branch", { key: "¬", code: "KeyL", metaKey: true, altKey: true }, {}, { kind: "arrange-branch" }, true],
    ["mod+Shift+L arranges the map", { key: "L", metaKey: true, shiftKey: true }, {}, { kind: "arrange-map" }, true],
    ["Ctrl+Alt+C cycles the colour", { key: "c", code: "KeyC", ctrlKey: true, altKey: true }, {}, { kind: "cycle-color" }, true],
    ["mod+\\ toggles focus mode", { key: "\\", metaKey: true }, {}, { kind: "focus-mode" }, true],
    ["mod+1 in a text field is left to the field, as the menu greys Classic", { key: "1", ctrlKey: true }, { typing: true }, { kind: "none" }, false],
    ["mod+2 with a sheet open leaves the drawing", { key: "2", ctrlKey: true }, { sheetOpen: true }, { kind: "none" }, false],
    ["mod+Alt+L in a text field arranges nothing", { key: "l", ctrlKey: true, altKey: true }, { typing: true }, { kind: "none" }, false],
    ["mod+Shift+L in the palette arranges nothing", { key: "L", ctrlKey: true, shiftKey: true }, { typing: true, sheetOpen: true }, { kind: "none" }, false],
    ["Ctrl+Alt+C in a text field colours nothing", { key: "c", ctrlKey: true, altKey: true }, { typing: true }, { kind: "none" }, false],
    ["mod+\\ in a text field leaves focus mode", { key: "\\", ctrlKey: true }, { typing: true }, { kind: "none" }, false],
    ["mod+0 resets the zoom", { key: "0", ctrlKey: true }, {}, { kind: "zoom", action: "reset" }, true],
    ["mod+Numpad0 resets the zoom", { key: "Insert", code: "Numpad0", ctrlKey: true }, {}, { kind: "zoom", action: "reset" }, true],
    ["mod+- zooms out", { key: "-", metaKey: true }, {}, { kind: "zoom", action: "smaller" }, true],
    ["mod+= zooms in", { key: "=", metaKey: true }, {}, { kind: "zoom", action: "larger" }, true],
    ["mod+Alt+0 is neither a map zoom nor a fit", { key: "0", metaKey: true, altKey: true }, {}, { kind: "none" }, false],
    ["Escape goes to the layers", { key: "Escape" }, {}, { kind: "escape" }, false],
    ["Escape in a text field too (the handler blurs it)", { key: "Escape" }, { typing: true }, { kind: "escape" }, false],
    ["no map key while typing", { key: "Tab" }, { typing: true }, { kind: "none" }, false],
    ["no map key from the library tree", { key: "Delete" }, { inLibrary: true }, { kind: "none" }, false],
    ["with the About sheet open Tab and Delete leave the map alone", { key: "Delete" }, { sheetOpen: true }, { kind: "none" }, false],
    ["Space on a focused button stays with the button", { key: " " }, { onButton: true }, { kind: "none" }, false],
    ["an arrow on a focused button moves the focus to the canvas and walks", { key: "ArrowLeft" }, { onButton: true }, { kind: "move", direction: "left" }, true, true],
    ["Tab adds a child", { key: "Tab" }, {}, { kind: "add-child" }, true],
    ["a repeated Tab is swallowed", { key: "Tab", repeat: true }, {}, { kind: "repeat-ignored" }, true],
    ["Enter adds a sibling behind", { key: "Enter" }, {}, { kind: "add-sibling", before: false }, true],
    ["Shift+Enter adds a sibling in front", { key: "Enter", shiftKey: true }, {}, { kind: "add-sibling", before: true }, true],
    ["a repeated Enter is swallowed", { key: "Enter", repeat: true }, {}, { kind: "repeat-ignored" }, true],
    ["Space folds", { key: " " }, {}, { kind: "fold" }, true],
    ["a repeated Space is swallowed", { key: " ", repeat: true }, {}, { kind: "repeat-ignored" }, true],
    ["F2 renames, repeats not filtered", { key: "F2", repeat: true }, {}, { kind: "rename" }, true],
    ["Backspace deletes", { key: "Backspace" }, {}, { kind: "delete" }, true],
    ["a repeated Delete is swallowed", { key: "Delete", repeat: true }, {}, { kind: "repeat-ignored" }, true],
    ["0 fits", { key: "0" }, {}, { kind: "fit" }, true],
    ["a repeated arrow keeps moving", { key: "ArrowDown", repeat: true }, {}, { kind: "move", direction: "down" }, true],
    ["map keys act with other modifiers held", { key: "Delete", altKey: true }, {}, { kind: "delete" }, true],
    ["Shift+Tab adds a child too", { key: "Tab", shiftKey: true }, {}, { kind: "add-child" }, true],
    ["Ctrl+Tab is left to the menu (next tab)", { key: "Tab", ctrlKey: true }, {}, { kind: "none" }, false],
    ["Ctrl+Shift+Tab is left to the menu (previous tab)", { key: "Tab", ctrlKey: true, shiftKey: true }, {}, { kind: "none" }, false],
    ["Alt+Tab and Cmd+Tab are left to the system", { key: "Tab", altKey: true, metaKey: true }, {}, { kind: "none" }, false],
    ["any other key does nothing and keeps its default", { key: "q" }, {}, { kind: "none" }, false],
  ];
  it.each(rows)("%s", (_name, input, ctx, action, prevent, focus) => {
    const d = decideKey(input, { ...idle, ...ctx });
    expect(d.action).toEqual(action);
    expect(d.preventDefault).toBe(prevent);
    expect(!!d.focusCanvas).toBe(!!focus);
  });
});

describe("isTypingTarget", () => {
  it.each<[unknown, boolean]>([
    [{ tagName: "INPUT" }, true],
    [{ tagName: "textarea" }, true],
    [{ tagName: "DIV", isContentEditable: true }, true],
    [{ tagName: "BUTTON" }, false],
    [null, false],
  ])("%j is %s", (target, typing) => expect(isTypingTarget(target)).toBe(typing));
});

describe("carrying the rules out", () => {
  function rig(ctx: Partial<KeyContext> = {}) {
    const ed = fakeEditor(
      storeOf(
        namedMap("m1", [
          ["r", null, "Root"],
          ["a", "r", "A", { color: COLORS[15].hex }],
          ["b", "r", "B"],
          ["b1", "b", "B1"],
        ]),
      ),
    );
    const calls: string[] = [];
    let layerOpen = true;
    const host: KeyboardHost = {
      context: () => ({ ...idle, ...ctx }),
      confirmKeydown: () => void calls.push("confirmKeydown"),
      command: (n) => void calls.push("command:" + n),
      setMapView: (v) => void calls.push("view:" + v),
      arrange: (id) => void calls.push("arrange:" + (id ?? "map")),
      toggleFocusMode: () => void calls.push("focus-mode"),
      mapZoom: (a) => void calls.push("zoom:" + a),
      closeTopLayer: () => {
        calls.push("closeTopLayer");
        const was = layerOpen;
        layerOpen = false;
        return was;
      },
      blurField: () => void calls.push("blur"),
      focusCanvas: () => void calls.push("focusCanvas"),
      fitView: () => void calls.push("fit"),
      startEdit: (id) => void calls.push("startEdit:" + id),
    };
    const press = (input: KeyInput) => {
      let prevented = false;
      onKeydown(ed, host, { target: null, ...input, preventDefault: () => void (prevented = true) });
      return prevented;
    };
    return { ed, calls, press };
  }

  it("holding Tab adds one child, not a row of them", () => {
    const { ed, calls, press } = rig();
    press({ key: "Tab" });
    press({ key: "Tab", repeat: true });
    press({ key: "Tab", repeat: true });
    expect(Object.keys(ed.state.store.maps.m1.nodes)).toHaveLength(5);
    expect(calls).toEqual(["startEdit:new1"]);
  });

  it("Escape closes one layer, and suppresses the default only when one closed", () => {
    const { calls, press } = rig();
    expect(press({ key: "Escape" })).toBe(true);
    expect(press({ key: "Escape" })).toBe(false);
    expect(calls).toEqual(["closeTopLayer", "closeTopLayer"]);
  });

  it("Escape in a text field only leaves the field", () => {
    const { calls, press } = rig({ typing: true });
    expect(press({ key: "Escape" })).toBe(false);
    expect(calls).toEqual(["blur"]);
  });

  it.each<[string, string | null, string]>([
    ["Graphite wraps to Indigo", "a", COLORS[0].hex],
    ["no stored colour gives Indigo", "b", COLORS[0].hex],
    ["nothing selected colours the root", null, COLORS[0].hex],
  ])("Ctrl+Alt+C: %s", (_name, selected, colour) => {
    const { ed, press } = rig();
    ed.state.selected = selected;
    ed.state.selectedIds = new Set(selected ? [selected] : []);
    press({ key: "c", ctrlKey: true, altKey: true });
    expect(ed.state.store.maps.m1.nodes[selected ?? "r"].color).toBe(colour);
  });

  it("mod+Alt+L with the root selected only says to select a branch", () => {
    const { ed, calls, press } = rig();
    press({ key: "l", ctrlKey: true, altKey: true });
    expect(ed.toasts).toEqual(["Select a branch to arrange"]);
    expect(calls).toEqual([]);
    ed.state.selected = "b";
    press({ key: "l", ctrlKey: true, altKey: true });
    expect(calls).toEqual(["arrange:b"]);
  });

  it("Delete with several highlighted asks about the selection, else about the primary", () => {
    const { ed, press } = rig();
    ed.state.selectedIds = new Set(["a", "b"]);
    press({ key: "Delete" });
    expect(ed.confirms[0].title).toBe("Delete nodes?");
    ed.state.selectedIds = new Set(["b1"]);
    ed.state.selected = "b1";
    press({ key: "Delete" });
    expect(ed.confirms[1].title).toBe("Delete node?");
  });

  it("Down on a folded node unfolds it and selects its first child; arrows walk by direction", () => {
    const { ed, press } = rig();
    ed.state.store.maps.m1.nodes.b.folded = true;
    ed.state.selected = "b";
    press({ key: "ArrowDown" });
    expect(ed.state.store.maps.m1.nodes.b.folded).toBe(false);
    expect(ed.state.selected).toBe("b1");
    ed.sceneValue = sceneAt([["r", 0, 0], ["a", 100, -40], ["b", 100, 40], ["b1", 200, 40]]);
    press({ key: "ArrowLeft" });
    expect(ed.state.selected).toBe("b");
    press({ key: "ArrowUp" });
    expect(ed.state.selected).toBe("a");
  });
});
