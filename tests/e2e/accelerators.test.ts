import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { EXECUTABLE, IN_XVFB, tempHome } from "./harness";

const DRIVER = resolve(new URL("./accelerators_driver.py", import.meta.url).pathname);

/** What the driver reads back from the window (see accelerators_driver.py). */
interface Seen {
  menu: Record<string, { enabled: boolean; checked: boolean }>;
  tabs: string[];
  tab: string | null;
  focus: string | null;
  fieldText: string | null;
  fieldSelected: string | null;
  palette: boolean;
  find: boolean;
  toast: string;
  canvas: string[];
  windows: string[];
  fullscreen: boolean;
}

/** The editor under a real X server with the driver attached to it. */
interface Session {
  ask(request: Record<string, unknown>): Promise<unknown>;
  /** Ends the X server, the bus and everything in them at once. */
  kill(): void;
  /** Closes the driver; resolves with the editor's exit status and output. */
  end(): Promise<{ code: number | null; out: string }>;
}

function startSession(env: Record<string, string>): Session {
  // A window manager runs, as on a desktop: full screen needs one.
  const script = `openbox --sm-disable > /dev/null 2>&1 & sleep 0.5
    "$APP" > "$HOME/app.out" 2>&1 & app=$!
    /usr/bin/python3 "$DRIVER"
    for i in $(seq 1 100); do kill -0 $app 2>/dev/null || break; sleep 0.1; done
    if kill -0 $app 2>/dev/null; then echo "@@still-running"; kill -KILL $app; fi
    wait $app; echo "@@exit $?"; cat "$HOME/app.out"`;
  const child = spawn(IN_XVFB, ["dbus-run-session", "--", "sh", "-c", script], {
    // The accessibility bridge is on, so the driver can read the menu and the page.
    env: { ...process.env, ...env, APP: EXECUTABLE, DRIVER, NO_AT_BRIDGE: "0" },
    stdio: ["pipe", "pipe", "pipe"],
    detached: true,
  });
  let out = "";
  const waiting: Array<(v: unknown) => void> = [];
  createInterface({ input: child.stdout }).on("line", (line) => {
    out += line + "\n";
    if (line.startsWith("@@{") || line.startsWith("@@[")) waiting.shift()?.(JSON.parse(line.slice(2)));
  });
  child.stderr.on("data", (d) => (out += d));
  const closed = new Promise<number | null>((ok) => child.on("close", ok));
  return {
    ask(request) {
      return new Promise((ok) => {
        waiting.push(ok);
        child.stdin.write(JSON.stringify(request) + "\n");
      });
    },
    kill() {
      try {
        process.kill(-child.pid!, "SIGKILL");
      } catch {
        // already gone
      }
    },
    async end() {
      child.stdin.end();
      const timer = setTimeout(() => process.kill(-child.pid!, "SIGKILL"), 30_000);
      await closed;
      clearTimeout(timer);
      const m = /@@exit (\d+)/.exec(out);
      return { code: m ? Number(m[1]) : null, out };
    },
  };
}

/** An accelerator as the accessibility bus shows it ("<Primary><Shift>z") as xdotool's chord ("ctrl+shift+z"). */
function chord(binding: string): string {
  const mods: Record<string, string> = { Primary: "ctrl", Control: "ctrl", Shift: "shift", Alt: "alt", Super: "super" };
  const parts = [...binding.matchAll(/<(\w+)>/g)].map((m) => mods[m[1]] ?? m[1]);
  return [...parts, binding.replace(/<\w+>/g, "")].join("+");
}

type Context = "canvas" | "field" | "palette";
const CONTEXTS: Context[] = ["canvas", "field", "palette"];

/**
 * One row: the menu item, the context, keys pressed before the accelerator,
 * what must hold afterwards (given the state before), and keys that put the
 * window back for the next row.
 */
interface Row {
  item: string;
  context: Context;
  before?: string[];
  expect: (was: Seen, now: Seen) => void;
  after?: string[];
}

