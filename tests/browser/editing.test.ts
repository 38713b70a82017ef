import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { useDemoEditorEach } from "./harness";

let page: Page;

useDemoEditorEach((p) => (page = p), 1400);

type Mm = {
  currentMap(): { rootId: string; name: string; nodes: Record<string, { id: string; text: string; parent: string | null; folded: boolean; viewHints: Record<string, { pinned?: boolean; x: number; y: number }> }> };
  selected: string | null;
  setSelected(id: string | null): void;
};

/** The id of the demo node with this text. */
function idOf(text: string): Promise<string> {
  return page.evaluate((t) => {
    const mm = (window as unknown as { __mm: Mm }).__mm;
    const n = Object.values(mm.currentMap().nodes).find((x) => x.text === t);
    if (!n) throw new Error("no node " + t);
    return n.id;
  }, text);
}

function select(text: string): Promise<void> {
  return idOf(text).then((id) => page.evaluate((i) => (window as unknown as { __mm: Mm }).__mm.setSelected(i), id));
}

const selectedText = () =>
  page.evaluate(() => {
    const mm = (window as unknown as { __mm: Mm }).__mm;
    return mm.selected ? mm.currentMap().nodes[mm.selected]?.text : null;
  });
const nodeCount = () => page.evaluate(() => Object.keys((window as unknown as { __mm: Mm }).__mm.currentMap().nodes).length);
const stored = () => page.evaluate(() => localStorage.getItem("orbitnotes.unified.v3") ?? "");

/** The screen centre of a node's hit area. */
async function centreOf(text: string): Promise<{ x: number; y: number }> {
  const id = await idOf(text);
  return page.evaluate((i) => {
    const g = document.querySelector(`#stage .node[data-id="${i}"]`);
    const hit = g?.querySelector(".node-hit") ?? g;
    const r = (hit as Element).getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  }, id);
}

/** Dispatches one synthetic pointer event on the element under (x, y). */
function pointer(type: string, x: number, y: number, extra: Record<string, unknown> = {}) {
  return page.evaluate(
    ({ type, x, y, extra }) => {
      const target = document.elementFromPoint(x, y) ?? document.getElementById("stage");
      target!.dispatchEvent(
        new PointerEvent(type, { bubbles: true, cancelable: true, pointerId: 1, pointerType: "mouse", button: 0, buttons: 1, clientX: x, clientY: y, ...extra }),
      );
    },
    { type, x, y, extra },
  );
}

async function tap(x: number, y: number, extra: Record<string, unknown> = {}) {
  await pointer("pointerdown", x, y, extra);
  await pointer("pointerup", x, y, extra);
}

