/**
 * Every importer through the import bundle, adopted as a new map
 * the way a chosen file is; then the page holds no retired names and no
 * uncaught error was recorded.
 */
import { adoptImportedMap } from "../../import-jobs/page-install";
import { sourceNameOf } from "../../import-jobs/jobs";
import { loadImportBundle } from "../../import-jobs/bundle-loader";
import type { ImportBundle } from "../../import-jobs/environment";
import { uid } from "../../model/ids";
import { COLORS } from "../../model/vocabulary";
import { automation } from "../../boot";
import { state } from "../../ui/page-state";
import type { CheckList } from "../checks";
import type { SelfTestTools } from "../tools";
import { IMPORT_FIXTURES, type ImportFixture } from "../import-fixtures";
import { finishTween } from "../../paint/tween";

/** A retired variant of this page (with the class prefix it used) and an outside Markdown-to-map project; neither may appear. */
export const RETIRED_VARIANT = "Mapdeck";
export const RETIRED_CLASS_PREFIX = "mapdeck-";
export const OUTSIDE_PROJECT = "Markgrove";

function bytesOf(fixture: ImportFixture): Uint8Array {
  if (fixture.base64 !== undefined) {
    const raw = atob(fixture.base64);
    const out = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) out[i] = raw.charCodeAt(i);
    return out;
  }
  return new TextEncoder().encode(fixture.text ?? "");
}

function bundle(): ImportBundle | undefined {
  const b = (window as { OpalwrightImport?: unknown }).OpalwrightImport;
  return b && typeof b === "object" ? (b as ImportBundle) : undefined;
}

function runFixture(c: CheckList, parse: NonNullable<ImportBundle["parseImportToMap"]>, fixture: ImportFixture): void {
  const n = fixture.name;
  let adopted: ReturnType<typeof adoptImportedMap> = null;
  try {
    const map = parse(
      { name: fixture.file, bytes: bytesOf(fixture) },
      { uid, now: () => Date.now(), colors: COLORS.map((col) => col.hex) },
    );
    adopted = adoptImportedMap(map, sourceNameOf(fixture.file));
    finishTween();
  } catch {
    // A fixture the importer refuses fails its own four checks below; the others still run.
    adopted = null;
  }
  const store = state.store;
  const map = adopted ? store.maps[adopted.id] : undefined;
  c.check(`import ${n} opens a new map`, !!map && store.activeMapId === map.id);
  const nodes = map ? Object.values(map.nodes) : [];
  c.check(`import ${n} has enough nodes`, nodes.length >= fixture.min);
  c.check(`import ${n} keeps ${fixture.keeps}`, nodes.some((node) => String(node.text).includes(fixture.keeps)));
  const labels = Array.from(document.querySelectorAll("#stage .node-label"));
  c.check(`import ${n} renders node text`, !!map && labels.some((l) => (l.textContent ?? "").includes(fixture.keeps)));
}

/** The texts of the palette's rows with an empty query (its actions), read while it is open. */
function paletteLabels(): string {
  automation.openPalette();
  const text = document.getElementById("palList")?.textContent ?? "";
  automation.closePalette();
  return text;
}

export async function runImportChecks(c: CheckList, _t: SelfTestTools): Promise<void> {
  // The page loads the bundle after its first frames; the checks wait for that load.
  await loadImportBundle();
  const parse = bundle()?.parseImportToMap;
  c.check("import bundle loaded", typeof parse === "function");
  if (typeof parse === "function") for (const fixture of IMPORT_FIXTURES) runFixture(c, parse, fixture);

  const prefixed = Array.from(document.querySelectorAll("[class]")).some((el) =>
    Array.from(el.classList).some((name) => name.toLowerCase().startsWith(RETIRED_CLASS_PREFIX)),
  );
  const names = [RETIRED_VARIANT, OUTSIDE_PROJECT].map((s) => s.toLowerCase());
  const visible = (document.body.innerText ?? "").toLowerCase();
  const palette = paletteLabels().toLowerCase();
  c.check(
    "no retired variant or outside project is named",
    !prefixed && !names.some((name) => visible.includes(name) || palette.includes(name)),
  );
  c.check("no runtime error", (window as { __mmError?: string }).__mmError === undefined);
}
