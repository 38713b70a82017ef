import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { installChromeScript } from "./chrome_fixture";
import { CHROME_ANSWERS, installFakeHost, useContextPerTest } from "./harness";

const browserTests = useContextPerTest();

/** The editor with the chrome script, as the program runs it, once its drawing and tooltips have settled. */
async function open(): Promise<Page> {
  const context = await browserTests.open({ viewport: { width: 1400, height: 900 } });
  await installFakeHost(context, { ...CHROME_ANSWERS, finish_app_action: "() => null" });
  await installChromeScript(context);
  const page = await context.newPage();
  await page.goto(browserTests.server.url);
  await page.waitForFunction(() => document.querySelectorAll("#stage .node").length > 3 && document.getElementById("host-app-chrome") !== null);
  await page.evaluate(() => {
    const mm = (window as unknown as { __mm: { setSelected(id: string): void; currentMap(): { rootId: string } } }).__mm;
    mm.setSelected(mm.currentMap().rootId);
    document.getElementById("canvas")!.focus();
  });
  await page.waitForTimeout(600);
  return page;
}

/** Starts recording every change of the document. */
function watch(page: Page): Promise<void> {
  return page.evaluate(() => {
    const w = window as unknown as { __writes: MutationRecord[]; __watch: MutationObserver };
    w.__writes = [];
    w.__watch = new MutationObserver((list) => w.__writes.push(...list));
    w.__watch.observe(document, { subtree: true, childList: true, attributes: true, attributeOldValue: true, characterData: true, characterDataOldValue: true });
  });
}

/**
 * Stops recording; lists each attribute, text or element content that was written during the
 * recording and is what it was before, which costs the engine a restyle and repaint for nothing.
 */
function rewrites(page: Page, outsideDrawing: boolean): Promise<string[]> {
  return page.evaluate((outsideDrawing) => {
    const w = window as unknown as { __writes: MutationRecord[]; __watch: MutationObserver };
    const stage = document.getElementById("stage")!;
    const list = [...w.__writes, ...w.__watch.takeRecords()].filter((m) => !outsideDrawing || !stage.contains(m.target));
    w.__watch.disconnect();
    const name = (n: Node) => {
      const el = (n.nodeType === Node.ELEMENT_NODE ? n : n.parentNode) as Element | null;
      if (!el) return "?";
      const path = el.closest("[id]");
      return `${path && path !== el ? `#${path.id} ` : ""}${el.localName}${el.id ? "#" + el.id : ""}${el.classList.length ? "." + [...el.classList].join(".") : ""}`;
    };
    const out: string[] = [];
    // An attribute is as it was when its value before the first write is its value now.
    const first = new Map<Element, Map<string, string | null>>();
    for (const m of list) {
      if (m.type !== "attributes") continue;
      const el = m.target as Element;
      const seen = first.get(el) ?? new Map<string, string | null>();
      first.set(el, seen);
      if (!seen.has(m.attributeName!)) seen.set(m.attributeName!, m.oldValue);
    }
    for (const [el, names] of first) {
      if (!el.isConnected) continue;
      for (const [attr, was] of names) if (el.getAttribute(attr) === was) out.push(`${name(el)} [${attr}] ${JSON.stringify(was)}`);
    }
    for (const m of list) {
      if (m.type === "characterData" && m.target.isConnected && (m.target as CharacterData).data === m.oldValue) out.push(`${name(m.target)} text ${JSON.stringify(m.oldValue)}`);
      if (m.type !== "childList" || !m.removedNodes.length || !m.addedNodes.length) continue;
      // Content replaced by the same text (textContent written with the text it held).
      const texts = (nodes: NodeList) => (Array.from(nodes).every((n) => n.nodeType === Node.TEXT_NODE) ? Array.from(nodes, (n) => n.textContent).join("") : null);
      const gone = texts(m.removedNodes);
      if (gone !== null && gone === texts(m.addedNodes)) out.push(`${name(m.target)} text ${JSON.stringify(gone)}`);
    }
    return out;
  }, outsideDrawing);
}

const frames = (page: Page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

describe("an edit writes only what it changes", () => {
  // Each step, from the key press until its frames and the save's labels are shown: a value
  // written again unchanged (a title the chrome had moved into its tooltip, the save label,
  // the class of the root element on a key press, a menu hidden again) is a change the engine
  // restyles and draws. The undo's glide is looked at outside the drawing only: it writes the
  // frames of a word whose size changed around the same anchor.
  const STEPS: Array<[string, string, boolean]> = [
    ["Tab adds a child and opens its field", "Tab", false],
    ["typing in the field", "x", false],
    ["Enter commits the rename", "Enter", false],
    ["Ctrl+Z undoes the rename", "Control+z", true],
    ["an arrow key moves the selection", "ArrowLeft", false],
    ["Tab again", "Tab", false],
    ["Escape closes the field", "Escape", false],
  ];

  it("rewrites no attribute or text with the value it has, at any step", async () => {
    const page = await open();
    const found: Array<[string, string[]]> = [];
    for (const [step, key, outsideDrawing] of STEPS) {
      // A toast of an earlier step hiding during this one would count as its class written back.
      await page.waitForFunction(() => !document.getElementById("toast")!.classList.contains("show"));
      await watch(page);
      await page.keyboard.press(key);
      await frames(page);
      await page.waitForTimeout(450);
      await frames(page);
      found.push([step, await rewrites(page, outsideDrawing)]);
    }
    expect(found).toEqual(STEPS.map(([step]) => [step, []]));
  });
});
