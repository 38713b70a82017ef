/** The rule for texts typed into nodes and map names. */

/** The most characters (code points) a typed node text or map name keeps. */
export const MAX_TEXT_LENGTH = 60;

/**
 * A typed text as it is stored: white space trimmed at both ends, then cut to
 * `MAX_TEXT_LENGTH` code points, so a surrogate pair (an emoji, say) is never
 * split in half; white space the cut leaves at the end is trimmed as well,
 * because leading and trailing white space is never kept.
 */
export function cutText(value: string, max = MAX_TEXT_LENGTH): string {
  return cutCodePoints(String(value ?? "").trim(), max).trimEnd();
}

/** The first `max` code points of `value` (a surrogate pair is never split); nothing trimmed. */
export function cutCodePoints(value: string, max: number): string {
  // Counting UTF-16 units first keeps the common short case free of allocation.
  if (value.length <= max) return value;
  const points = Array.from(value);
  return points.length <= max ? value : points.slice(0, max).join("");
}
