/**
 * The import bundle in Chromium: the XML readers over the browser's own XML
 * parser, its text decoder's labels and its SHA-256 service, all through
 * `window.OpalwrightImport` as the page uses them.
 */
import { describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { openImportBundlePage, type ServedPage, useBrowserAndPage } from "./harness";

let browser: Browser;
let server: ServedPage;
let page: Page;

useBrowserAndPage(async (b, s) => {
  browser = b;
  server = s;
  page = await openImportBundlePage(b, s);
});

/** [text, children] for nodes with children; plain text for leaves; note, colour, link and folding when set. */
type Shape = string | [string, Shape[]] | Record<string, unknown>;

/** Runs parseImportToTree in the page; returns the tree's shape or the error message. */
async function tree(name: string, text: string): Promise<{ title?: string; roots?: Shape[]; error?: string }> {
  return page.evaluate(
    ({ name, text }) => {
      type N = { text: string; note: string; link: string; color: string; folded: boolean; children: N[] };
      const shape = (n: N): unknown => {
        const extra: Record<string, unknown> = {};
        if (n.note) extra.note = n.note;
        if (n.link) extra.link = n.link;
        if (n.color) extra.color = n.color;
        if (n.folded) extra.folded = true;
        const kids = n.children.map(shape);
        if (Object.keys(extra).length) return { text: n.text, ...extra, ...(kids.length ? { kids } : {}) };
        return kids.length ? [n.text, kids] : n.text;
      };
      try {
        const t = window.OpalwrightImport!.parseImportToTree({ name, bytes: new TextEncoder().encode(text) });
        return { title: t.title, roots: t.roots.map((r) => shape(r as N)) as never };
      } catch (e) {
        return { error: (e as Error).message };
      }
    },
    { name, text },
  );
}

describe("OPML", () => {
  const cases: Array<[string, string, Shape[] | string]> = [
    ["one top-level outline", `<opml><head><title>Inner</title></head><body><outline text="Import Root"><outline text="OPML-A"/></outline></body></opml>`, [["Import Root", ["OPML-A"]]]],
    ["two top-level outlines", `<opml><body><outline text="A"/><outline title="B"/></body></opml>`, ["A", "B"]],
    ["text before title, trimmed", `<opml><body><outline text="  T  " title="X"/><outline text="" title=" Y "/></body></opml>`, ["T", "Y"]],
    ["no text or title gives the text content, else Untitled", `<opml><body><outline>  loose  </outline><outline/></body></opml>`, ["loose", "Untitled"]],
    ["notes from _note, else note", `<opml><body><outline text="a" _note=" n1 " note="n2"/><outline text="b" note="n3"/></body></opml>`, [{ text: "a", note: "n1" }, { text: "b", note: "n3" }]],
    ["no link, colour or folding", `<opml><body><outline text="a" url="http://x" color="#f00" _status="collapsed"/></body></opml>`, ["a"]],
    ["body found anywhere, outlines only as direct children", `<x:opml xmlns:x="urn:x"><wrap><x:body><group><outline text="hidden"/></group><x:outline text="Kept"/></x:body></wrap></x:opml>`, ["Kept"]],
    ["no body", `<opml><head/></opml>`, "OPML has no body."],
    ["empty body", `<opml><body><note/></body></opml>`, "OPML contains no outlines."],
    ["not well formed", `<opml><body><outline text="a"></body></opml>`, "Invalid XML in file."],
    ["a parsererror element in the file", `<opml><body><parsererror/><outline text="a"/></body></opml>`, "Invalid XML in file."],
  ];
  it.each(cases)("%s", async (_name, text, want) => {
    const got = await tree("Plan.opml", text);
    if (typeof want === "string") expect(got).toEqual({ error: want });
    else expect(got).toEqual({ title: "Plan", roots: want });
  });

  it("a file without extension starting with any other element goes to OPML", async () => {
    expect(await tree("notes", "<?xml version='1.0'?><outline/>")).toEqual({ error: "OPML has no body." });
  });
});

describe("FreeMind", () => {
  const mm = (inner: string) => `<map version="1.0.1">${inner}</map>`;
  const cases: Array<[string, string, Shape[] | string]> = [
    ["nested nodes in order", mm(`<node TEXT="Root"><node TEXT="A"><node TEXT="A1"/></node><node text="B"/></node>`), [["Root", [["A", ["A1"]], "B"]]]],
    ["only the first root node", mm(`<node TEXT="One"/><node TEXT="Two"/>`), ["One"]],
    ["rich text paragraphs", mm(`<node><richcontent TYPE="NODE"><html><body><p>a</p><p>  b </p></body></html></richcontent></node>`), ["a\nb"]],
    ["rich text with br before and a block break after, lower-case type", mm(`<node><richcontent type="node"><html><body>x<br/>y<div>z</div></body></html></richcontent></node>`), ["x\nyz"]],
    ["image node", mm(`<node><hook NAME="ExternalObject" URI="a.png"/></node>`), ["(image)"]],
    ["a different hook is no image", mm(`<node><hook NAME="externalobject"/></node>`), ["Untitled"]],
    ["note from details and the NOTE attribute", mm(`<node TEXT="a" NOTE="plain"><richcontent TYPE="DETAILS"><html><body><p>det</p></body></html></richcontent></node>`), [{ text: "a", note: "det\nplain" }]],
    ["note from a note child", mm(`<node TEXT="a"><note>  child note </note></node>`), [{ text: "a", note: "child note" }]],
    ["note from rich content", mm(`<node TEXT="a"><richcontent TYPE="NOTE"><html><body><p>r1</p>  <p>r2</p></body></html></richcontent></node>`), [{ text: "a", note: "r1\nr2" }]],
    ["link, colour with # added, folding", mm(`<node TEXT="a" LINK=" http://x " COLOR="ff0000" FOLDED="true"/>`), [{ text: "a", link: "http://x", color: "#ff0000", folded: true }]],
    ["FOLDED in capitals does not fold; a hex colour stays", mm(`<node TEXT="a" FOLDED="TRUE" COLOR="#00ff00"/>`), [{ text: "a", color: "#00ff00" }]],
    ["no root node", `<map><topic/></map>`, "FreeMind file has no root node."],
    ["no map element", `<node TEXT="x"/>`, "FreeMind file has no root node."],
    ["not well formed", `<map><node TEXT="a"></map>`, "Invalid XML in file."],
  ];
  it.each(cases)("%s", async (_name, text, want) => {
    const got = await tree("Brain.mm", text);
    if (typeof want === "string") expect(got).toEqual({ error: want });
    else expect(got).toEqual({ title: "Brain", roots: want });
  });

  it("a colour name gets # and is refused at conversion, the main branch taking its palette colour", async () => {
    const map = await page.evaluate(() => {
      let n = 0;
      const text = `<map><node TEXT="R"><node TEXT="A" COLOR="red"/></node></map>`;
      return window.OpalwrightImport!.parseImportToMap(
        { name: "x.mm", text },
        { uid: (p: string) => `${p}${++n}`, now: () => 1, colors: ["#4C5BD4"] },
      );
    });
    const a = Object.values(map.nodes).find((x) => x.text === "A")!;
    expect(a.color).toBe("#4C5BD4");
  });
});

describe("the browser's decoder and digest", () => {
  it.each([
    ["ISO-8859-1 decodes as windows-1252", "iso-8859-1", [0x80, 0xe9], "€é"],
    ["windows-1250", "windows-1250", [0x8a], "Š"],
    ["Macintosh Roman", "macintosh", [0xa5], "•"],
  ])("%s", async (_name, label, tail, want) => {
    const text = await page.evaluate(
      ({ label, tail }) => {
        const head = Array.from(`<?xml version="1.0" encoding="${label}"?>`, (c) => c.charCodeAt(0));
        return window.OpalwrightImport!.decodeBytes(Uint8Array.from([...head, ...tail]));
      },
      { label, tail },
    );
    expect(text.endsWith(`?>${want}`)).toBe(true);
  });

  it("digests the exact bytes with SHA-256", async () => {
    const got = await page.evaluate(async () => {
      const api = window.OpalwrightImport!;
      return [await api.importFileDigest(new TextEncoder().encode("abc")), await api.importFileDigest([])];
    });
    expect(got).toEqual([
      "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
    ]);
  });

  it("is loaded by the editor page itself", async () => {
    const editor = await browser.newPage();
    await editor.goto(server.url);
    await editor.waitForFunction(() => typeof window.OpalwrightImport?.parseImportToMap === "function");
    const names = await editor.evaluate(() => Object.keys(window.OpalwrightImport!).sort());
    expect(names).toEqual(["IMPORT_ACCEPT", "decodeBytes", "importFileDigest", "parseImportToMap", "parseImportToTree", "safeColor"]);
    await editor.close();
  });

  it("exposes the accept list", async () => {
    expect(await page.evaluate(() => window.OpalwrightImport!.IMPORT_ACCEPT)).toBe(
      ".opml,.md,.markdown,.mm,.xmind,.itmz,.mindnode,.imx,.json,.opalwright,application/json,text/xml,application/xml,.zip,application/zip",
    );
  });
});
