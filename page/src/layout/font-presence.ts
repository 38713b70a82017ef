/**
 * Which families of a font stack give a font on this machine. The engine
 * looks every family up once per font size and weight, in order, until one
 * exists: a family that exists nowhere here costs a full font-configuration
 * lookup for every size and weight drawn (the Organic stack starts with two
 * rounded faces only one platform has, ahead of the pinned family). Such
 * leading families draw nothing, so a stack without them draws and measures
 * exactly the same. Pure over one measuring function.
 */
import type { TextMeasurer } from "./text";

/** A text whose width differs between any two real fonts: letters of every width, digits, marks. */
export const PRESENCE_PROBE = "Wil1 mMQgjy 0Oxz @&%? AVTo fl";

/** The font size and weight the presence of a family is measured at. */
const PROBE_FONT = "400 13px ";

/** The families of a CSS font-family list as written (quotes kept, blanks around them trimmed). */
export function stackFamilies(stack: string): string[] {
  const out: string[] = [];
  let cur = "";
  let quote = "";
  for (const ch of stack) {
    if (quote) {
      cur += ch;
      if (ch === quote) quote = "";
    } else if (ch === '"' || ch === "'") {
      cur += ch;
      quote = ch;
    } else if (ch === ",") {
      out.push(cur.trim());
      cur = "";
    } else cur += ch;
  }
  if (cur.trim()) out.push(cur.trim());
  return out.filter((f) => f !== "");
}

/**
 * Whether `family` gives no font here, ahead of the families `rest`: the probe measures the same
 * with and without it in front of `rest`, and in front of the generic monospace face. A family
 * that gives a font changes one of the two widths, even a face with the widths of the fonts behind
 * it (no face has both the widths of `rest` and those of a fixed-width face).
 */
export function familyMissing(measure: TextMeasurer, family: string, rest: string): boolean {
  const same = (behind: string) => measure(PROBE_FONT + family + ", " + behind, PRESENCE_PROBE) === measure(PROBE_FONT + behind, PRESENCE_PROBE);
  // Against the fixed-width face first: a family that exists is told there without looking up `rest`.
  return same("monospace") && same(rest);
}

/**
 * `stack` without its leading families that give no font here: the first family that does and all
 * after it stay, and so does the last family in any case. `stack` itself when none is dropped.
 */
export function withoutMissingLeaders(stack: string, measure: TextMeasurer): string {
  const families = stackFamilies(stack);
  let first = 0;
  while (first < families.length - 1 && familyMissing(measure, families[first]!, families.slice(first + 1).join(", "))) first++;
  return first === 0 ? stack : families.slice(first).join(", ");
}
