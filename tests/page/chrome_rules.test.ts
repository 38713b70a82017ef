import { describe, expect, it, vi } from "vitest";
import { zoomStepOf } from "../../app-chrome/src/document-guards";
import { createInterfaceScale, mapSelector, scaledRules, type RuleLike } from "../../app-chrome/src/interface-scale";
import { parseSoftShadow, pictureGeometry } from "../../app-chrome/src/library-shadow";
import { lightsVariables } from "../../app-chrome/src/native-lights";
import { libraryToggleTip, shortcutLabel, tipText } from "../../app-chrome/src/shortcut-label";
import { createStateRelays, FLUSH_FAILED_TOAST } from "../../app-chrome/src/state-relays";
import { tipPosition } from "../../app-chrome/src/tooltips";

describe("shortcut labels", () => {
  it.each([
    ["CmdOrCtrl+Shift+L", "\u21E7\u2318L", "Shift+Ctrl+L"],
    ["CmdOrCtrl+=", "\u2318+", "Ctrl++"],
    ["CmdOrCtrl+Alt+I", "\u2325\u2318I", "Ctrl+Alt+I"],
    ["CmdOrCtrl+Backslash", "\u2318\\", "Ctrl+\\"],
    ["Return", "\u21A9", "Enter"],
    ["Tab", "\u21E5", "Tab"],
    ["Ctrl+Cmd+S", "\u2303\u2318S", "Ctrl+Super+S"],
    ["Ctrl+Super+S", "\u2303\u2318S", "Ctrl+Super+S"],
    ["shift+option+control+super+backspace", "\u2303\u2325\u21E7\u2318backspace", "Shift+Ctrl+Alt+Super+backspace"],
    ["Hyper+F2", "F2", "F2"],
    ["0", "0", "0"],
    ["CmdOrCtrl+", "\u2318", "Ctrl+"],
    ["", "", ""],
  ])("%s: %s on macOS, %s elsewhere (the GTK menu's order)", (accelerator, mac, pc) => {
    expect(shortcutLabel(accelerator, "macos")).toBe(mac);
    expect(shortcutLabel(accelerator, "linux")).toBe(pc);
  });

  it("tooltip texts: the menu key, else the page key, else the label alone", () => {
    const keys = { "new-map": "CmdOrCtrl+N", library: "CmdOrCtrl+Shift+L" };
    expect(tipText("Fit map", "map-scale-fit", "0", keys, "macos")).toBe("Fit map (0)");
    expect(tipText("New child", null, "Tab", keys, "macos")).toBe("New child (\u21E5)");
    expect(tipText("New map", "new-map", null, keys, "macos")).toBe("New map (\u2318N)");
    expect(tipText("New map", "new-map", null, {}, "linux")).toBe("New map");
    expect(tipText("Settings", null, null, keys, "linux")).toBe("Settings");
    expect(libraryToggleTip("true", keys, "linux")).toBe("Hide library (Shift+Ctrl+L)");
    expect(libraryToggleTip(null, keys, "linux")).toBe("Hide library (Shift+Ctrl+L)");
    expect(libraryToggleTip("false", {}, "linux")).toBe("Show library");
  });
});

describe("zoom keys", () => {
  it.each([
    ["0", "", "reset"],
    ["", "Numpad0", "reset"],
    [")", "Digit0", "reset"],
    ["+", "", "larger"],
    ["=", "", "larger"],
    ["", "NumpadAdd", "larger"],
    ["-", "", "smaller"],
    ["_", "Minus", "smaller"],
    ["9", "Digit9", null],
  ])("key %j code %j: %s", (key, code, step) => {
    expect(zoomStepOf(key, code)).toBe(step);
  });
});

describe("tooltip placement", () => {
  const viewport = { width: 800, height: 600 };
  it.each([
    ["centred below", { left: 100, top: 10, bottom: 40, width: 40 }, { left: 90, top: 46 }],
    ["kept 6 px from the left edge", { left: 0, top: 10, bottom: 40, width: 10 }, { left: 6, top: 46 }],
    ["kept 6 px from the right edge", { left: 790, top: 10, bottom: 40, width: 10 }, { left: 734, top: 46 }],
    ["above the element near the bottom", { left: 100, top: 570, bottom: 590, width: 40 }, { left: 90, top: 544 }],
  ])("%s", (_name, rect, place) => {
    expect(tipPosition(rect, { width: 60, height: 20 }, viewport)).toEqual(place);
  });
});

