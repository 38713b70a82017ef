import { describe, expect, it } from "vitest";
import { lightTexts } from "../../page/src/paint/highlight-classes";

describe("the hover highlight's class texts", () => {
  // As classList.toggle would leave them: a class taken out, or put last, and every token once
  // with single spaces; a text already in that state stays as it is.
  it.each([
    ["branch v-classic", { none: "branch v-classic", hot: "branch v-classic hot", dim: "branch v-classic dim", isHot: false }],
    ["branch v-classic hot", { none: "branch v-classic", hot: "branch v-classic hot", dim: "branch v-classic dim", isHot: true }],
    ["branch dim v-organic", { none: "branch v-organic", hot: "branch v-organic hot", dim: "branch dim v-organic", isHot: false }],
    ["branch reveal hot dim", { none: "branch reveal", hot: "branch reveal hot", dim: "branch reveal dim", isHot: true }],
    ["  branch   branch  ", { none: "  branch   branch  ", hot: "branch hot", dim: "branch dim", isHot: false }],
    ["", { none: "", hot: "hot", dim: "dim", isHot: false }],
    ["dim", { none: "", hot: "hot", dim: "dim", isHot: false }],
    ["hotter dimmer", { none: "hotter dimmer", hot: "hotter dimmer hot", dim: "hotter dimmer dim", isHot: false }],
  ])("%j", (cls, texts) => {
    expect(lightTexts(cls)).toEqual(texts);
    // The same answer again, from the memo.
    expect(lightTexts(cls)).toEqual(texts);
  });
});
