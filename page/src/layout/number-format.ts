/** Numbers as written into the SVG drawing. */

/**
 * The decimal part for each count of cents, shortest (".5", ".05", ".25"): written by table,
 * and the whole parts below `WHOLES_KEPT` kept once written ("" until then), since turning a
 * number into its digits is most of what writing one costs and a drawing's coordinates repeat
 * their whole parts.
 */
const CENTS: readonly string[] = Array.from({ length: 100 }, (_, c) => (c === 0 ? "" : c % 10 === 0 ? "." + c / 10 : (c < 10 ? ".0" : ".") + c));
const WHOLES_KEPT = 1 << 14;
const wholes: string[] = new Array<string>(WHOLES_KEPT).fill("");

/**
 * Rounded to hundredths (halves upward), shortest decimal form, never a
 * negative zero. Written from the integer count of hundredths, which is
 * much faster than formatting the rounded double (a frame of a big map
 * writes hundreds of thousands of numbers) and gives the same text.
 */
export function f2(value: number): string {
  const r = Math.round(value * 100);
  if (!(r > -2147483648 && r < 2147483648)) {
    const q = r / 100;
    return String(q === 0 ? 0 : q);
  }
  if (r === 0) return "0";
  const neg = r < 0;
  const a = neg ? -r : r;
  const whole = (a / 100) | 0;
  const cents = a - whole * 100;
  let digits: string;
  if (whole < WHOLES_KEPT) {
    digits = wholes[whole]!;
    if (digits === "") digits = wholes[whole] = "" + whole;
  } else digits = "" + whole;
  const head = neg ? "-" + digits : digits;
  return cents === 0 ? head : head + CENTS[cents];
}
