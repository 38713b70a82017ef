import { describe, expect, it } from "vitest";
import type { Browser } from "playwright-core";
import { bundleForPage, useBrowserAndPage } from "./harness";

let browser: Browser;
let bundle: string;
useBrowserAndPage(async (b) => {
  browser = b;
  bundle = await bundleForPage(`
    import { patchChildren, patchMarkup } from "./page/src/dom-patch";
    (window as any).__patchMarkup = patchMarkup;
    (window as any).__patchChildren = patchChildren;`);
});

/** One case: the markup shown, the markup built afresh, and elements (by selector in the fresh markup) that must be the old ones. */
interface Case {
  name: string;
  before: string;
  after: string;
  kept?: string[];
  /** Rows are keyed by data-tkey (as the library pairs them) instead of by id. */
  tkey?: boolean;
}

const CASES: Case[] = [
  { name: "a text changes", before: `<p id="a">one</p><p>two</p>`, after: `<p id="a">one</p><p>three</p>`, kept: ["#a", "p:nth-child(2)"] },
  { name: "attributes are added, changed and removed", before: `<b class="x" title="t" data-y="1">b</b>`, after: `<b class="x on" aria-pressed="true">b</b>`, kept: ["b"] },
  {
    name: "a keyed row is inserted in the middle, the rows around it are kept",
    before: `<div data-tkey="r1">1</div><div data-tkey="r3">3</div>`,
    after: `<div data-tkey="r1">1</div><div data-tkey="r2">2</div><div data-tkey="r3">3</div>`,
    kept: ['[data-tkey="r1"]', '[data-tkey="r3"]'],
    tkey: true,
  },
  {
    name: "keyed rows are removed and reordered",
    before: `<div data-tkey="r1">1</div><div data-tkey="r2">2</div><div data-tkey="r3">3</div>`,
    after: `<div data-tkey="r3">3</div><div data-tkey="r1">one</div>`,
    kept: ['[data-tkey="r1"]', '[data-tkey="r3"]'],
    tkey: true,
  },
  { name: "an element of another kind replaces one", before: `<span>a</span><i>b</i>`, after: `<span>a</span><em>b</em>`, kept: ["span"] },
  { name: "children are emptied", before: `<div><p>a</p><p>b</p></div>`, after: `<div></div>`, kept: ["div"] },
  { name: "an empty container fills", before: ``, after: `<section><h3>Node</h3><div class="icap">Child of Root</div></section>` },
  {
    name: "svg icons with href and a namespaced attribute",
    before: `<svg class="ic"><use href="#i-a"></use></svg>`,
    after: `<svg class="ic sm"><use href="#i-b" xlink:href="#i-b"></use></svg>`,
    kept: ["svg", "use"],
  },
  { name: "a keyed element that changes kind is rebuilt", before: `<div id="k">x</div>`, after: `<p id="k">x</p>` },
  { name: "text beside elements", before: `a<b>b</b>c`, after: `x<b>b</b>`, kept: ["b"] },
  {
    // The root's inspector has a favourite row between the note and the details; a node's has not.
    name: "an old child of a kind nothing still to come pairs with goes, and the children behind it are kept",
    before: `<section class="n">note</section><div class="fav">f</div><section class="d">4 nodes</section><section class="v">view</section>`,
    after: `<section class="n">note</section><section class="d">2 children</section><section class="v">view</section>`,
    kept: [".n", ".d", ".v"],
  },
  {
    name: "an old child that a later fresh child pairs with stays for it",
    before: `<div class="x">x</div><section class="b">b</section>`,
    after: `<p>new</p><div class="x">x</div><section class="b">b</section>`,
    kept: [".x", ".b"],
  },
];

