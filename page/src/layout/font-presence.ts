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

/**
 * The font weight and size the presence of a family is measured at unless told: any does, since
 * a family gives a font at every size and weight or at none.
 */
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
 * it (no face has both the widths of `rest` and those of a fixed-width face). `probeFont` is the
 * weight and size measured at, as font text ("400 13px ").
 */
export function familyMissing(measure: TextMeasurer, family: string, rest: string, probeFont: string = PROBE_FONT): boolean {
  const same = (behind: string) => measure(probeFont + family + ", " + behind, PRESENCE_PROBE) === measure(probeFont + behind, PRESENCE_PROBE);
  // Against the fixed-width face first: a family that exists is told there without looking up `rest`.
  return same("monospace") && same(rest);
}

/**
 * `stack` without its leading families that give no font here: the first family that does and all
 * after it stay, and so does the last family in any case. `stack` itself when none is dropped.
 * `kept` (as the stack writes it) is never dropped and ends the search without a measurement: the
 * family installed with the program, so a stack that starts with it costs no font lookup here.
 * `probeFont` is the weight and size to measure at (see `familyMissing`): a caller about to measure
 * text in the stack names that text's, so the engine looks the family that gives the font up once
 * for both (each size and weight of a family costs the engine a lookup of its own).
 */
export function withoutMissingLeaders(stack: string, measure: TextMeasurer, kept?: string, probeFont?: string): string {
  const families = stackFamilies(stack);
  let first = 0;
  while (first < families.length - 1 && families[first] !== kept && familyMissing(measure, families[first]!, families.slice(first + 1).join(", "), probeFont)) first++;
  return first === 0 ? stack : families.slice(first).join(", ");
}