describe("keyboard on the demo map", () => {
  it("Tab adds a child and its editor takes the focus", async () => {
    await select("Food");
    await page.keyboard.press("Tab");
    expect(await nodeCount()).toBe(24);
    expect(await page.evaluate(() => document.activeElement?.id)).toBe("nodeEditor");
  });

  it("holding Tab on the canvas adds a single child", async () => {
    await select("Food");
    await page.evaluate(() => {
      const canvas = document.getElementById("canvas")!;
      canvas.focus();
      canvas.dispatchEvent(new KeyboardEvent("keydown", { key: "Tab", bubbles: true, cancelable: true }));
      document.getElementById("nodeEditor")!.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
      for (let i = 0; i < 4; i++) canvas.dispatchEvent(new KeyboardEvent("keydown", { key: "Tab", repeat: true, bubbles: true, cancelable: true }));
    });
    expect(await nodeCount()).toBe(24);
  });

  it.each<[string, string, string]>([
    ["Enter adds a sibling", "Enter", "New idea"],
    ["F2 renames the primary", "F2", "Food"],
  ])("%s and opens the editor on it", async (_name, key, text) => {
    await select("Food");
    await page.keyboard.press(key);
    const value = await page.evaluate(() => (document.getElementById("nodeEditor") as HTMLInputElement | null)?.value);
    expect(value).toBe(text);
  });

  it("mod+Z in the rename field undoes typing there; on the map it undoes the last map change", async () => {
    await select("Food");
    await page.keyboard.press("F2");
    await page.keyboard.press("End");
    await page.keyboard.type("xy");
    await page.keyboard.press("Control+z");
    const value = await page.evaluate(() => (document.getElementById("nodeEditor") as HTMLInputElement).value);
    expect(value.length).toBeLessThan("Foodxy".length);
    await page.keyboard.press("Escape");
    expect(await selectedText()).toBe("Food");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Escape");
    expect(await nodeCount()).toBe(24);
    await page.keyboard.press("Control+z");
    expect(await nodeCount()).toBe(23);
    expect(await page.evaluate(() => document.getElementById("toast")?.textContent)).toBe("Undone");
  });

  it("Space folds and announces; Down on the folded node unfolds it and selects its first child", async () => {
    await select("Packing");
    await page.keyboard.press("Space");
    expect(await page.evaluate(() => document.getElementById("live")?.textContent)).toBe("Folded Packing");
    await page.keyboard.press("ArrowDown");
    expect(await selectedText()).toBe("Layers");
  });

  it("an arrow key with nothing selected selects the root and moves no further", async () => {
    await page.evaluate(() => (window as unknown as { __mm: Mm }).__mm.setSelected(null));
    await page.keyboard.press("ArrowRight");
    expect(await selectedText()).toBe("Kyoto in autumn");
  });

  it("Left from the leftmost leaf falls back to its parent; Right from the root finds a main branch on the right", async () => {
    await select("IC card");
    await page.keyboard.press("ArrowLeft");
    expect(await selectedText()).toBe("Notes");
    await select("Kyoto in autumn");
    await page.keyboard.press("ArrowRight");
    expect(["Before we go", "Places", "Food"]).toContain(await selectedText());
  });

  it("Escape closes one layer at a time: the rename editor first, then the selection", async () => {
    await select("Food");
    await page.keyboard.press("F2");
    await page.keyboard.press("Escape");
    expect(await page.evaluate(() => !!document.getElementById("nodeEditor"))).toBe(false);
    expect(await selectedText()).toBe("Food");
    await page.keyboard.press("Escape");
    expect(await selectedText()).toBeNull();
  });

  it("mod+1 in the outline goes back to the map in Classic", async () => {
    await page.click('#viewSeg [data-view="outline"]');
    await page.keyboard.press("Control+1");
    const facts = await page.evaluate(() => ({
      outline: document.getElementById("canvas")!.classList.contains("outline-on"),
      view: (window as unknown as { __mm: { currentMap(): { view: string } } }).__mm.currentMap().view,
    }));
    expect(facts).toEqual({ outline: false, view: "classic" });
  });

  it("a delete saves at once; an add saves after a quiet period", async () => {
    await select("Kissa coffee");
    await page.keyboard.press("Delete");
    // The confirmation sheet asks first; Return accepts it.
    await page.keyboard.press("Enter");
    expect(await stored()).not.toContain("Kissa coffee");
    await page.keyboard.press("Tab");
    await page.keyboard.type("Matcha");
    await page.keyboard.press("Enter");
    expect(await stored()).not.toContain("Matcha");
    await page.waitForFunction(() => (localStorage.getItem("orbitnotes.unified.v3") ?? "").includes("Matcha"));
  });
});

describe("the rename editor", () => {
  it("is centred on the card within 6 px, cuts a 70-character paste to 60, and renames the map from the root", async () => {
    await page.keyboard.press("F2");
    const geo = await page.evaluate(() => {
      const mm = (window as unknown as { __mm: Mm }).__mm;
      const ed = document.getElementById("nodeEditor")!.getBoundingClientRect();
      const hit = document.querySelector(`#stage .node[data-id="${mm.currentMap().rootId}"] .node-hit`)!.getBoundingClientRect();
      return { dx: ed.left + ed.width / 2 - (hit.left + hit.width / 2), dy: ed.top + ed.height / 2 - (hit.top + hit.height / 2) };
    });
    expect(Math.abs(geo.dx)).toBeLessThanOrEqual(6);
    expect(Math.abs(geo.dy)).toBeLessThanOrEqual(6);
    await page.evaluate(() => {
      const f = document.getElementById("nodeEditor") as HTMLTextAreaElement;
      f.maxLength = 1000; // a paste past the field's own limit still reaches the commit rule
      f.value = "  " + "k".repeat(70) + "  ";
    });
    await page.keyboard.press("Enter");
    const name = await page.evaluate(() => (window as unknown as { __mm: Mm }).__mm.currentMap().name);
    expect(name).toBe("k".repeat(60));
    expect(await page.evaluate(() => document.getElementById("docTitle")?.textContent)).toBe("k".repeat(60));
  });

  it("Tab in the editor commits and nests a new child one level deeper", async () => {
    await select("Food");
    await page.keyboard.press("F2");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Tab");
    const depth = await page.evaluate(() => {
      const mm = (window as unknown as { __mm: Mm }).__mm;
      const map = mm.currentMap();
      let d = 0;
      let n = map.nodes[mm.selected!];
      while (n.parent) {
        n = map.nodes[n.parent];
        d++;
      }
      return d;
    });
    expect(depth).toBe(3);
  });
});