describe("a panel made equal to its fresh build in place", () => {
  it("gives the fresh markup and keeps the nodes that stay, in every case", async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.setContent("<div id=host></div><div id=ref></div>");
    await page.addScriptTag({ content: bundle });
    const results = await page.evaluate((cases: Case[]) => {
      const host = document.getElementById("host")!;
      const ref = document.getElementById("ref")!;
      const patch = (window as any).__patchMarkup as (el: Element, html: string, key?: (el: Element) => string | null) => void;
      const tkey = (el: Element) => el.getAttribute("data-tkey");
      return cases.map((c) => {
        host.innerHTML = c.before;
        ref.innerHTML = c.after;
        // The old element that each kept selector names in the fresh markup, found in the old one by its place in the fresh one.
        const before = (c.kept ?? []).map((sel) => {
          const inRef = ref.querySelector(sel)!;
          const key = inRef.getAttribute("data-tkey");
          return key ? host.querySelector(`[data-tkey="${key}"]`) : host.querySelector(sel);
        });
        patch(host, c.after, c.tkey ? tkey : undefined);
        const lost = (c.kept ?? []).filter((sel, i) => host.querySelector(sel) !== before[i] || !before[i]);
        return { name: c.name, html: host.innerHTML, want: ref.innerHTML, lost };
      });
    }, CASES);
    for (const r of results) {
      expect(r.html, r.name).toBe(r.want);
      expect(r.lost, r.name).toEqual([]);
    }
    await context.close();
  });

  it("writes nothing when nothing changed, and copies a field's value only when it differs, leaving the caret of an equal one", async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.setContent("<div id=host></div>");
    await page.addScriptTag({ content: bundle });
    const got = await page.evaluate(async () => {
      const host = document.getElementById("host")!;
      const w = window as any;
      const html = `<section class="isec"><div class="isec-h">Node</div><input id="t" class="in"><textarea id="n"></textarea><svg class="ic"><use href="#i-x"></use></svg></section>`;
      host.innerHTML = html;
      const records: MutationRecord[] = [];
      const observer = new MutationObserver((r) => records.push(...r));
      observer.observe(host, { subtree: true, childList: true, attributes: true, characterData: true });
      w.__patchMarkup(host, html);
      await Promise.resolve();
      const unchanged = records.length;
      // What the user typed lives in the value property, which markup does not carry.
      const title = host.querySelector<HTMLInputElement>("#t")!;
      const note = host.querySelector<HTMLTextAreaElement>("#n")!;
      title.value = "typed";
      title.focus();
      title.setSelectionRange(2, 3);
      note.value = "old note";
      const fresh = document.createElement("template");
      fresh.innerHTML = html;
      (fresh.content.querySelector("#t") as HTMLInputElement).value = "typed";
      (fresh.content.querySelector("#n") as HTMLTextAreaElement).value = "new note";
      w.__patchChildren(host, fresh.content);
      return {
        unchanged,
        sameFields: host.querySelector("#t") === title && host.querySelector("#n") === note,
        title: title.value,
        note: note.value,
        focused: document.activeElement === title,
        caret: [title.selectionStart, title.selectionEnd],
      };
    });
    expect(got).toEqual({ unchanged: 0, sameFields: true, title: "typed", note: "new note", focused: true, caret: [2, 3] });
    await context.close();
  });

  it("leaves a title the chrome moved into its tooltip as it is, and writes a changed one", async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.setContent("<div id=host></div>");
    await page.addScriptTag({ content: bundle });
    // [shown, fresh, written attributes, shown after]: the chrome shows a title as data-tip with the title blanked.
    const CASES: Array<[string, string, string[], string]> = [
      [`<b title="" data-tip="Teal">b</b>`, `<b title="Teal">b</b>`, [], `<b title="" data-tip="Teal">b</b>`],
      [`<b title="" data-tip="Teal">b</b>`, `<b title="Mint">b</b>`, ["title", "data-tip"], `<b title="Mint">b</b>`],
      [`<b title="Teal">b</b>`, `<b title="Teal">b</b>`, [], `<b title="Teal">b</b>`],
      [`<b title="" data-tip="Teal">b</b>`, `<b>b</b>`, ["title", "data-tip"], `<b>b</b>`],
      [`<b title="" data-tip="Teal">b</b>`, `<b title="">b</b>`, ["data-tip"], `<b title="">b</b>`],
    ];
    const got = await page.evaluate(async (cases) => {
      const host = document.getElementById("host")!;
      const w = window as any;
      const out: Array<[string[], string]> = [];
      for (const [shown, fresh] of cases) {
        host.innerHTML = shown;
        const records: MutationRecord[] = [];
        const observer = new MutationObserver((r) => records.push(...r));
        observer.observe(host, { subtree: true, attributes: true });
        w.__patchMarkup(host, fresh);
        await Promise.resolve();
        observer.disconnect();
        out.push([records.map((r) => r.attributeName!), host.innerHTML]);
      }
      return out;
    }, CASES);
    expect(got).toEqual(CASES.map(([, , written, after]) => [written, after]));
    await context.close();
  });
});
