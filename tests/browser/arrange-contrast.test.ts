import { describe, expect, it } from "vitest";
import type { Browser } from "playwright-core";
import { type ServedPage, useBrowserAndPage } from "./harness";
import { openEditor } from "./painting_helpers";

let browser: Browser;
let server: ServedPage;

useBrowserAndPage((b, s) => ((browser = b), (server = s)));

describe("Arrange on the page", () => {
  it("clears the pins of the drawn view, keeps the other view and says so", async () => {
    const { page, context, errors } = await openEditor(browser, server.url);
    const got = await page.evaluate(async () => {
      const mm = window.__mm!;
      const map = mm.currentMap()!;
      const view = map.view;
      const other = view === "classic" ? "organic" : "classic";
      const ids = Object.keys(map.nodes).filter((id) => id !== map.rootId);
      map.nodes[ids[2]!]!.viewHints[view] = { x: 0, y: 0, side: 1, pinned: true, rel: { x: 400, y: 300 } };
      mm.noteNodeWrite(ids[2]!);
      const otherBefore = JSON.stringify(ids.map((id) => map.nodes[id]!.viewHints[other] ?? null));
      mm.arrange(null);
      mm.finishTween();
      const pinned = ids.filter((id) => map.nodes[id]!.viewHints[view]?.pinned).length;
      const otherAfter = JSON.stringify(ids.map((id) => map.nodes[id]!.viewHints[other] ?? null));
      return { pinned, sameOther: otherBefore === otherAfter, toast: document.getElementById("toast")!.textContent };
    });
    expect(got).toEqual({ pinned: 0, sameOther: true, toast: "Map arranged" });
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe("contrast relay", () => {
  it("applies a contrast choice from the native menu and publishes the state", async () => {
    const { page, context } = await openEditor(browser, server.url);
    const got = await page.evaluate(() => {
      const states: unknown[] = [];
      window.addEventListener("opalwright:contrast-state", (e) => states.push((e as CustomEvent).detail));
      window.dispatchEvent(new CustomEvent("opalwright:contrast-choice", { detail: { choice: "soft" } }));
      window.dispatchEvent(new CustomEvent("opalwright:contrast-choice", { detail: { choice: "neon" } }));
      window.dispatchEvent(new CustomEvent("opalwright:contrast-request-state"));
      return { cls: document.documentElement.className, stored: localStorage.getItem("orbitnotes.contrast"), states };
    });
    expect(got.cls).toContain("contrast-soft");
    expect(got.cls).not.toContain("contrast-crisp");
    expect(got.stored).toBe("soft");
    expect(got.states).toEqual([
      { choice: "soft", forced: false },
      { choice: "soft", forced: false },
    ]);
    await context.close();
  });
});
