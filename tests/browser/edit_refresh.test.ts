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
const shown = (page: Page, switched = false) =>
  page.evaluate((switched) => {
    // The markup with each element's attributes in name order: a panel updated in place adds an
    // attribute after those it kept, which no one can see.
    const html = (id: string) => {
      const el = document.getElementById(id);
      if (!el) return null;
      const copy = el.cloneNode(true) as Element;
      for (const e of [copy, ...Array.from(copy.querySelectorAll("*"))]) {
        const attrs = Array.from(e.attributes, (a) => [a.name, a.value]).sort(([a], [b]) => (a < b ? -1 : 1));
        for (const [name] of attrs) e.removeAttribute(name);
        for (const [name, value] of attrs) e.setAttribute(name, value);
      }
      return copy.innerHTML;
    };
    const text = (id: string) => document.getElementById(id)?.textContent ?? null;
    const tools = document.getElementById("nodeTools")!;
    // While the field is open, the new node's entrance is still marked; a repaint then (the
    // comparison's own) drops the mark, which closing the field does too.
    const open = !!document.querySelector(".node-editor");
    // A map just opened plays its entrance (staggered delays), which a repaint drops too.
    const group = (g: Element) =>
      switched
        ? g.outerHTML.replace(/^(<g class="[^"]*?) reveal\b/, "$1").replace(/;?animation-delay:\s*\d+ms/g, "").replace(/ style=""/g, "")
        : open
          ? g.outerHTML.replace(/^(<g class="[^"]*?) reveal\b/, "$1")
          : g.outerHTML;
    return {
      title: text("docTitle"),
      meta: text("docMeta"),
      status: text("statusRight"),
      colorDot: (document.getElementById("colorDot") as HTMLElement).style.background,
      buttons: Array.from(document.querySelectorAll("#win button[id]")).map((b) => `${b.id}:${(b as HTMLButtonElement).disabled}`).join(" "),
      library: html("libScroll"),
      tabs: html("tabstrip"),
      inspector: html("insp"),
      // A field's text is its value, which the markup does not show.
      fields: Array.from(document.querySelectorAll<HTMLInputElement | HTMLTextAreaElement>("#insp input, #insp textarea")).map((f) => `${f.id}=${f.value}`).join(" | "),
      tools: `${tools.hidden} ${tools.getAttribute("style")}`,
      viewMenu: html("viewMenu"),
      menuState: JSON.stringify((window as unknown as { __menuStates: unknown[] }).__menuStates.at(-1) ?? null),
      nodes: Array.from(document.getElementById("nodes")!.children).map(group),
      branches: Array.from(document.getElementById("branches")!.children).map(group),
    };
  }, switched);

type Shown = Awaited<ReturnType<typeof shown>>;

/**
 * What the chrome must say of the active map, read from its records alone (no cache of the
 * page's can answer it): the meta line's count, the status line's pins, the dot of the map's
 * tab and library row, whether its root has children, the undo state of the menu.
 */
const truth = (page: Page) =>
  page.evaluate(() => {
    const map = window.__mm!.currentMap()!;
    const nodes = Object.values(map.nodes);
    const count = nodes.length;
    const pinned = nodes.filter((n) => (n.viewHints as Record<string, { pinned?: boolean } | undefined>)[map.view]?.pinned === true).length;
    const first = nodes.filter((n) => n.parent === map.rootId).sort((a, b) => (a.order || 0) - (b.order || 0))[0];
    let visible = 0;
    const walk = (id: string) => {
      visible++;
      if (!map.nodes[id].folded) for (const n of nodes) if (n.parent === id) walk(n.id);
    };
    walk(map.rootId);
    return {
      count: `${count} ${count === 1 ? "node" : "nodes"}`,
      visible: `${visible} visible`,
      pinned: pinned ? `${pinned} pinned` : "",
      dotColor: first?.color ?? null,
      hasKids: !!first,
    };
  });