describe("native window buttons", () => {
  it("the macOS fallback geometry gives the sheet's fallback values", () => {
    expect(lightsVariables({ left: 24, right: 84, center_y: 22, size: 14 }, "macos")).toEqual({
      "--native-button-left": "84px",
      "--native-pill-width": "120px",
      "--native-leading": "136px",
      "--sp-pill-left": "8px",
      "--sp-pill-top": "2px",
      "--sp-pill-h": "40px",
      "--sp-pill-radius": "20px",
      "--sp-toggle-top": "6px",
    });
  });

  it("larger buttons, a close button near the edge, and halves rounded up", () => {
    expect(lightsVariables({ left: 24, right: 84, center_y: 22, size: 20 }, "macos")).toMatchObject({ "--sp-pill-h": "46px", "--sp-pill-top": "-1px" });
    expect(lightsVariables({ left: 10, right: 70, center_y: 22, size: 14 }, "macos")).toMatchObject({ "--sp-pill-left": "2px" });
    expect(lightsVariables({ left: 24, right: 84.5, center_y: 22, size: 14 }, "macos")).toMatchObject({ "--native-button-left": "85px" });
  });

  it.each([
    ["off macOS", { left: 24, right: 84, center_y: 22, size: 14 }, "linux"],
    ["right 0", { left: 0, right: 0, center_y: 22, size: 14 }, "macos"],
    ["no lights", null, "macos"],
  ])("%s: nothing changes", (_name, lights, platform) => {
    expect(lightsVariables(lights, platform)).toBeNull();
  });
});

/** A style rule as the browser's rule objects present it. */
function styleRule(selectorText: string, declarations: Array<[string, string, string?]>): RuleLike {
  return {
    selectorText,
    style: {
      length: declarations.length,
      item: (i) => declarations[i][0],
      getPropertyValue: (p) => declarations.find((d) => d[0] === p)?.[1] ?? "",
      getPropertyPriority: (p) => declarations.find((d) => d[0] === p)?.[2] ?? "",
    },
  };
}

describe("scaled style sheet copy", () => {
  it.each([
    [".node", true],
    ["svg .node", true],
    ["#stage > g", true],
    [".node-tools", false],
    [".tb .node-tools button", false],
    ["g.node", false],
    [".c-branch", true],
    [".o-root:hover", true],
    [":is(.hit)", true],
    [".canvas::before", true],
    [".canvas:before", true],
    [".canvas", false],
    [".tb, .n-plus-ring", true],
    [".ghosty", false],
    ["#stagecraft", false],
  ])("%s is a map selector: %s", (selector, expected) => {
    expect(mapSelector.test(selector)).toBe(expected);
  });

  it("multiplies pixel lengths, keeps priority, drops map rules, rules without lengths and other kinds", () => {
    const rules: RuleLike[] = [
      styleRule(".tb", [
        ["height", "52px"],
        ["margin-left", "-0.5px"],
        ["border-top-width", ".5px", "important"],
        ["color", "red"],
        ["background-image", "url(a.png)"],
      ]),
      styleRule(".node-label", [["font-size", "13px"]]),
      styleRule(".panel", [["width", "50%"]]),
      { media: { mediaText: "(max-width: 900px)" }, conditionText: "(max-width: 900px)", cssRules: [styleRule(".tb", [["padding-left", "92px"]]), styleRule(".branch", [["stroke-width", "2px"]])] },
      { media: { mediaText: "print" }, cssRules: [] },
      { cssRules: [] },
    ];
    expect(scaledRules(rules)).toBe(
      [
        ".tb { height: calc(52px * var(--ui-scale)); margin-left: calc(-0.5px * var(--ui-scale)); border-top-width: calc(.5px * var(--ui-scale)) !important; }",
        "@media (max-width: 900px) {\n.tb { padding-left: calc(92px * var(--ui-scale)); }\n}",
        "@media print {\n\n}",
      ].join("\n"),
    );
  });

  it("several lengths in one value are each multiplied", () => {
    expect(scaledRules([styleRule(".a", [["box-shadow", "0px 2px 8px rgba(0,0,0,.3)"]])])).toBe(
      ".a { box-shadow: calc(0px * var(--ui-scale)) calc(2px * var(--ui-scale)) calc(8px * var(--ui-scale)) rgba(0,0,0,.3); }",
    );
  });
});