const same = (was: Seen, now: Seen) => {
  expect(now.tabs).toEqual(was.tabs);
  expect(now.canvas).toEqual(was.canvas);
};
const toggled = (item: string) => (was: Seen, now: Seen) => expect(now.menu[item].checked).toBe(!was.menu[item].checked);
const zoom = (s: Seen, label: string) => Object.keys(s.menu).find((k) => k.startsWith(label))!;
const percent = (s: Seen, label: string) => Number(/(\d+)%/.exec(zoom(s, label))![1]);
const nextTab = (step: 1 | -1) => (was: Seen, now: Seen) => {
  expect(now.tabs).toEqual(was.tabs);
  const at = was.tabs.indexOf(was.tab!);
  expect(now.tab).toBe(was.tabs[(at + step + was.tabs.length) % was.tabs.length]);
};
const marks = (s: Seen) => Object.keys(s.menu).filter((k) => s.menu[k].checked);
/** The menu greys the item, and its key leaves the window as it was: the same focus, sheets, tabs, map and marks. */
const greyed = (item: string) => (was: Seen, now: Seen) => {
  expect(was.menu[item].enabled, "greyed in the menu").toBe(false);
  expect(now.focus).toBe(was.focus);
  expect([now.palette, now.find, now.windows]).toEqual([was.palette, was.find, was.windows]);
  same(was, now);
  expect(marks(now)).toEqual(marks(was));
  expect(now.toast, "no new toast").toBe(was.toast);
};
const interfaceStep = (step: number) => (w: Seen, n: Seen) => expect(percent(n, "View/Interface Scale")).toBe(percent(w, "View/Interface Scale") + step);
const atHundred = (label: string) => (_w: Seen, n: Seen) => expect(percent(n, label)).toBe(100);
const fieldReads = (text: (was: Seen) => string) => (was: Seen, now: Seen) => {
  expect(now.fieldText).toBe(text(was));
  same(was, now);
};

/**
 * The accelerators that end the program. The session ends with Close Window:
 * on Linux closing the main window quits through the page's save, so the
 * editor must exit with 0 (Quit takes the same path from the page's answer).
 */
const ENDING = ["Opalwright/Quit Opalwright", "File/Close Window"];

/**
 * Every accelerator in each of the three places the focus can be. In a text
 * field the field keeps its own editing keys (undo, the clipboard, select
 * all) and the map and view commands are greyed and wait; the palette is a
 * sheet, so only closing, its field's own editing and the window's view
 * scale act there. Zoom, interface scale and full screen act everywhere.
 */
