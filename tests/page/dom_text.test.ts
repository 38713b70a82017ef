import { describe, expect, it } from "vitest";
import { esc, icon } from "../../page/src/dom";

describe("markup text", () => {
  it.each([
    [null, ""],
    [undefined, ""],
    [0, "0"],
    [`<a href="x" title='y'>&amp;</a>`, "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;"],
  ])("esc(%j)", (value, want) => {
    expect(esc(value)).toBe(want);
  });

  it("builds icon markup with an escaped name and class", () => {
    expect(icon("plus")).toBe('<svg class="ic" aria-hidden="true"><use href="#i-plus"></use></svg>');
    expect(icon("chev", "ic sm")).toContain('class="ic sm"');
    expect(icon('x"><script>')).not.toContain("<script>");
  });
});