describe("interface scale steps", () => {
  it("quick presses add up one after another and stop at the bounds", async () => {
    const asked: number[] = [];
    let fits = 0;
    const win = { __opalWrightInterfaceScale: 120 };
    const scale = createInterfaceScale({
      invoke: async <T,>(_c: string, args: Record<string, unknown> = {}) => {
        asked.push(args.percent as number);
        return args.percent as T;
      },
      win,
      root: () => null,
      fitToolbar: () => fits++,
      console: { error: vi.fn() },
    });
    await Promise.all([scale.step("larger"), scale.step("larger"), scale.step("larger"), scale.step("larger")]);
    expect(asked).toEqual([130, 140, 150, 150]);
    expect(win.__opalWrightInterfaceScale).toBe(150);
    expect(fits).toBe(4);
    await scale.step("reset");
    expect(scale.percent()).toBe(100);
  });

  it("a failed step is logged and the queue goes on; the start value defaults to 100", async () => {
    const error = vi.fn();
    let fail = true;
    const scale = createInterfaceScale({
      invoke: async <T,>(_c: string, args: Record<string, unknown> = {}) => {
        if (fail) {
          fail = false;
          throw "disk full";
        }
        return args.percent as T;
      },
      win: { __opalWrightInterfaceScale: 0 },
      root: () => null,
      fitToolbar: () => undefined,
      console: { error },
    });
    expect(scale.percent()).toBe(100);
    scale.step("smaller");
    await scale.step("smaller");
    expect(error).toHaveBeenCalledWith("Could not change interface scale", "disk full");
    expect(scale.percent()).toBe(90);
  });
});

describe("life-cycle relay", () => {
  function relayHarness(libraryEnabled: boolean, flush: () => Promise<void>) {
    const target = new EventTarget();
    const calls: Array<[string, unknown]> = [];
    const toasts: string[] = [];
    const errors: unknown[][] = [];
    createStateRelays({
      invoke: async <T,>(command: string, args?: Record<string, unknown>) => {
        calls.push([command, args]);
        return null as T;
      },
      target,
      console: { error: (...a: unknown[]) => errors.push(a) },
      libraryEnabled: () => libraryEnabled,
      flushLibrary: flush,
      showLibraryToast: (m) => toasts.push(m),
    });
    const finish = async (action: string) => {
      target.dispatchEvent(new CustomEvent("opalwright:app-menu-finish", { detail: action }));
      await new Promise((r) => setTimeout(r, 0));
    };
    return { calls, toasts, errors, finish };
  }

  it.each([
    ["quit", [["finish_app_action", { action: "show-window" }]]],
    ["close-window", [["finish_app_action", { action: "show-window" }]]],
    ["show-window", []],
  ])("a failed flush before %s keeps the window open and says so", async (action, expected) => {
    const h = relayHarness(true, () => Promise.reject("No space left on device"));
    await h.finish(action);
    expect(h.calls).toEqual(expected);
    expect(h.toasts).toEqual([FLUSH_FAILED_TOAST]);
    expect(h.errors).toEqual([["Could not save the library", "No space left on device"]]);
  });

  it("the library is flushed before the action is finished", async () => {
    const order: string[] = [];
    const h = relayHarness(true, async () => {
      order.push("flush");
    });
    await h.finish("quit");
    expect(order).toEqual(["flush"]);
    expect(h.calls).toEqual([["finish_app_action", { action: "quit" }]]);
  });

  it("outside library mode the action is finished without a flush", async () => {
    const flush = vi.fn(() => Promise.resolve());
    const h = relayHarness(false, flush);
    await h.finish("close-window");
    expect(flush).not.toHaveBeenCalled();
    expect(h.calls).toEqual([["finish_app_action", { action: "close-window" }]]);
  });
});