const ROWS: Row[] = [
  // The canvas has the focus, the root of the active map is selected.
  { item: "File/New Map", context: "canvas", expect: (w, n) => expect(n.tabs.length).toBe(w.tabs.length + 1), after: ["Escape", "ctrl+w"] },
  { item: "File/Open from Library…", context: "canvas", expect: (_w, n) => expect(n.focus).toBe("entry:Search maps") },
  { item: "File/Close Tab", context: "canvas", before: ["ctrl+n", "Escape"], expect: (w, n) => expect(n.tabs.length).toBe(w.tabs.length - 1) },
  { item: "File/Save", context: "canvas", expect: (_w, n) => expect(n.toast).toBe("Saved locally") },
  { item: "File/Import…", context: "canvas", expect: (w, n) => expect(n.windows.length).toBe(w.windows.length + 1), after: ["Escape"] },
  { item: "Edit/Undo", context: "canvas", before: ["Tab", "U", "Return"], expect: (w, n) => {
    expect(n.canvas).not.toEqual(w.canvas);
    expect(n.menu["Edit/Redo"].enabled).toBe(true);
  }, after: ["ctrl+shift+z"] },
  { item: "Edit/Redo", context: "canvas", before: ["ctrl+z"], expect: (w, n) => expect(n.canvas).not.toEqual(w.canvas) },
  { item: "Edit/Cut", context: "canvas", expect: same },
  { item: "Edit/Copy", context: "canvas", expect: same },
  { item: "Edit/Paste", context: "canvas", expect: same },
  { item: "Edit/Select All", context: "canvas", expect: same },
  { item: "Edit/Find…", context: "canvas", expect: (_w, n) => expect(n.find).toBe(true) },
  { item: "Format/Arrange Branch", context: "canvas", before: ["Right"], expect: (_w, n) => expect(n.toast).toBe("Branch arranged") },
  { item: "Format/Arrange Map", context: "canvas", expect: (_w, n) => expect(n.toast).toBe("Map arranged") },
  { item: "View/Classic", context: "canvas", expect: (_w, n) => expect(n.menu["View/Classic"].checked).toBe(true) },
  { item: "View/Organic", context: "canvas", expect: (_w, n) => expect(n.menu["View/Organic"].checked).toBe(true) },
  { item: "View/Library", context: "canvas", expect: toggled("View/Library"), after: ["ctrl+super+s"] },
  { item: "View/Inspector", context: "canvas", expect: toggled("View/Inspector"), after: ["ctrl+alt+i"] },
  { item: "View/Focus Mode", context: "canvas", expect: toggled("View/Focus Mode"), after: ["ctrl+backslash"] },
  { item: "View/Command Palette…", context: "canvas", expect: (_w, n) => expect(n.palette).toBe(true) },
  { item: "Window/Next Tab", context: "canvas", expect: nextTab(1) },
  { item: "Window/Previous Tab", context: "canvas", expect: nextTab(-1) },

  // A text field has the focus: the rename field over the selected node.
  { item: "File/New Map", context: "field", expect: (w, n) => expect(n.tabs.length).toBe(w.tabs.length + 1), after: ["Escape", "ctrl+w"] },
  { item: "File/Open from Library…", context: "field", expect: (_w, n) => expect(n.focus).toBe("entry:Search maps") },
  { item: "File/Close Tab", context: "field", before: ["ctrl+n", "Escape", "F2"], expect: (w, n) => expect(n.tabs.length).toBe(w.tabs.length - 1) },
  { item: "File/Save", context: "field", expect: (_w, n) => expect(n.toast).toBe("Saved locally") },
  { item: "File/Import…", context: "field", expect: (w, n) => expect(n.windows.length).toBe(w.windows.length + 1), after: ["Escape"] },
  // The field's own history: its text steps back, the map keeps its nodes.
  { item: "Edit/Undo", context: "field", before: ["q"], expect: (w, n) => {
    expect(n.fieldText).not.toBe("q");
    same(w, n);
  } },
  { item: "Edit/Redo", context: "field", before: ["q", "ctrl+z"], expect: fieldReads(() => "q") },
  { item: "Edit/Cut", context: "field", expect: fieldReads(() => ""), after: ["Escape"] },
  { item: "Edit/Copy", context: "field", expect: fieldReads((w) => w.fieldText!) },
  { item: "Edit/Paste", context: "field", before: ["ctrl+a", "ctrl+c", "End"], expect: fieldReads((w) => w.fieldText! + w.fieldText!), after: ["Escape"] },
  { item: "Edit/Select All", context: "field", before: ["End"], expect: (_w, n) => {
    expect(n.fieldText).not.toBe("");
    expect(n.fieldSelected).toBe(n.fieldText);
  } },
  { item: "Edit/Find…", context: "field", expect: (_w, n) => expect(n.find).toBe(true) },
  { item: "Format/Arrange Branch", context: "field", before: ["Escape", "Right", "F2"], expect: greyed("Format/Arrange Branch") },
  { item: "View/Command Palette…", context: "field", expect: (_w, n) => expect(n.palette).toBe(true) },
  { item: "Window/Next Tab", context: "field", expect: nextTab(1) },
  { item: "Window/Previous Tab", context: "field", expect: nextTab(-1) },

  // The command palette is open: only closing, its field's own editing, the scales and full screen act.
  { item: "File/New Map", context: "palette", expect: greyed("File/New Map") },
  { item: "File/Open from Library…", context: "palette", expect: greyed("File/Open from Library…") },
  { item: "File/Close Tab", context: "palette", before: ["Escape", "ctrl+n", "Escape", "ctrl+k"], expect: (w, n) => {
    expect(n.tabs.length).toBe(w.tabs.length - 1);
    expect(n.palette).toBe(false);
  } },
  { item: "File/Save", context: "palette", expect: greyed("File/Save") },
  { item: "File/Import…", context: "palette", expect: greyed("File/Import…") },
  { item: "Edit/Undo", context: "palette", before: ["q"], expect: fieldReads(() => "") },
  { item: "Edit/Redo", context: "palette", before: ["q", "ctrl+z"], expect: fieldReads(() => "q") },
  { item: "Edit/Cut", context: "palette", before: ["q", "ctrl+a"], expect: fieldReads(() => "") },
  { item: "Edit/Copy", context: "palette", before: ["q", "ctrl+a"], expect: fieldReads(() => "q") },
  { item: "Edit/Paste", context: "palette", before: ["q", "ctrl+a", "ctrl+c", "End"], expect: fieldReads(() => "qq") },
  { item: "Edit/Select All", context: "palette", before: ["q", "w", "End"], expect: (_w, n) => {
    expect(n.palette).toBe(true);
    expect(n.fieldSelected).toBe("qw");
  } },
  { item: "Edit/Find…", context: "palette", expect: greyed("Edit/Find…") },
  { item: "Format/Arrange Branch", context: "palette", before: ["Escape", "Right", "ctrl+k"], expect: greyed("Format/Arrange Branch") },
  { item: "View/Command Palette…", context: "palette", expect: greyed("View/Command Palette…") },
  { item: "Window/Next Tab", context: "palette", expect: greyed("Window/Next Tab") },
  { item: "Window/Previous Tab", context: "palette", expect: greyed("Window/Previous Tab") },

  // The map and view commands the menu greys while a text field or a sheet has the focus.
  ...(["field", "palette"] as const).flatMap((context) =>
    ["Format/Arrange Map", "View/Classic", "View/Organic", "View/Library", "View/Inspector", "View/Focus Mode"].map((item) => ({ item, context, expect: greyed(item) })),
  ),

  // Full screen and the two scales act wherever the focus is.
  ...CONTEXTS.flatMap((context): Row[] => [
    { item: "View/Fullscreen", context, expect: (_w, n) => expect(n.fullscreen).toBe(true), after: ["F11", "sleep:0.5"] },
    { item: "View/Zoom In", context, expect: (w, n) => expect(percent(n, "View/Map Zoom")).toBeGreaterThan(percent(w, "View/Map Zoom")) },
    { item: "View/Zoom Out", context, expect: (w, n) => expect(percent(n, "View/Map Zoom")).toBeLessThan(percent(w, "View/Map Zoom")) },
    { item: "View/Actual Map Size (100%)", context, before: ["ctrl+minus"], expect: atHundred("View/Map Zoom") },
    { item: "View/Larger Interface", context, expect: interfaceStep(10) },
    { item: "View/Smaller Interface", context, expect: interfaceStep(-10) },
    { item: "View/Actual Interface Size (100%)", context, before: ["ctrl+alt+minus"], expect: atHundred("View/Interface Scale") },
  ]),
];

