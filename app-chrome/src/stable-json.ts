/** A JSON text that does not depend on the order in which an object's keys were written. */

/**
 * The stable text of `value`: a list gives its elements in order, each written
 * by this function; any other non-null object gives its own keys sorted by
 * plain string order, each as the key's JSON text, ":" and the value written
 * by this function; anything else is the standard JSON text of the value (an
 * undefined value is written as the bare word undefined). Two maps count as
 * equal exactly when their stable texts are equal.
 */
export function opalWrightStableJson(value: unknown): string {
  if (Array.isArray(value)) {
    return "[" + value.map((item) => opalWrightStableJson(item)).join(",") + "]";
  }
  if (value !== null && typeof value === "object") {
    const record = value as Record<string, unknown>;
    const keys = Object.keys(record).sort();
    return "{" + keys.map((key) => JSON.stringify(key) + ":" + opalWrightStableJson(record[key])).join(",") + "}";
  }
  // JSON.stringify gives undefined (not a text) for undefined and functions.
  return String(JSON.stringify(value));
}