describe("pointer on the demo map", () => {
  it.each<[string, number, number, boolean]>([
    ["two taps 5 px apart open the editor", 5, 0, true],
    ["two taps 10 px apart do not", 10, 0, false],
    ["two taps 450 ms apart do not", 0, 450, false],
  ])("%s", async (_name, px, wait, opens) => {
    const c = await centreOf("Food");
    await tap(c.x, c.y);
    if (wait) await page.waitForTimeout(wait);
    await tap(c.x + px, c.y);
    expect(await page.evaluate(() => !!document.getElementById("nodeEditor"))).toBe(opens);
  });

  it("a tap selects and records nothing; a 3 px drag pins in the shown drawing only and is one undo step", async () => {
    const c = await centreOf("Food");
    await tap(c.x, c.y);
    expect(await selectedText()).toBe("Food");
    await page.keyboard.press("Control+z");
    expect(await page.evaluate(() => document.getElementById("toast")?.textContent)).toBe("Nothing to undo");
    await pointer("pointerdown", c.x, c.y);
    await pointer("pointermove", c.x + 3, c.y);
    await pointer("pointerup", c.x + 3, c.y);
    const id = await idOf("Food");
    const hints = await page.evaluate((i) => (window as unknown as { __mm: Mm }).__mm.currentMap().nodes[i].viewHints, id);
    expect(hints.organic?.pinned).toBe(true);
    expect(hints.classic?.pinned).toBeUndefined();
    await page.waitForFunction(() => (localStorage.getItem("orbitnotes.unified.v3") ?? "").includes('"pinned":true'));
    await page.keyboard.press("Control+z");
    const after = await page.evaluate((i) => (window as unknown as { __mm: Mm }).__mm.currentMap().nodes[i].viewHints.organic?.pinned, id);
    expect(after).toBeUndefined();
  });

  it("a tap on the empty canvas clears the selection; a double-click there adds a main branch with its editor", async () => {
    const empty = await page.evaluate(() => {
      const r = document.getElementById("canvas")!.getBoundingClientRect();
      return { x: r.left + 30, y: r.bottom - 30 };
    });
    expect(await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.id, empty)).toBe("stage");
    await tap(empty.x, empty.y);
    expect(await page.evaluate(() => (window as unknown as { __mm: Mm }).__mm.selected)).toBeNull();
    await page.mouse.dblclick(empty.x, empty.y);
    expect(await page.evaluate(() => (document.getElementById("nodeEditor") as HTMLInputElement | null)?.value)).toBe("New idea");
  });

  it("a pinch zooms about the midpoint, and one that cuts a moved drag short still saves the moved pin", async () => {
    const scale = () =>
      page.evaluate(() => {
        const t = document.querySelector("#stage > g")?.getAttribute("transform") ?? "";
        const m = /scale\(([-\d.]+)/.exec(t);
        return m ? Number(m[1]) : NaN;
      });
    const s0 = await scale();
    const c = await centreOf("Food");
    await pointer("pointerdown", c.x, c.y, { pointerType: "touch", pointerId: 11 });
    await pointer("pointermove", c.x + 30, c.y, { pointerType: "touch", pointerId: 11 });
    await pointer("pointerdown", c.x + 130, c.y, { pointerType: "touch", pointerId: 12 });
    await pointer("pointermove", c.x + 230, c.y, { pointerType: "touch", pointerId: 12 });
    await pointer("pointerup", c.x + 230, c.y, { pointerType: "touch", pointerId: 12 });
    await pointer("pointerup", c.x + 30, c.y, { pointerType: "touch", pointerId: 11 });
    const s1 = await scale();
    expect(s1).toBeCloseTo(Math.min(2, s0 * 2), 2);
    await page.waitForFunction(() => (localStorage.getItem("orbitnotes.unified.v3") ?? "").includes('"pinned":true'));
  });
});