async function reset(s: Session, context: Context): Promise<void> {
  // Close sheets and fields, then give the canvas the focus with the root selected.
  await s.ask({ op: "keys", keys: ["Escape", "Escape", "Escape"], pause: 0.25 });
  await s.ask({ op: "focus_canvas" });
  await s.ask({ op: "keys", keys: ["F2", "Escape"] });
  if (context === "field") await s.ask({ op: "keys", keys: ["F2"] });
  if (context === "palette") await s.ask({ op: "keys", keys: ["ctrl+k"] });
}

/** Two maps, "One" and "Two" (with one child), "Two" active. */
async function twoMaps(s: Session): Promise<void> {
  expect(await s.ask({ op: "ready" })).toEqual({ ok: true });
  for (const name of ["One", "Two"]) {
    await s.ask({ op: "keys", keys: ["ctrl+n", "sleep:1"] });
    await s.ask({ op: "type", text: name });
    await s.ask({ op: "keys", keys: ["Return"] });
  }
  await s.ask({ op: "keys", keys: ["Tab"] });
  await s.ask({ op: "type", text: "A" });
  await s.ask({ op: "keys", keys: ["Return"] });
}

describe("every accelerator the menu bar shows, pressed in the real window", () => {
  // One window per place of the focus, the three side by side.
  it.concurrent.each(CONTEXTS)(
    "does what its menu item does, with the focus in the %s",
    async (context) => {
      const home = tempHome();
      const s = startSession(home.env);
      try {
        await twoMaps(s);
        const shown = (await s.ask({ op: "accelerators" })) as Record<string, string>;
        const rows = ROWS.filter((r) => r.context === context);
        // The table covers every accelerator the menu shows, in this place.
        const covered = new Set([...rows.map((r) => r.item), ...ENDING]);
        expect(Object.keys(shown).filter((item) => !covered.has(item))).toEqual([]);

        if (context === "canvas") {
          // Every label reads Ctrl-style on Linux: no macOS symbol and no "Cmd" anywhere.
          const texts = (await s.ask({ op: "texts" })) as string[];
          await s.ask({ op: "activate", item: "Help/Keyboard Shortcuts" });
          texts.push(...((await s.ask({ op: "texts" })) as string[]));
          await s.ask({ op: "keys", keys: ["ctrl+k"] });
          texts.push(...((await s.ask({ op: "texts" })) as string[]));
          expect(texts.filter((t) => /[⌘⌥⇧⌃]|\bCmd\b/.test(t))).toEqual([]);
        }

        const failures: string[] = [];
        for (const row of rows) {
          await reset(s, row.context);
          if (row.before) await s.ask({ op: "keys", keys: row.before });
          const was = (await s.ask({ op: "observe" })) as Seen;
          await s.ask({ op: "keys", keys: [chord(shown[row.item]), "sleep:0.3"] });
          const now = (await s.ask({ op: "observe" })) as Seen;
          try {
            row.expect(was, now);
          } catch (e) {
            failures.push(`${row.item} (${shown[row.item]}) in the ${row.context}: ${(e as Error).message.split("\n")[0]}`);
          }
          if (row.after) await s.ask({ op: "keys", keys: row.after });
        }
        if (context === "canvas") {
          // An open menu of the bar does not keep an accelerator to itself: the menu closes and the key acts.
          await reset(s, "canvas");
          expect(await s.ask({ op: "open_menu", menu: "View" })).toEqual({ ok: true });
          await s.ask({ op: "keys", keys: [chord(shown["View/Command Palette…"])] });
          const seen = (await s.ask({ op: "observe" })) as Seen;
          if (!seen.palette) failures.push("View/Command Palette… with the View menu open: the palette did not open");
        }
        const end = await s.ask({ op: "keys", keys: ["Escape", "Escape", chord(shown["File/Close Window"])] });
        expect(end).toEqual({ ok: true });
        const { code, out } = await s.end();
        expect(failures).toEqual([]);
        expect(code, out).toBe(0);
      } finally {
        s.kill();
        home.remove();
      }
    },
    480_000,
  );
});
