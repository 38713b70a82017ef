/**
 * Style-text functions for graph formats that keep a cell's look in a
 * "key=value;key=value" string.
 */

/**
 * Splits a style string at ";" (empty parts skipped); a part with "=" is
 * split at its first "=", a part without one is a key with the value
 * "true". The table has no prototype, so any key is only a key.
 */
export function parseStyleString(style: unknown): Record<string, string> {
  const out = Object.create(null) as Record<string, string>;
  if (typeof style !== "string") return out;
  for (const part of style.split(";")) {
    if (part === "") continue;
    const eq = part.indexOf("=");
    if (eq < 0) out[part] = "true";
    else out[part.slice(0, eq)] = part.slice(eq + 1);
  }
  return out;
}

/**
 * A colour as "#" and six hex digits where it can be: eight hex digits lose
 * their first two (alpha), six get "#" put in front. Empty or absent gives
 * undefined; anything else is returned as written (the import's colour
 * filter decides later whether it is usable).
 */
export function normalizeColor(value: unknown): string | undefined {
  if (value === undefined || value === null) return undefined;
  const text = String(value);
  if (text === "") return undefined;
  if (/^#[0-9a-fA-F]{6}$/.test(text)) return text;
  if (/^#?[0-9a-fA-F]{8}$/.test(text)) return `#${text.slice(-6)}`;
  if (/^[0-9a-fA-F]{6}$/.test(text)) return `#${text}`;
  return text;
}
