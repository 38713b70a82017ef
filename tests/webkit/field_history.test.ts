/**
 * The menu's Undo and Redo while a rename field has the focus, in WebKitGTK,
 * which keeps one editing history for the whole page: the steps typed into a
 * rename field stay in it after the field is gone, so the engine answers that
 * the next, fresh field can undo. The menu greys Undo out for a field that has
 * taken no edit, and asks the engine again once it has.
 */
import { expect, it } from "vitest";
import { servePage } from "../browser/harness";
import { evalInWebKit } from "./driver";

it("greys out Undo in a fresh rename field after an earlier rename was typed, and offers it once the field is edited", async () => {
  const server = await servePage();
  try {
    const got = (await evalInWebKit({
      url: server.url,
      width: 1200,
      height: 800,
      timeoutMs: 60_000,
      script: `for (let i = 0; i < 600 && !window.__mm; i++) await new Promise((r) => requestAnimationFrame(r));
        let menu = null;
        window.addEventListener("opalwright:app-menu-state", (e) => (menu = e.detail));
        const key = (target, key) => target.dispatchEvent(new KeyboardEvent("keydown", { key, code: key, bubbles: true, cancelable: true }));
        const undoShown = () => menu.enabled.includes("undo");
        const mm = window.__mm;
        mm.setSelected(mm.currentMap().rootId);
        document.getElementById("canvas").focus();
        key(document, "Tab");
        const first = document.activeElement;
        const firstFresh = { id: first.id, undo: undoShown() };
        document.execCommand("insertText", false, "typed");
        const firstTyped = undoShown();
        key(first, "Enter");
        key(document, "Tab");
        const second = document.activeElement;
        const secondFresh = { id: second.id, sameField: second === first, undo: undoShown(), engine: document.queryCommandEnabled("undo") };
        document.execCommand("insertText", false, "more");
        const secondTyped = undoShown();
        return { firstFresh, firstTyped, secondFresh, secondTyped };`,
    })) as {
      firstFresh: { id: string; undo: boolean };
      firstTyped: boolean;
      secondFresh: { id: string; sameField: boolean; undo: boolean; engine: boolean };
      secondTyped: boolean;
    };
    expect(got.firstFresh).toEqual({ id: "nodeEditor", undo: false });
    expect(got.firstTyped).toBe(true);
    // The engine still counts the first field's step; the menu does not offer it.
    expect(got.secondFresh).toEqual({ id: "nodeEditor", sameField: false, undo: false, engine: true });
    expect(got.secondTyped).toBe(true);
  } finally {
    await server.close();
  }
}, 90_000);
