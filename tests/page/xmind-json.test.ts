import { describe, expect, it } from "vitest";
import type { ImportTreeNode } from "../../src/import/canonical";
import { parseXmind } from "../../src/import/formats/xmind";
import { makeZip } from "./helpers/zip-writer";

type Shape = string | [string, Shape[]];
const shape = (n: ImportTreeNode): Shape => (n.children.length ? [n.text, n.children.map(shape)] : n.text);
const xmind = (content: unknown) =>
  makeZip([{ name: "content.json", data: typeof content === "string" ? content : JSON.stringify(content) }]);

function read(bytes: Uint8Array) {
  try {
    const tree = parseXmind(bytes, "Hint");
    return { title: tree.title, roots: tree.roots.map(shape), nodes: tree.roots };
  } catch (error) {
    return { error: (error as Error).message };
  }
}

describe("XMind content.json", () => {
  it.each([
    ["a list of sheets, skipping one without a root topic", [{ rootTopic: { title: "A" } }, { title: "no root" }, { rootTopic: { title: "B" } }], ["A", "B"]],
    ["a single sheet object", { rootTopic: { title: "Solo" } }, ["Solo"]],
    ["an object holding sheets", { sheets: [{ rootTopic: { title: "S1" } }] }, ["S1"]],
    ["children attached, then detached, then callouts", { rootTopic: { title: "R", children: { callout: [{ title: "call" }], detached: [{ title: "det" }], attached: [{ title: "att" }] } } }, [["R", ["att", "det", "call"]]]],
    ["an empty title falling back to attributedTitle, then Untitled", { rootTopic: { title: " ", attributedTitle: "From runs", children: { attached: [{}] } } }, [["From runs", ["Untitled"]]]],
  ])("reads %s", (_, content, roots) => {
    const result = read(xmind(content));
    expect(result.title).toBe("Hint");
    expect(result.roots).toEqual(roots);
  });

  it.each([
    ["the line colour first", { style: { properties: { "background-color": "#000000", "line-color": "#112233" } } }, "#112233"],
    ["colours kept on the style itself", { style: { "fill-color": "#445566" } }, "#445566"],
    ["svg:fill last", { style: { properties: { "svg:fill": "#778899" } } }, "#778899"],
    ["no style", {}, ""],
  ])("takes the colour from %s", (_, topic, color) => {
    expect(read(xmind({ rootTopic: { title: "T", ...topic } })).nodes?.[0].color).toBe(color);
  });

  it("reads plain notes, HTML notes as lines, and links", () => {
    const result = read(
      xmind({
        rootTopic: {
          title: "R",
          notes: { plain: { content: "  plain note " } },
          href: " https://example.org ",
          children: {
            attached: [
              {
                title: "html",
                notes: { realHTML: { content: "<p>One &amp; two</p><p>&#x41;&#1114112; &copy;</p>" } },
                hyperlink: "xmind:#abc",
              },
            ],
          },
        },
      }),
    );
    const [root] = result.nodes!;
    expect(root).toMatchObject({ note: "plain note", link: "https://example.org" });
    expect(root.children[0]).toMatchObject({ note: "One & two\nA\ufffd &copy;", link: "xmind:#abc" });
  });

  it.each([
    ["text that is not JSON", "{not json", "Invalid content.json in XMind file."],
    ["a structure without sheets or a root topic", { other: true }, "Unrecognized XMind JSON structure."],
    ["sheets that are not a list", { sheets: { rootTopic: {} } }, "Unrecognized XMind JSON structure."],
    ["sheets without root topics", [{ title: "a" }], "XMind file has no root topic."],
    ["a JSON scalar", "42", "Unrecognized XMind JSON structure."],
  ])("fails on %s", (_, content, message) => {
    expect(read(xmind(content)).error).toBe(message);
  });

  it("fails without content.json or content.xml, or when the archive is damaged", () => {
    expect(read(makeZip([{ name: "content.json", data: "" }, { name: "meta.json", data: "{}" }])).error).toBe(
      "Unrecognized XMind file (expected content.json or content.xml).",
    );
    expect(read(new TextEncoder().encode("PK")).error).toBe("Could not import archive \u2014 it is too large or damaged.");
  });

  it("reads prototype-like member names as plain members", () => {
    const content = '{"rootTopic": {"title": "R", "__proto__": {"title": "evil"}, "children": {"attached": [{"title": "constructor"}]}}}';
    expect(read(xmind(content)).roots).toEqual([["R", ["constructor"]]]);
  });
});
