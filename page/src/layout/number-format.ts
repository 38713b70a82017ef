/** Numbers as written into the SVG drawing. */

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
  const head = neg ? "-" + whole : "" + whole;
  if (cents === 0) return head;
  if (cents % 10 === 0) return head + "." + cents / 10;
  return head + (cents < 10 ? ".0" : ".") + cents;
}
