import { describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { type ServedPage, useBrowserAndPage } from "./harness";
import { openEditor } from "./painting_helpers";

let browser: Browser;
let server: ServedPage;

useBrowserAndPage((b, s) => ((browser = b), (server = s)));

/** Three maps (two open as tabs, one a favourite); the first holds `count` nodes with colours and a pinned branch. */
function library(count: number): string {
  const stamp = 1772400000000;
  const mapOf = (id: string, name: string, size: number, modified: number) => {
    const nodes: Record<string, unknown> = {};
    const node = (nid: string, parent: string | null, order: number, extra: Record<string, unknown> = {}) =>
      (nodes[nid] = { id: nid, text: "Node " + nid, note: "", parent, color: null, folded: false, shape: null, viewHints: {}, created: stamp, modified: stamp, order, ...extra });
    node(id + "0", null, 0, { text: name });
    for (let i = 1; i < size; i++) node(id + i, i <= 4 ? id + "0" : id + Math.ceil((i - 4) / 3), i, i === 2 ? { color: "#9B59B6" } : {});
    (nodes[id + "3"] as { viewHints: unknown }).viewHints = { classic: { x: 300, y: 200, side: 1, pinned: true } };
    return { id, name, created: stamp, modified, rootId: id + "0", nodes, view: "classic" };
  };
  const maps = { ma: mapOf("a", "Alpha", count, stamp + 3), mb: mapOf("b", "Beta", 12, stamp + 2), mc: mapOf("c", "Gamma", 6, stamp + 1) };
  return JSON.stringify({ version: 1, activeMapId: "ma", openTabs: ["ma", "mb"], favorites: ["mc", "ma"], trash: [], maps });
}

/** What the window shows around and in the drawing: the chrome's texts and markup, the drawn groups' markup. */
const shown = (page: Page) =>
  page.evaluate(() => {
    const html = (id: string) => document.getElementById(id)?.innerHTML ?? null;
    const text = (id: string) => document.getElementById(id)?.textContent ?? null;
    const tools = document.getElementById("nodeTools")!;
    // While the field is open, the new node's entrance is still marked; a repaint then (the
    // comparison's own) drops the mark, which closing the field does too.
    const open = !!document.querySelector(".node-editor");
    const group = (g: Element) => (open ? g.outerHTML.replace(/^(<g class="[^"]*?) reveal\b/, "$1") : g.outerHTML);
    return {
      title: text("docTitle"),
      meta: text("docMeta"),
      status: text("statusRight"),
      colorDot: (document.getElementById("colorDot") as HTMLElement).style.background,
      buttons: Array.from(document.querySelectorAll("#win button[id]")).map((b) => `${b.id}:${(b as HTMLButtonElement).disabled}`).join(" "),
      library: html("libScroll"),
      tabs: html("tabstrip"),
      inspector: html("insp"),
      tools: `${tools.hidden} ${tools.getAttribute("style")}`,
      nodes: Array.from(document.getElementById("nodes")!.children).map(group),
      branches: Array.from(document.getElementById("branches")!.children).map(group),
    };
  });

type Shown = Awaited<ReturnType<typeof shown>>;

/** Where two views differ: each differing text, and the first differing group of each layer. */
function differences(a: Shown, b: Shown): string[] {
  const out: string[] = [];
  for (const key of Object.keys(a) as (keyof Shown)[]) {
    const x = a[key];
    const y = b[key];
    if (Array.isArray(x) && Array.isArray(y)) {
      const i = x.findIndex((g, k) => g !== y[k]);
      if (i >= 0 || x.length !== y.length) out.push(`${key} ${i}: ${x[i] ?? "(none)"} / ${y[i] ?? "(none)"}`);
    } else if (x !== y) out.push(`${key}: ${x} / ${y}`);
  }
  return out;
}

describe("the refresh after each edit", () => {
  it("shows what a full refresh shows, through adds, renames, closes of the rename field, folds, colours and undo", async () => {
    const { page, context, errors } = await openEditor(browser, server.url, { stored: library(60), fakeClock: true });
    await page.clock.runFor(1500);
    await page.evaluate(() => {
      window.__mm!.setSelected("a2");
      document.getElementById("canvas")!.focus();
    });
    const steps: [string, string[]][] = [
      ["add a child", ["Tab"]],
      ["type its name and commit it", ["K", "i", "w", "i", "Enter"]],
      ["add a child and close the field", ["Tab", "Escape"]],
      ["open the field and commit it unchanged", ["F2", "Enter"]],
      ["add a sibling", ["Enter"]],
      ["close that field", ["Escape"]],
      ["fold", ["ArrowLeft", " "]],
      ["cycle the colour", ["Control+Alt+c"]],
      ["undo", ["Control+z"]],
      ["undo again", ["Control+z"]],
      ["redo", ["Control+Shift+z"]],
      ["rename the root", ["ArrowLeft", "ArrowLeft", "F2", "R", "Enter"]],
      ["undo the root's rename", ["Control+z"]],
    ];
    for (const [name, keys] of steps) {
      for (const key of keys) {
        await page.keyboard.press(key);
        await page.clock.runFor(50);
      }
      // The glides end and the delayed save runs.
      await page.clock.runFor(1000);
      const incremental = await shown(page);
      await page.evaluate(() => window.__mm!.render());
      expect(differences(incremental, await shown(page)), name).toEqual([]);
    }
    const map = await page.evaluate(() => {
      const m = window.__mm!.currentMap()!;
      return { name: m.name, count: Object.keys(m.nodes).length };
    });
    expect(map).toEqual({ name: "Alpha", count: 63 });
    expect(errors).toEqual([]);
    await context.close();
  });
});
