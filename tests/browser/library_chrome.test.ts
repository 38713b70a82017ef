import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { installChromeScript, recordWindowEvents, seenEvents } from "./chrome_fixture";
import { CHROME_ANSWERS, hostCalls, installFakeHost, useContextPerTest } from "./harness";

const browserTests = useContextPerTest();

const STATUS = {
  kind: "local",
  preference: "icloud",
  path: "/home/u/Documents/Opalwright",
  displayPath: "~/Documents/Opalwright",
  icloudAvailable: false,
  missing: false,
  migrated: true,
  readable: true,
  onDiskMapFiles: 1,
};

/** A folder's store of one map "Good" holding only its root "g1r". */
const GOOD = { version: 1, activeMapId: "g1", openTabs: ["g1"], favorites: [], trash: [], maps: { g1: { id: "g1", name: "Good", created: 1, modified: 5, rootId: "g1r", view: "classic", nodes: { g1r: { id: "g1r", text: "Good", parent: null } } } } };

const BOOT = `window.__opalWrightUseLibrary = true; window.__opalWrightLegacyRaw = null; window.__opalWrightLibrarySnapshot = null;`;

async function open(answers: Record<string, string>, boot = "", platform = "linux"): Promise<Page> {
  const context = await browserTests.open();
  await installFakeHost(context, {
    ...CHROME_ANSWERS,
    open_files_queue_list: "() => []",
    library_status: `() => (${JSON.stringify(STATUS)})`,
    library_scan: "() => ({ missing: false, store: null })",
    ...answers,
  });
  await recordWindowEvents(context, ["opalwright:library-ready"]);
  await installChromeScript(context, { before: BOOT + boot, platform });
  const page = await context.newPage();
  await page.goto(browserTests.server.url);
  await page.waitForFunction(() => (window as unknown as { __seenEvents: unknown[] }).__seenEvents.length > 0);
  return page;
}