describe("state relays", () => {
  it("states before the host listener is attached are dropped; a failed attach keeps the relay silent", async () => {
    const target = new EventTarget();
    const calls: string[] = [];
    const errors: unknown[][] = [];
    const relays = createStateRelays({
      invoke: async <T,>(command: string) => {
        calls.push(command);
        return null as T;
      },
      target,
      console: { error: (...a: unknown[]) => errors.push(a) },
      libraryEnabled: () => false,
      flushLibrary: () => Promise.resolve(),
      showLibraryToast: () => undefined,
    });
    const publish = (name: string, detail: unknown) => target.dispatchEvent(new CustomEvent(name, { detail }));
    publish("opalwright:map-scale-state", { percent: 100, enabled: true });
    publish("opalwright:app-menu-state", { ready: true });
    const requests: string[] = [];
    target.addEventListener("opalwright:map-scale-request-state", () => {
      requests.push("map-scale");
      publish("opalwright:map-scale-state", { percent: 110, enabled: true });
    });
    relays.connectHost((event) => (event === "app-menu-command" ? Promise.reject("no such event") : Promise.resolve()));
    await new Promise((r) => setTimeout(r, 0));
    publish("opalwright:app-menu-state", { ready: true });
    await new Promise((r) => setTimeout(r, 0));
    expect(requests).toEqual(["map-scale"]);
    expect(calls).toEqual(["sync_map_scale"]);
    expect(errors).toEqual([["Could not connect app menu", "no such event"]]);
    expect(relays.readiness()).toEqual({ appMenuReady: false, mapScaleReady: true, contrastReady: true });
  });

  it("a save, quit, close-window or close-tab menu command flushes the library in library mode", async () => {
    const target = new EventTarget();
    const flush = vi.fn(() => Promise.resolve());
    let handler: ((e: { payload: unknown }) => void) | undefined;
    createStateRelays({
      invoke: async <T,>() => null as T,
      target,
      console: { error: vi.fn() },
      libraryEnabled: () => true,
      flushLibrary: flush,
      showLibraryToast: () => undefined,
    }).connectHost((event, h) => {
      if (event === "app-menu-command") handler = h;
      return Promise.resolve();
    });
    for (const command of ["save", "new-map", "quit", "close-window", "close-tab", "inspector"]) handler!({ payload: command });
    await new Promise((r) => setTimeout(r, 5));
    expect(flush).toHaveBeenCalledTimes(4);
  });
});

describe("the library panel's shadow picture", () => {
  it.each([
    [" 0 3px 12px rgba(0,0,0,.10)", { x: 0, y: 3, blur: 12, color: "rgba(0,0,0,.10)" }],
    ["rgba(0, 0, 0, 0.3) 0px 4px 14px", { x: 0, y: 4, blur: 14, color: "rgba(0, 0, 0, 0.3)" }],
    ["-2px 0 8px #000", { x: -2, y: 0, blur: 8, color: "#000" }],
    // Forms the picture does not draw: the panel keeps its own shadow.
    ["0 3px 12px 2px rgba(0,0,0,.1)", null],
    ["inset 0 3px 12px black", null],
    ["0 3px 0 black", null],
    ["0 3px 12px black, 0 0 1px black", null],
    ["0 3px 1em black", null],
    ["", null],
  ])("%j reads as %j", (value, shadow) => {
    expect(parseSoftShadow(value)).toEqual(shadow);
  });

  it("cuts the picture where the corners' shadow has ended, with room for the edge between them", () => {
    for (const [blur, y, radius] of [[12, 3, 18], [14, 4, 18], [12, 3, 0], [30, -6, 40]]) {
      const g = pictureGeometry({ x: 0, y, blur, color: "black" }, radius);
      // The blur reaches 1.5 × its length past the shape, moved by the offset.
      expect(g.outset).toBeGreaterThanOrEqual(1.5 * blur + Math.abs(y));
      // Each edge part starts past the corner's radius and the blur's reach around it.
      expect(g.corner - g.outset).toBeGreaterThanOrEqual(radius + g.outset);
      // The picture's box keeps at least one pixel of straight edge between the two corner parts.
      expect(g.box - 2 * (g.corner - g.outset)).toBeGreaterThanOrEqual(1);
    }
  });
});
