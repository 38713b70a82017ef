/**
 * The class texts of a branch group under the hover highlight: "hot" on the lit chain, "dim"
 * on every other group, neither without a highlight. A drawing has few distinct class texts,
 * so each one's three texts are worked out once and a group's class is read and written as
 * one text.
 */
/** The highlight's class texts of one class text. */
export interface LightTexts {
  /** Without "hot" and "dim", with "hot", with "dim"; each the very text given when it already is so. */
  none: string;
  hot: string;
  dim: string;
  /** Whether the text holds "hot". */
  isHot: boolean;
}

/** Highlight texts by class text, dropped all at once past 512 of them. */
const lightMemo = new Map<string, LightTexts>();

/**
 * The class texts `cls` becomes with the highlight's classes set as `classList` would set them
 * (the class taken out, or put last, and the tokens written once each with single spaces); a
 * state the text already has keeps the text as it stands.
 */
export function lightTexts(cls: string): LightTexts {
  const known = lightMemo.get(cls);
  if (known) return known;
  const tokens = [...new Set(cls.split(/[ \t\n\f\r]+/).filter(Boolean))];
  const isHot = tokens.includes("hot");
  const isDim = tokens.includes("dim");
  const rest = tokens.filter((t) => t !== "hot" && t !== "dim");
  const texts: LightTexts = {
    none: isHot || isDim ? rest.join(" ") : cls,
    hot: isHot && !isDim ? cls : tokens.filter((t) => t !== "dim").concat(isHot ? [] : ["hot"]).join(" "),
    dim: isDim && !isHot ? cls : tokens.filter((t) => t !== "hot").concat(isDim ? [] : ["dim"]).join(" "),
    isHot,
  };
  if (lightMemo.size >= 512) lightMemo.clear();
  lightMemo.set(cls, texts);
  return texts;
}

