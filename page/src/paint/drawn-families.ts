/**
 * The font stacks the page's labels are measured and drawn in. A label
 * keeps the stack it asks for in its `font-family` attribute; where leading
 * families of that stack give no font on this machine (see
 * `layout/font-presence.ts`), one style rule gives every element asking for
 * that stack the stack without them, which draws the very same glyphs
 * without a font lookup per size and weight for each missing family, and
 * text is measured in that stack too.
 */
import { withoutMissingLeaders } from "../layout/font-presence";
import { PINNED_FAMILY, fontText } from "../layout/fonts";
import type { TextMeasurer } from "../layout/text";

/** A CSS string holding `text`. */
function cssString(text: string): string {
  return '"' + text.replace(/\\/g, "\\\\").replace(/"/g, '\\"') + '"';
}

/** The rule that gives elements whose `font-family` attribute is `stack` the families `drawn`. */
export function drawnFamiliesRule(stack: string, drawn: string): string {
  return `[font-family=${cssString(stack)}] { font-family: ${drawn}; }`;
}

/**
 * Adds `rule` to the document's styles in a style element of its own, right after the page's
 * style sheet: the chrome reads the page's rules from the head's first style element and keeps
 * its own sheets last, and the rule sets a property no other rule sets, so its place changes
 * nothing else.
 */
function addRule(doc: Document, rule: string): void {
  const style = doc.createElement("style");
  style.textContent = rule;
  const first = doc.head.querySelector("style");
  if (first) first.after(style);
  else doc.head.prepend(style);
}

/**
 * The stack to measure and draw for each requested one, worked out once per stack with `measure`
 * at the weight and size of the first font asked for in it (`fontText`'s); a stack that drops
 * families gets its rule in `doc` before any label asking for it is measured.
 */
export function drawnFamilies(measure: TextMeasurer, doc: Document = document): (stack: string, weight?: number, size?: number) => string {
  const known = new Map<string, string>();
  return (stack, weight, size) => {
    let drawn = known.get(stack);
    if (drawn === undefined) {
      drawn = withoutMissingLeaders(stack, measure, PINNED_FAMILY, weight === undefined || size === undefined ? undefined : fontText(weight, size, ""));
      known.set(stack, drawn);
      if (drawn !== stack) addRule(doc, drawnFamiliesRule(stack, drawn));
    }
    return drawn;
  };
}