describe("library in the page", () => {
  const BLOCKS: Array<[string, Array<Record<string, unknown>>]> = [
    // No iCloud Drive on Linux: its item is not offered, and the folder is shown in the file manager.
    [
      "linux",
      [
        { value: "local", text: "Documents", checked: "true", disabled: false, icon: "#i-check", tip: "" },
        { value: "custom", text: "Choose Folder…", checked: "false", disabled: false, icon: null, tip: "" },
        { value: "reveal", text: "Show in File Manager", checked: null, disabled: false, icon: null, tip: "" },
      ],
    ],
    [
      "macos",
      [
        { value: "icloud", text: "iCloud Drive", checked: "false", disabled: true, icon: null, tip: "iCloud Drive is not available" },
        { value: "local", text: "Documents", checked: "true", disabled: false, icon: "#i-check", tip: "" },
        { value: "custom", text: "Choose Folder…", checked: "false", disabled: false, icon: null, tip: "" },
        { value: "reveal", text: "Reveal in Finder", checked: null, disabled: false, icon: null, tip: "" },
      ],
    ],
  ];
  for (const [platform, buttons] of BLOCKS) {
    it(`signals ready once, adds the ${platform} library block to the settings menu and shows the effective location`, async () => {
      const page = await open({}, "", platform);
      const block = await page.evaluate(() => {
        const el = document.getElementById("libraryChoices")!;
        return {
          parent: el.parentElement!.id,
          path: document.getElementById("libraryPath")!.textContent,
          label: document.getElementById("libraryLabel")!.textContent,
          buttons: Array.from(el.querySelectorAll("button")).map((b) => ({
            value: b.dataset.library,
            text: b.textContent,
            checked: b.getAttribute("aria-checked"),
            disabled: b.disabled,
            icon: b.querySelector(".mi-check use")?.getAttribute("href") ?? null,
            tip: b.getAttribute("data-tip") || b.title,
          })),
        };
      });
      expect(block.parent).toBe("settingsMenu");
      expect(block.label).toBe("Library");
      expect(block.path).toBe("~/Documents/Opalwright");
      expect(block.buttons).toEqual(buttons);
      expect(await seenEvents(page)).toEqual([["opalwright:library-ready", null]]);
      expect(await page.evaluate(() => typeof (window as unknown as { __opalWrightPersistStore: unknown }).__opalWrightPersistStore)).toBe("function");
    });
  }

  it("when no program can show the folder, the toast says so with the host's text naming the folder", async () => {
    const text = "No program could show the library folder ~/Documents/Opalwright.";
    const page = await open({ library_reveal: `() => { throw ${JSON.stringify(text)}; }` });
    await page.evaluate(() => (document.querySelector('#libraryChoices button[data-library="reveal"]') as HTMLButtonElement).click());
    await page.waitForFunction((t) => document.getElementById("toast")?.textContent === t, text);
    expect(await page.evaluate(() => document.getElementById("toast")!.classList.contains("show"))).toBe(true);
  });

  it("a store written to page storage goes to the library and only its stub stays", async () => {
    const page = await open({ library_save: "() => ({ recreated: false, written: 1, skipped: [] })" });
    const store = { version: 1, activeMapId: "m1", openTabs: ["m1"], favorites: [], trash: [], maps: { m1: { id: "m1", name: "One", modified: 5, nodes: {} } } };
    // The page saves its own first placement of the demo through the library once it is ready; let
    // that save pass first, so it cannot land after the store written below.
    await page
      .waitForFunction(() => (window as unknown as { __fakeHostCalls: Array<{ command: string }> }).__fakeHostCalls.some((c) => c.command === "library_save"), null, { timeout: 3000 })
      .catch(() => undefined);
    const seen = (await hostCalls(page)).length;
    await page.evaluate((s) => localStorage.setItem("orbitnotes.unified.v3", JSON.stringify(s)), store);
    await page.waitForFunction(
      (n) => (window as unknown as { __fakeHostCalls: Array<{ command: string }> }).__fakeHostCalls.slice(n).some((c) => c.command === "library_save"),
      seen,
    );
    const save = (await hostCalls(page)).slice(seen).find((c) => c.command === "library_save")!;
    expect(JSON.parse(save.args.store as string)).toEqual(store);
    expect(save.args.dirtyIds).toEqual(["m1"]);
    expect(JSON.parse((await page.evaluate(() => localStorage.getItem("orbitnotes.unified.v3"))) as string)).toEqual({
      version: 1,
      storageRole: "local-pointer",
      libraryMode: true,
      activeMapId: "m1",
      openTabs: ["m1"],
      favorites: [],
      trash: [],
      maps: {},
    });
  });

  it("a choice in the settings block runs through the host and is not seen by the menu's own click handling", async () => {
    const page = await open({ library_reveal: "() => null" });
    const bubbled = await page.evaluate(() => {
      let seen = 0;
      document.getElementById("settingsMenu")!.addEventListener("click", () => seen++);
      (document.querySelector('#libraryChoices button[data-library="reveal"]') as HTMLButtonElement).click();
      return seen;
    });
    expect(bubbled).toBe(0);
    await page.waitForFunction(() => (window as unknown as { __fakeHostCalls: Array<{ command: string }> }).__fakeHostCalls.some((c) => c.command === "library_reveal"));
  });

  it("a failed flush before quitting shows the toast and keeps the window", async () => {
    const page = await open({ library_save: "() => { throw 'No space left on device'; }", finish_app_action: "() => null" });
    await page.evaluate(() => {
      // The editor shows toasts of its own (the first-run tip); every text the toast and live region take is kept.
      const texts: string[] = [];
      (window as unknown as { __toastTexts: string[] }).__toastTexts = texts;
      for (const id of ["toast", "live"]) {
        const el = document.getElementById(id)!;
        new MutationObserver(() => texts.push(id + ": " + el.textContent)).observe(el, { childList: true, characterData: true, subtree: true });
      }
      const w = window as unknown as { __opalWrightPersistStore: (json: string) => unknown };
      w.__opalWrightPersistStore(JSON.stringify({ version: 1, activeMapId: "m1", openTabs: [], favorites: [], trash: [], maps: { m1: { id: "m1", modified: 1, nodes: {} } } }));
      window.dispatchEvent(new CustomEvent("opalwright:app-menu-finish", { detail: "quit" }));
    });
    await page.waitForFunction(() => (window as unknown as { __fakeHostCalls: Array<{ command: string }> }).__fakeHostCalls.some((c) => c.command === "finish_app_action"));
    const finishes = (await hostCalls(page)).filter((c) => c.command === "finish_app_action").map((c) => c.args);
    expect(finishes).toEqual([{ action: "show-window" }]);
    const message = "Could not save the library. Changes are kept in this window.";
    await page.waitForFunction((m) => (window as unknown as { __toastTexts: string[] }).__toastTexts.includes("live: " + m), message);
    expect(await page.evaluate(() => (window as unknown as { __toastTexts: string[] }).__toastTexts)).toContain("toast: " + message);
  });

  it("after choosing a readable folder in the access dialog, an edit is saved there and the header leaves the blocked state", async () => {
    const unreadable = { ...STATUS, readable: false, accessError: "Operation not permitted" };
    // The host reads the chosen folder once `library_set_location` has moved the library there.
    const page = await open({
      library_status: `() => (window.__moved ? ${JSON.stringify(STATUS)} : ${JSON.stringify(unreadable)})`,
      library_pick_folder: "() => '/home/u/Good'",
      library_set_location: `() => ((window.__moved = true), ${JSON.stringify(STATUS)})`,
      library_scan: `(a) => (a.commit || !window.__moved ? { missing: false, store: null } : { missing: false, store: ${JSON.stringify(JSON.stringify(GOOD))} })`,
      library_save: "() => ({ recreated: false, written: 1, skipped: [] })",
    }, `window.__opalWrightLibraryAccess = ${JSON.stringify(unreadable)};`);
    await page.click("#libraryAccessChoose");
    await page.waitForFunction(() => document.getElementById("libraryAccessBlock")?.hidden !== false && document.getElementById("docTitle")!.textContent === "Good");
    // The page's own save path takes the store again (a background scan must not be what saves it).
    expect(await page.evaluate(() => (window as unknown as { __opalWrightLibraryHydrated: unknown }).__opalWrightLibraryHydrated)).toBe(true);
    await page.evaluate(() => (window as unknown as { __mm: { setSelected(id: string): void } }).__mm.setSelected("g1r"));
    await page.keyboard.press("Tab");
    await page.keyboard.press("Escape");
    // The new node reaches the folder (an earlier save may carry the first placement only).
    await page.waitForFunction(() =>
      (window as unknown as { __fakeHostCalls: Array<{ command: string; args: { store?: string } }> }).__fakeHostCalls.some(
        (c) => c.command === "library_save" && Object.keys(JSON.parse(c.args.store!).maps.g1.nodes).length === 2,
      ),
    );
    await page.waitForFunction(() => document.getElementById("docMeta")!.textContent === "2 nodes · Saved just now");
  });

  it("a save the folder refuses shows why in the header with one toast, is retried, and shows Saved once the folder takes it", async () => {
    const reason = "Could not write ~/Documents/Opalwright/Good.opalwright: Read-only file system";
    const page = await open(
      { library_save: `() => { if (!window.__writable) throw ${JSON.stringify(reason)}; return { recreated: false, written: 1, skipped: [] }; }` },
      `window.__opalWrightLibrarySnapshot = ${JSON.stringify(JSON.stringify(GOOD))};`,
    );
    await page.evaluate(() => {
      const texts: string[] = [];
      (window as unknown as { __toastTexts: string[] }).__toastTexts = texts;
      const el = document.getElementById("toast")!;
      new MutationObserver(() => texts.push(el.textContent ?? "")).observe(el, { childList: true, characterData: true, subtree: true });
      (window as unknown as { __mm: { setSelected(id: string): void } }).__mm.setSelected("g1r");
    });
    await page.keyboard.press("Tab");
    await page.keyboard.press("Escape");
    await page.waitForFunction((r) => document.getElementById("docMeta")!.textContent === "2 nodes · Not saved — " + r, reason);
    // Tried again without another edit; the header keeps the reason and no second toast comes.
    const saves = () => (window as unknown as { __fakeHostCalls: Array<{ command: string }> }).__fakeHostCalls.filter((c) => c.command === "library_save").length;
    const first = await page.evaluate(saves);
    await page.waitForFunction(`(${saves.toString()})() > ${first}`, null, { timeout: 10_000 });
    expect(await page.textContent("#docMeta")).toBe("2 nodes · Not saved — " + reason);
    const toasts = await page.evaluate(() => (window as unknown as { __toastTexts: string[] }).__toastTexts.filter((t) => t.startsWith("Not saved")));
    expect(toasts).toEqual([`Not saved — ${reason}. Saving is retried every few seconds.`]);

    await page.evaluate(() => ((window as unknown as { __writable: boolean }).__writable = true));
    await page.waitForFunction(() => document.getElementById("docMeta")!.textContent === "2 nodes · Saved just now", null, { timeout: 10_000 });
    const last = (await hostCalls(page)).filter((c) => c.command === "library_save").at(-1)!;
    expect(Object.keys(JSON.parse(last.args.store as string).maps.g1.nodes)).toHaveLength(2);
  });

  it("an unreadable folder shows the access dialog with the host's reason as text", async () => {
    const unreadable = { ...STATUS, readable: false, accessError: "Operation not permitted <b>&</b>", displayPath: "~/Private \"folder\"" };
    const page = await open({ library_status: `() => (${JSON.stringify(unreadable)})`, library_pick_folder: "() => null" });
    const dialog = await page.evaluate(() => {
      const layer = document.getElementById("libraryAccessBlock")!;
      return {
        role: layer.getAttribute("role"),
        modal: layer.getAttribute("aria-modal"),
        text: layer.innerText,
        bold: layer.querySelector("b"),
        button: document.getElementById("libraryAccessChoose")!.textContent,
        blocked: (window as unknown as { __opalWrightLibraryBlocked: unknown }).__opalWrightLibraryBlocked,
        z: getComputedStyle(layer).zIndex,
      };
    });
    expect(dialog).toMatchObject({ role: "alertdialog", modal: "true", bold: null, button: "Choose library folder…", blocked: true, z: "100000" });
    expect(dialog.text).toContain("Library folder unavailable");
    expect(dialog.text).toContain("Operation not permitted <b>&</b>");
    expect(dialog.text).toContain('~/Private "folder"');
    await page.click("#libraryAccessChoose");
    await page.waitForFunction(() => (window as unknown as { __fakeHostCalls: Array<{ command: string }> }).__fakeHostCalls.some((c) => c.command === "library_pick_folder"));
    await page.waitForFunction(() => !(document.getElementById("libraryAccessChoose") as HTMLButtonElement).disabled);
    expect(await page.isVisible("#libraryAccessBlock")).toBe(true);
  });
});
