/** Identifiers of maps and nodes. */

let counter = 0;

/**
 * A new id: `prefix` ("n" node, "m" map) + the current time in base 36 + a
 * page-wide counter in base 36 (incremented first, so the first id of a
 * page load uses 1) + up to four random base-36 characters. The counter
 * makes ids unique within one page load, the time across loads.
 */
export function uid(prefix: string): string {
  counter += 1;
  const random = Math.random().toString(36).slice(2, 6);
  return prefix + Date.now().toString(36) + counter.toString(36) + random;
}
