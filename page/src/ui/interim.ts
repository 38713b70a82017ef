/**
 * Interim copies of small model and store helpers that other modules own
 * and that have not reached this branch yet; each is replaced by an import
 * of the owner's function once it lands.
 */

/** The page runs in self-test mode when its address carries "selftest". */
export function isSelfTest(): boolean {
  return new URLSearchParams(location.search).has("selftest");
}

/** Whether the library folder must not be seeded (blocked or unreadable), outside self-test in library mode. */
export function libraryMustNotSeed(): boolean {
  const w = window as unknown as Record<string, unknown>;
  if (isSelfTest() || w.__opalWrightUseLibrary !== true) return false;
  if (w.__opalWrightLibraryBlocked === true) return true;
  const access = w.__opalWrightLibraryAccess as { readable?: unknown; accessError?: unknown } | null | undefined;
  return !!access && access.readable === false && typeof access.accessError === "string" && access.accessError !== "";
}

/** "Today", "Yesterday" or a short US date (Oct 3) for a time stamp, by local calendar days. */
export function formatRelative(stamp: number): string {
  const day = (t: number) => {
    const d = new Date(t);
    return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
  };
  const days = Math.round((day(Date.now()) - day(stamp)) / 86_400_000);
  if (days <= 0) return "Today";
  if (days === 1) return "Yesterday";
  return new Date(stamp).toLocaleDateString("en-US", { month: "short", day: "numeric" });
}

import type { MapRecord, NodeRecord, ViewId } from "../model/types";

let idCounter = 0;

/** A new id: prefix, time in base 36, a counter in base 36 and four random base-36 characters. */
export function uid(prefix: string): string {
  idCounter = (idCounter + 1) % 1_679_616;
  let rand = "";
  for (let i = 0; i < 4; i++) rand += Math.floor(Math.random() * 36).toString(36);
  return prefix + Date.now().toString(36) + idCounter.toString(36) + rand;
}

/** A map the user creates now: only its root, named `name`, in drawing `view`. */
export function makeFreshMap(name: string, view: ViewId): MapRecord {
  const now = Date.now();
  const rootId = uid("n");
  const root: NodeRecord = {
    id: rootId,
    text: name,
    note: "",
    parent: null,
    color: null,
    folded: false,
    shape: null,
    viewHints: {},
    created: now,
    modified: now,
    order: 0,
  };
  return { id: uid("m"), name, created: now, modified: now, rootId, nodes: { [rootId]: root }, view };
}
