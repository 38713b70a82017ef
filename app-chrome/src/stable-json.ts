/** A JSON text that does not depend on the order in which an object's keys were written. */

/**
 * The stable text of `value`: a list gives its elements in order, each written
 * by this function; any other non-null object gives its own keys sorted by
 * plain string order, each as the key's JSON text, ":" and the value written
 * by this function; anything else is the standard JSON text of the value (an
 * undefined value is written as the bare word undefined). Two maps count as
 * equal exactly when their stable texts are equal.
 *
 * With `memo`, the text of each object or list is kept by identity, so that
 * one pass comparing many stores writes each shared map once; the values must
 * not change while the memo is in use.
 */
export function opalWrightStableJson(value: unknown, memo?: WeakMap<object, string>): string {
  if (value === null || typeof value !== "object") {
    // JSON.stringify gives undefined (not a text) for undefined and functions.
    return String(JSON.stringify(value));
  }
  const known = memo?.get(value);
  if (known !== undefined) return known;
  let text: string;
  if (Array.isArray(value)) {
    text = "[";
    for (let i = 0; i < value.length; i++) {
      if (i > 0) text += ",";
      text += opalWrightStableJson(value[i], memo);
    }
    text += "]";
  } else {
    const record = value as Record<string, unknown>;
    const keys = Object.keys(record).sort();
    text = "{";
    for (let i = 0; i < keys.length; i++) {
      const key = keys[i] as string;
      if (i > 0) text += ",";
      text += JSON.stringify(key) + ":" + opalWrightStableJson(record[key], memo);
    }
    text += "}";
  }
  memo?.set(value, text);
  return text;
}