describe("the cursor of a gesture", () => {
  /** The cursors of the canvas, the stage, the two layers, a node group other than Food and each element in it, and an Organic hit stroke. */
  const cursors = () =>
    page.evaluate(() => {
      const cur = (el: Element | null) => (el ? getComputedStyle(el).cursor : "missing");
      const other = [...document.querySelectorAll("#nodes > .node:not(:empty)")].find((g) => !g.textContent?.includes("Food"))!;
      const inner = [...new Set([...other.querySelectorAll("*")].map(cur))].join(" ");
      const branch = document.querySelector("#branches > g:not(:empty)");
      // The layers keep their cursor through a gesture: a style they pass on would restyle every shell in them.
      const layers = cur(document.getElementById("branches")) + " " + cur(document.getElementById("nodes"));
      return { canvas: cur(document.getElementById("canvas")), stage: cur(document.getElementById("stage")), layers, node: cur(other), inner, branch: cur(branch), hit: cur(document.querySelector(".o-hit")) };
    });

  /** A point on screen where an Organic hit stroke is the topmost element. */
  const onHit = () =>
    page.evaluate(() => {
      for (const hit of document.querySelectorAll<SVGPathElement>(".o-hit")) {
        const m = hit.getScreenCTM()!;
        for (const f of [0.3, 0.5, 0.7]) {
          const p = hit.getPointAtLength(hit.getTotalLength() * f);
          const at = { x: p.x * m.a + p.y * m.c + m.e, y: p.x * m.b + p.y * m.d + m.f };
          if (document.elementFromPoint(at.x, at.y) === hit) return at;
        }
      }
      throw new Error("no hit stroke is uncovered");
    });

  const rest = { canvas: "auto", stage: "auto", layers: "auto auto", node: "auto", inner: "auto", branch: "auto", hit: "grab" };
  const grabbing = { canvas: "grabbing", stage: "grabbing", layers: "auto auto", node: "grabbing", inner: "grabbing", branch: "grabbing" };
  it.each<[string, () => Promise<{ x: number; y: number }>, string]>([
    ["dragging a node", () => centreOf("Food"), "grab"],
    ["bending a branch", onHit, "grabbing"],
    [
      "panning the empty canvas",
      () =>
        page.evaluate(() => {
          const r = document.getElementById("canvas")!.getBoundingClientRect();
          return { x: r.left + 30, y: r.bottom - 30 };
        }),
      "grab",
    ],
  ])("%s shows grabbing over the canvas, the stage and every node, leaves the layers' own cursor, and gives the cursors back after", async (_name, at, hit) => {
    expect(await cursors()).toEqual(rest);
    const c = await at();
    await pointer("pointerdown", c.x, c.y);
    await pointer("pointermove", c.x + 12, c.y + 6);
    expect(await cursors()).toEqual({ ...grabbing, hit });
    await pointer("pointerup", c.x + 12, c.y + 6);
    expect(await cursors()).toEqual(rest);
  });
});

describe("the outline", () => {
  async function showOutline() {
    await page.click('#viewSeg [data-view="outline"]');
    await page.waitForSelector("#outline .ol-row");
  }

  it("a click selects a row, arrows walk the rows, Left folds then goes to the parent", async () => {
    await showOutline();
    const placesId = await idOf("Places");
    await page.click(`#outline .ol-row[data-id="${placesId}"] .ol-label`);
    expect(await selectedText()).toBe("Places");
    await page.keyboard.press("ArrowDown");
    expect(await selectedText()).toBe("Fushimi Inari");
    await page.keyboard.press("ArrowLeft");
    const folded = await page.evaluate(() => {
      const mm = (window as unknown as { __mm: Mm }).__mm;
      return mm.currentMap().nodes[mm.selected!].folded;
    });
    expect(folded).toBe(true);
    await page.keyboard.press("ArrowLeft");
    expect(await selectedText()).toBe("Places");
    const marked = await page.evaluate(() => Array.from(document.querySelectorAll("#outline .ol-row.sel")).map((r) => r.getAttribute("data-id")));
    expect(marked).toEqual([placesId]);
  });

  it("a double-click on a row renames in place there", async () => {
    await showOutline();
    const id = await idOf("Camera");
    await page.dblclick(`#outline .ol-row[data-id="${id}"] .ol-label`);
    const editor = page.locator(`#outline .ol-row[data-id="${id}"] .ol-editor`);
    await editor.fill("Film camera");
    await editor.press("Enter");
    expect(await page.evaluate((i) => (window as unknown as { __mm: Mm }).__mm.currentMap().nodes[i].text, id)).toBe("Film camera");
    expect(await page.evaluate(() => document.querySelectorAll(".ol-editor").length)).toBe(0);
  });
});

describe("window buttons and focus lines", () => {
  it("a mouse click on a toolbar button leaves the focus on the canvas, so the arrows still walk", async () => {
    await select("Food");
    await page.click("#bFit");
    expect(await page.evaluate(() => document.activeElement?.id)).toBe("canvas");
    expect(await page.evaluate(() => document.documentElement.classList.contains("mouse-input"))).toBe(true);
    await page.keyboard.press("ArrowDown");
    expect(await selectedText()).not.toBe("Food");
    expect(await page.evaluate(() => document.documentElement.classList.contains("mouse-input"))).toBe(false);
  });
});