/** Checks the chrome against `truth`; a list of what disagrees. */
async function untrue(page: Page, view: Shown): Promise<string[]> {
  const t = await truth(page);
  const out: string[] = [];
  if (!view.meta?.startsWith(t.count)) out.push(`meta ${view.meta} / ${t.count}`);
  if (t.pinned ? !view.status?.includes(t.pinned) : /pinned/.test(view.status ?? "")) out.push(`status ${view.status} / ${t.pinned}`);
  if (!view.status?.includes(t.visible)) out.push(`status ${view.status} / ${t.visible}`);
  const dots = await page.evaluate(() => {
    const active = window.__mm!.currentMap()!.id;
    const rgb = (el: Element | null) => (el as HTMLElement | null)?.style.background ?? null;
    return {
      tab: rgb(document.querySelector(`#tabstrip .tab[data-map="${active}"] .tab-dot`)),
      row: rgb(document.querySelector(`#libScroll [data-tkey="all:${active}"] .map-dot`)),
      expandable: document.querySelector(`#libScroll [data-tkey="all:${active}"]`)?.hasAttribute("aria-expanded") ?? null,
    };
  });
  if (dots.tab !== dots.row) out.push(`dots ${dots.tab} / ${dots.row}`);
  if (t.dotColor) {
    const expected = await page.evaluate((hex) => {
      const probe = document.createElement("span");
      probe.style.background = hex;
      return probe.style.background;
    }, t.dotColor);
    if (dots.row !== expected) out.push(`row dot ${dots.row} / ${expected}`);
  }
  if (dots.expandable !== t.hasKids) out.push(`library row expandable ${dots.expandable} / ${t.hasKids}`);
  // The view pop-over, closed, is kept up to date too: Arrange Branch needs a branch selected.
  const branchItem = await page.evaluate(() => {
    const mm = window.__mm!;
    const button = document.querySelector<HTMLButtonElement>('#viewMenu [data-view-menu="arrange-branch"]');
    return { disabled: button?.disabled ?? null, branch: !!mm.selected && mm.selected !== mm.currentMap()!.rootId };
  });
  if (branchItem.disabled !== !branchItem.branch) out.push(`Arrange Branch disabled ${branchItem.disabled} with a branch selected ${branchItem.branch}`);
  // The menu state: Fold is offered exactly when the selected node has children.
  const fold = await page.evaluate(() => {
    const mm = window.__mm!;
    const map = mm.currentMap()!;
    const states = (window as unknown as { __menuStates: { enabled: string[] }[] }).__menuStates;
    const enabled = states.at(-1)?.enabled ?? [];
    return { offered: enabled.includes("fold"), nodeCommands: enabled.includes("child"), kids: Object.values(map.nodes).some((n) => n.parent === mm.selected) };
  });
  // (While the rename field is open the node commands wait, Fold with them.)
  if (fold.nodeCommands && fold.offered !== fold.kids) out.push(`Fold offered ${fold.offered} with children ${fold.kids}`);
  return out;
}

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
  it("shows what a full refresh shows, through adds, renames, closes of the rename field, folds, colours, deletes, undo and redo, and switches of map", async () => {
    const { page, context, errors } = await openEditor(browser, server.url, { stored: library(60), fakeClock: true });
    await page.evaluate(() => {
      const states: unknown[] = [];
      (window as unknown as { __menuStates: unknown[] }).__menuStates = states;
      window.addEventListener("opalwright:app-menu-state", (e) => states.push((e as CustomEvent).detail));
    });
    await page.clock.runFor(1500);
    await page.evaluate(() => {
      window.__mm!.setSelected("a2");
      document.getElementById("canvas")!.focus();
    });
    // A step is keys to press, or a click on the element a selector names.
    const steps: [string, string[] | { click: string }][] = [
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
      ["select the pinned branch and delete it", ["ArrowRight", "ArrowDown", "Delete", "Enter"]],
      ["undo the delete", ["Control+z"]],
      ["redo the delete", ["Control+Shift+z"]],
      ["undo it again", ["Control+z"]],
      ["switch to the other tab", { click: '#tabstrip .tab[data-map="mb"]' }],
      ["add a child there", ["Tab", "Escape"]],
      ["open the first map from the library", { click: '#libScroll [data-tkey="all:ma"] .map-name' }],
      ["undo in it", ["Control+z"]],
      ["open the favourite map from the library", { click: '#libScroll [data-tkey="fav:mc"] .map-name' }],
      ["add a child to it", ["Tab", "Escape"]],
      ["undo that add", ["Control+z"]],
    ];
    for (const [name, step] of steps) {
      if (Array.isArray(step))
        for (const key of step) {
          await page.keyboard.press(key);
          await page.clock.runFor(50);
        }
      else {
        await page.click(step.click);
        await page.clock.runFor(50);
        await page.evaluate(() => document.getElementById("canvas")!.focus());
      }
      // The glides end and the delayed save runs.
      await page.clock.runFor(1000);
      const switched = !Array.isArray(step);
      const incremental = await shown(page, switched);
      expect(await untrue(page, incremental), name).toEqual([]);
      // The reference is built from nothing: the panels updated in place are emptied first, so a
      // text, attribute or field value the in-place update missed shows as a difference.
      await page.evaluate(() => {
        for (const id of ["inspBody", "searchResults", "recentBlock", "favBlock", "allList", "allCount", "trashList", "viewMenu", "tabstrip"]) document.getElementById(id)!.replaceChildren();
        window.__mm!.render();
      });
      expect(differences(incremental, await shown(page, switched)), name).toEqual([]);
    }
    const map = await page.evaluate(() => {
      const m = window.__mm!.currentMap()!;
      return { name: m.name, count: Object.keys(m.nodes).length };
    });
    expect(map).toEqual({ name: "Gamma", count: 6 });
    const alpha = await page.evaluate(() => Object.keys(window.__mm!.store.maps.ma.nodes).length);
    expect(alpha).toBe(63);
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe("what an edit reads of the map", () => {
  it("reads no node table whole for a selection change, a hover, a rename or a closed field", async () => {
    // The journal's checks read every table whole on purpose: they are off in this page.
    const { page, context, errors } = await openEditor(browser, server.url, { stored: library(60), fakeClock: true, initScript: () => {
        (window as { __opalWrightCheckNodeWrites?: boolean }).__opalWrightCheckNodeWrites = false;
      },
    });
    await page.clock.runFor(1500);
    await page.evaluate(() => {
      // Every look at the whole of the map's node table (the keys of a table of that size) is counted.
      const mm = window.__mm!;
      const map = mm.currentMap()!;
      const w = window as unknown as { __wholeReads: string[] };
      w.__wholeReads = [];
      map.nodes = new Proxy(map.nodes, {
        ownKeys(target) {
          w.__wholeReads.push(new Error().stack!.split("\n").slice(2, 6).join(" < "));
          return Reflect.ownKeys(target);
        },
      });
      // The table is a new one: every reader takes it in once.
      mm.render();
      mm.setSelected("a20");
      document.getElementById("canvas")!.focus();
    });
    await page.clock.runFor(1000);
    // The undo history takes the new table in at its first edit.
    for (const key of ["F2", "W", "Enter"]) await page.keyboard.press(key);
    await page.clock.runFor(1000);
    /** The whole reads while `keys` are pressed (and the frames after each); then the glides end and the delayed save, which writes the whole map, runs. */
    const reads = async (keys: string[], hover?: string) => {
      await page.evaluate(() => ((window as unknown as { __wholeReads: string[] }).__wholeReads.length = 0));
      if (hover) {
        await page.evaluate((id) => window.__mm!.hover(id), hover);
        await page.clock.runFor(600);
      }
      for (const key of keys) {
        await page.keyboard.press(key);
        await page.clock.runFor(30);
      }
      const got = await page.evaluate(() => (window as unknown as { __wholeReads: string[] }).__wholeReads.splice(0));
      await page.clock.runFor(1000);
      return got;
    };
    // "a20" and "a21" are leaves under the uncoloured main branch "a1": their colour is its palette entry.
    expect(await page.evaluate(() => window.__mm!.selected)).toBe("a20");
    expect(await reads(["ArrowDown"]), "a selection change").toEqual([]);
    expect(await reads([], "a21"), "a hover").toEqual([]);
    expect(await page.evaluate(() => document.getElementById("nodeTools")!.classList.contains("show")), "the node toolbar shows").toBe(true);
    expect(await reads(["F2", "Escape"]), "a field closed unchanged").toEqual([]);
    expect(await reads(["F2", "Control+a", "N", "e", "w", "Enter"]), "a rename").toEqual([]);
    expect(await page.evaluate(() => window.__mm!.currentMap()!.nodes[window.__mm!.selected!].text)).toBe("New");
    expect(errors).toEqual([]);
    await context.close();
  });
});
