import { describe, expect, it } from "vitest";
import { htmlStringToText, stripHtml } from "../../src/import/vendor/mindmap-formats/util/html";

describe("stripHtml", () => {
  it.each([
    ["tags become spaces", "<b>bold</b>and<i>it</i>", "bold and it"],
    ["white space collapses and ends are trimmed", "  a \n\t b  ", "a b"],
    ["the six named references", "&amp;&lt;&gt;&quot;&apos;x&nbsp;y", "&<>\"'x y"],
    ["a hexadecimal reference", "&#x41;", "A"],
    ["a decimal reference", "&#65;&#8212;", "A\u2014"],
    ["a reference past U+10FFFF", "&#1114112;", "\ufffd"],
    ["an unknown name stays as written", "&copy; &bogus;", "&copy; &bogus;"],
    ["a lone < is not a tag, nor an empty <>", "a < b", "a < b"],
    ["an empty <> is not a tag", "x <> y", "x <> y"],
    ["a tag runs to the first >", "a < b <> c", "a c"],
    ["escaped markup stays text", "&lt;b&gt;", "<b>"],
  ])("%s", (_, html, expected) => {
    expect(stripHtml(html)).toBe(expected);
  });

  it("handles many unclosed tags in linear time", () => {
    // A backtracking tag pattern takes quadratic time here.
    const text = "<".repeat(200_000) + "x";
    expect(stripHtml(text)).toBe(text);
  });
});

describe("htmlStringToText", () => {
  it.each([
    ["paragraphs become lines", "<p>First</p><p>Second &amp; more</p>", "First\nSecond & more"],
    ["line breaks in any spelling", "a<br>b<BR/>c< br />d", "a\nb\nc\nd"],
    ["list items and headings", "<h1>T</h1><ul><li>one</li><li>two</li></ul>", "T\none\ntwo"],
    ["empty blocks are dropped", "<div></div><div> x </div><p>  </p>", "x"],
    ["inline tags join without a space", "<b>a</b><i>b</i>", "ab"],
    ["absent gives nothing", undefined, ""],
  ])("%s", (_, html, expected) => {
    expect(htmlStringToText(html)).toBe(expected);
  });
});
