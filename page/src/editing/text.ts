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
  const trimmed = String(value ?? "").trim();
  // Counting UTF-16 units first keeps the common short case free of allocation.
  if (trimmed.length <= max) return trimmed;
  const points = Array.from(trimmed);
  if (points.length <= max) return trimmed;
  return points.slice(0, max).join("").trimEnd();
}
