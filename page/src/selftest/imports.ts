/** The self-test's way into the importer bundle: is it there, and importing a fixture as a user's file would be. */
import { adoptImportedMap } from "../import-jobs/page-install";
import { uid } from "../model/ids";
import type { MapRecord } from "../model/types";
import { COLORS } from "../model/vocabulary";
import { finishTween } from "../paint/tween";
import { fixtureInput, type ImportFixture } from "./fixtures";

interface ImportBundle {
  parseImportToMap(input: { name?: string; text?: string | null; bytes?: Uint8Array | null }, ctx: { uid: (p: string) => string; now: () => number; colors: readonly string[] }): MapRecord;
}

/** The importer bundle the page loaded, or null. */
export function importBundle(): ImportBundle | null {
  const api = (window as { OpalwrightImport?: unknown }).OpalwrightImport as Partial<ImportBundle> | undefined;
  return api && typeof api.parseImportToMap === "function" ? (api as ImportBundle) : null;
}

/** Whether the page has a script element loading the importer bundle (the page inside the host does). */
export function bundleExpected(): boolean {
  return Array.from(document.scripts).some((s) => /(^|\/)import-bundle\.js(\?|$)/.test(s.getAttribute("src") ?? ""));
}

/**
 * Parses a fixture with the bundle and adopts the result as a new map, as an
 * imported file is; the adopted map, or null when the page refused it.
 * Parse errors are thrown with the importer's own message.
 */
export function importFixture(bundle: ImportBundle, fixture: ImportFixture): MapRecord | null {
  const map = bundle.parseImportToMap(fixtureInput(fixture), { uid, now: () => Date.now(), colors: COLORS.map((c) => c.hex) });
  const adopted = adoptImportedMap(map, fixture.fileName);
  finishTween();
  return adopted;
}
