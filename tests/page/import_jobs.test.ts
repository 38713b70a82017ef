import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ImportJobs, sourceNameOf, type ImportJobOutcome } from "../../page/src/import-jobs/jobs";
import { adoptImportedMap } from "../../page/src/import-jobs/adopt";
import { enc, fakeDigest, fakeEditor, settle, type FakeEditor } from "./import_jobs_fakes";
import type { MapRecord } from "../../page/src/model/types";
import { childrenOf, descendantsOf, visibleIds } from "../../page/src/model/tree";
import { exportMarkdownText } from "../../page/src/import-jobs/export";

let ed: FakeEditor;
let jobs: ImportJobs;

beforeEach(() => {
  ed = fakeEditor();
  jobs = new ImportJobs(ed.env);
});

function ownMap(extra: Partial<MapRecord> = {}, nodes?: MapRecord["nodes"]): MapRecord {
  const node = (id: string, parent: string | null, order: number) => ({
    id, text: id.toUpperCase(), note: "", parent, color: null, folded: false, shape: null,
    viewHints: { classic: { x: order * 10, y: 5, side: 1 as const } }, created: 1, modified: 2, order,
  });
  return {
    id: "m-file", name: "Stored", created: 1, modified: 2, rootId: "r", view: "classic",
    nodes: nodes ?? { r: node("r", null, 0), a: node("a", "r", 0), b: node("b", "r", 1) },
    ...extra,
  };
}

describe("importing one file", () => {
  it("adopts a Markdown file: store, tab, save, open, arrange, digest and source, then flushes the library", async () => {
    await jobs.importBytes("notes/Trip.plan.md", enc("# Trip\n- Pack\n- Go"));
    const map = Object.values(ed.store.maps)[0];
    expect(map).toMatchObject({ name: "Trip.plan", importDigest: fakeDigest(enc("# Trip\n- Pack\n- Go")), importSource: "Trip.plan.md" });
    expect(ed.store.activeMapId).toBe(map.id);
    expect(ed.store.openTabs).toEqual([map.id]);
    expect(ed.toasts).toEqual([`Imported Trip.plan`]);
    expect(ed.calls).toEqual([
      "flushActiveDocument false",
      `noteSessionMap ${map.id}`,
      "saveNow",
      `openMap ${map.id}`,
      "arrange null",
      "flushLibrary",
    ]);
    const branches = Object.values(map.nodes).filter((n) => n.parent === map.rootId);
    expect(branches.map((n) => [n.text, n.color])).toEqual([["Pack", "#4C5BD4"], ["Go", "#128C86"]]);
    expect(ed.library.holds).toBe(0);
    expect(jobs.importBusy).toBe(false);
  });

  it("opens the earlier map for the same bytes, and imports again once that map is in Trash", async () => {
    const bytes = enc("- one");
    await jobs.importBytes("a.md", bytes);
    const first = ed.store.activeMapId;
    ed.calls.length = 0;
    const id = jobs.enqueue("copy.md", bytes);
    const outcome = await jobs.wait(id);
    expect(outcome).toEqual({ jobId: 1, kind: "duplicate", mapId: first });
    expect(ed.calls).toEqual([`openMap ${first} persist=false`, `focusLibraryMap ${first}`, "refreshMapView"]);
    expect(ed.toasts.at(-1)).toBe("Already in library");
    expect(Object.keys(ed.store.maps)).toHaveLength(1);

    ed.store.trash = [first];
    ed.store.maps[first].trashedAt = 5;
    await jobs.importBytes("a.md", bytes);
    expect(Object.keys(ed.store.maps)).toHaveLength(2);
  });

  it("keeps an own-format file's node ids and hints under a new map id", async () => {
    const file = JSON.stringify({ version: 1, map: ownMap() });
    await jobs.importBytes("Stored.json", enc(file));
    const map = ed.store.maps[ed.store.activeMapId];
    expect(map.id).not.toBe("m-file");
    expect(Object.keys(map.nodes)).toEqual(["r", "a", "b"]);
    expect(map.nodes.b.viewHints).toEqual({ classic: { x: 10, y: 5, side: 1 } });
    expect(map.view).toBe("classic");
    expect(map.importSource).toBe("Stored.json");
  });

  it("reads an own-format file without the bundle, UTF-16 with a mark included, but no foreign format", async () => {
    ed.bundle = undefined;
    const text = JSON.stringify(ownMap({ name: "Wide" }));
    const utf16 = new Uint8Array(2 + text.length * 2);
    utf16.set([0xff, 0xfe]);
    for (let i = 0; i < text.length; i++) utf16[2 + i * 2] = text.charCodeAt(i);
    await jobs.importBytes("w.opalwright", utf16);
    expect(ed.toasts).toEqual(["Imported Wide"]);
    expect(ed.store.maps[ed.store.activeMapId].importDigest).toBeUndefined();
    await jobs.importBytes("x.md", enc("- a"));
    expect(ed.toasts.at(-1)).toBe("Import is not available");
    expect(Object.keys(ed.store.maps)).toHaveLength(1);
  });

  it("waits for a bundle still loading, then reads a foreign format and keeps its digest", async () => {
    const loaded = ed.bundle;
    ed.bundle = undefined;
    let finish!: () => void;
    ed.bundleLoad = new Promise<void>((r) => (finish = r));
    const id = jobs.enqueue("Trip.md", enc("# Trip\n- Pack"));
    const outcome = jobs.wait(id);
    await settle();
    expect(ed.toasts).toEqual([]);
    expect(jobs.importBusy).toBe(true);
    ed.bundle = loaded;
    finish();
    expect(await outcome).toEqual({ jobId: id, kind: "import" });
    expect(ed.toasts).toEqual(["Imported Trip"]);
    expect(ed.store.maps[ed.store.activeMapId]).toMatchObject({ name: "Trip", importDigest: fakeDigest(enc("# Trip\n- Pack")) });
  });

  it.each([
    ["an own-format file without a root", "bad.json", JSON.stringify({ map: { rootId: "x", nodes: {} } }), "Invalid Opalwright map file"],
    ["an own-format file whose root is not a record", "bad.json", JSON.stringify({ rootId: "x", nodes: { x: 3 } }), "Invalid Opalwright map file"],
    ["a foreign file the readers refuse", "x.md", "just prose", "Markdown outline has no headings or bullets."],
    ["an unknown format", "x.bin", "plain words", "Unsupported file type. Try OPML, Markdown, FreeMind, XMind, iThoughts, MindNode, or Opalwright JSON."],
  ])("shows the failure of %s with the file's name, in a lasting toast, and adds nothing", async (_name, fileName, text, message) => {
    const id = jobs.enqueue(fileName, enc(text));
    expect(await jobs.wait(id)).toEqual({ jobId: id, kind: "import" });
    expect(ed.toasts).toEqual([`Could not import ${fileName}: ${message}`]);
    expect(ed.failures).toEqual(ed.toasts);
    expect(ed.store.maps).toEqual({});
    expect(ed.library.holds).toBe(0);
  });

  it("shows the parser's own message for broken JSON, and a fixed text for a failure without one", async () => {
    await jobs.importBytes("broken.json", enc("{oops"));
    expect(ed.toasts[0]).toMatch(/^Could not import broken\.json: .*JSON/);
    ed.bundle!.parseImportToMap = () => {
      throw {};
    };
    // A file that came with its folders is named by its own name.
    await jobs.importBytes("/home/u/Maps/x.md", enc("- a"));
    expect(ed.toasts[1]).toBe("Could not import x.md");
    expect(ed.failures).toEqual(ed.toasts);
  });

  it("fails the whole import when there is no SHA-256 service", async () => {
    ed.bundle!.importFileDigest = () => Promise.reject(new Error("SHA-256 is not available"));
    await jobs.importBytes("x.md", enc("- a"));
    expect(ed.toasts).toEqual(["Could not import x.md: SHA-256 is not available"]);
    expect(ed.store.maps).toEqual({});
  });

  it("refuses to adopt while a modal dialog is open; the job still ends as an import", async () => {
    ed.modalOpen = true;
    const id = jobs.enqueue("x.md", enc("- a"));
    expect(await jobs.wait(id)).toEqual({ jobId: 1, kind: "import" });
    expect(ed.toasts).toEqual(["Close the open dialog, then import again"]);
    expect(ed.store.maps).toEqual({});
  });

  it("logs a failed library flush without showing it", async () => {
    ed.library.flushLibrary = () => Promise.reject(new Error("disk full"));
    await jobs.importBytes("x.md", enc("- a"));
    expect(ed.toasts).toEqual(["Imported x"]);
    expect(ed.errors).toEqual(["Could not flush library after import"]);
  });

  it.each([
    ["Plan.opml", "Plan"],
    ["Plan.v2.md", "Plan.v2"],
    ["dir.x/file", "dir.x/file"],
    ["noext", "noext"],
    ["trailing.", "trailing"],
  ])("source name of %j is %j", (name, want) => {
    expect(sourceNameOf(name)).toBe(want);
  });
});

describe("adopting a map", () => {
  it("clears the root's parent when the root sits in a parent cycle, whatever the normaliser did", () => {
    ed.env.normalizeMapData = () => true;
    const map = ownMap();
    map.nodes.r.parent = "b";
    const adopted = adoptImportedMap(ed.env, map, "src")!;
    expect(adopted.nodes.r.parent).toBeNull();
    expect(ed.store.maps[adopted.id]).toBe(adopted);
  });

  it("imports an own-format file whose root and other nodes sit in parent cycles as a tree the page can walk", async () => {
    const map = ownMap();
    map.nodes.r.parent = "b"; // the root under its own child
    map.nodes.x = { ...map.nodes.a, id: "x", text: "X", parent: "y" };
    map.nodes.y = { ...map.nodes.a, id: "y", text: "Y", parent: "x" };
    await jobs.importBytes("Loop.json", enc(JSON.stringify({ version: 1, map })));
    const adopted = ed.store.maps[ed.store.activeMapId];
    expect(ed.toasts).toEqual(["Imported Stored"]);
    expect(adopted.nodes.r.parent).toBeNull();
    expect(descendantsOf("r", adopted)).toEqual(["a", "b"]);
    expect([...visibleIds(adopted)].sort()).toEqual(["a", "b", "r"]);
    expect(exportMarkdownText(adopted, childrenOf)).toBe("# Stored\n\n- R\n  - A\n  - B\n");
  });

  it("clears the root's parent when it names a missing node, and drops a Trash stamp from the file", () => {
    const map = ownMap({ trashedAt: 99 });
    map.nodes.r.parent = "gone";
    const adopted = adoptImportedMap(ed.env, map, "src")!;
    expect(adopted.nodes.r.parent).toBeNull();
    expect(adopted.trashedAt).toBeUndefined();
  });

  it.each([
    ["its own name", "Mine", "src", "Mine"],
    ["the source name", "", "src", "src"],
    ["the root's text", "", "", "R"],
  ])("names the map by %s", (_n, name, source, want) => {
    expect(adoptImportedMap(ed.env, ownMap({ name }), source)!.name).toBe(want);
  });

  it("filters colours with the bundle's filter, or with hex only without the bundle", () => {
    const colours = (m: MapRecord) => [m.nodes.r.color, m.nodes.a.color, m.nodes.b.color];
    const withBundle = ownMap();
    Object.assign(withBundle.nodes.r, { color: "teal" });
    Object.assign(withBundle.nodes.a, { color: 'red" onmouseover="x' });
    Object.assign(withBundle.nodes.b, { color: "#abc" });
    expect(colours(adoptImportedMap(ed.env, withBundle, "")!)).toEqual(["teal", null, "#abc"]);
    ed.bundle = undefined;
    const without = ownMap();
    Object.assign(without.nodes.r, { color: "teal" });
    Object.assign(without.nodes.b, { color: "#abcdef" });
    expect(colours(adoptImportedMap(ed.env, without, "")!)).toEqual([null, null, "#abcdef"]);
  });
});

describe("the job queue", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  /** Holds every digest until `open()` is called. */
  function gate(): { open: () => void } {
    let open!: () => void;
    ed.digestGate = new Promise<void>((r) => (open = r));
    return { open: () => (ed.digestGate = null, open()) };
  }

  it("runs jobs one at a time in order, with ids from 1, finishing only after the caller returns", async () => {
    const g = gate();
    const outcomes: ImportJobOutcome[] = [];
    const a = jobs.enqueue("a.md", enc("- a"));
    const b = jobs.enqueue("b.md", enc("- b"));
    void jobs.wait(a).then((o) => outcomes.push(o));
    void jobs.wait(b).then((o) => outcomes.push(o));
    expect([a, b]).toEqual([1, 2]);
    expect(jobs.importBusy).toBe(true);
    expect(jobs.activeImportJobId).toBe(1);
    expect(jobs.queuedCount).toBe(1);
    expect(ed.library.holds).toBe(1);
    g.open();
    await settle();
    expect(outcomes).toEqual([{ jobId: 1, kind: "import" }, { jobId: 2, kind: "import" }]);
    expect(Object.values(ed.store.maps).map((m) => m.name)).toEqual(["a", "b"]);
    expect(ed.library.holds).toBe(0);
  });

  it("drops a picker or drop import while another import runs", async () => {
    const g = gate();
    const id = jobs.enqueue("a.md", enc("- a"));
    await jobs.importBytes("dropped.md", enc("- dropped"));
    expect(jobs.activeImportJobId).toBe(id);
    g.open();
    await settle();
    expect(Object.values(ed.store.maps).map((m) => m.name)).toEqual(["a"]);
  });

  it("completes a run with no digest wait asynchronously", async () => {
    ed.bundle = undefined;
    let delivered = false;
    const id = jobs.enqueue("x.md", enc("- a"));
    void jobs.wait(id).then(() => (delivered = true));
    expect(jobs.importBusy).toBe(true);
    expect(delivered).toBe(false);
    await settle();
    expect(delivered).toBe(true);
  });

  it("aborts the running job: its waiter gets aborted, the next starts, and its late end changes nothing", async () => {
    const g = gate();
    const outcomes: ImportJobOutcome[] = [];
    const a = jobs.enqueue("a.md", enc("- a"));
    const b = jobs.enqueue("b.md", enc("- b"));
    void jobs.wait(a).then((o) => outcomes.push(o));
    void jobs.wait(b).then((o) => outcomes.push(o));

    jobs.abort(b); // not the running job: nothing happens
    expect(jobs.activeImportJobId).toBe(a);
    jobs.abort(a);
    await settle();
    expect(outcomes).toEqual([{ jobId: a, kind: "aborted" }]);
    expect(jobs.activeImportJobId).toBe(b);
    // One hold for b: a's hold was released by the abort.
    expect(ed.library.holds).toBe(1);

    // Both runs were waiting on the digest; a's late end must not finish b.
    g.open();
    await settle();
    expect(outcomes).toEqual([{ jobId: a, kind: "aborted" }, { jobId: b, kind: "import" }]);
    expect(ed.library.holds).toBe(0);
    expect(jobs.importBusy).toBe(false);
    // What the aborted job did to the store stays.
    expect(Object.values(ed.store.maps).map((m) => m.name).sort()).toEqual(["a", "b"]);
  });

  it("cannot abort a picker import, and abortRunning aborts the queued one", async () => {
    const g = gate();
    void jobs.importBytes("picked.md", enc("- p"));
    jobs.abortRunning();
    expect(jobs.importBusy).toBe(true);
    g.open();
    await settle();
    const g2 = gate();
    const id = jobs.enqueue("q.md", enc("- q"));
    const outcome = jobs.wait(id);
    jobs.abortRunning();
    expect(await outcome).toEqual({ jobId: id, kind: "aborted" });
    g2.open();
    await settle();
  });

  it("resolves idle waiters at once when idle and after the last job otherwise", async () => {
    await expect(jobs.whenIdle()).resolves.toBeUndefined();
    const g = gate();
    let idle = false;
    jobs.enqueue("a.md", enc("- a"));
    jobs.enqueue("b.md", enc("- b"));
    void jobs.whenIdle().then(() => (idle = true));
    await settle();
    expect(idle).toBe(false);
    g.open();
    await settle();
    expect(idle).toBe(true);
  });

  it("gives the outcome to the latest waiter of a job only", async () => {
    const g = gate();
    const id = jobs.enqueue("a.md", enc("- a"));
    const seen: string[] = [];
    void jobs.wait(id).then(() => seen.push("first"));
    void jobs.wait(id).then(() => seen.push("second"));
    g.open();
    await settle();
    expect(seen).toEqual(["second"]);
  });

  it("keeps going when the scan-hold hooks throw", async () => {
    ed.library.holdLibraryScan = () => {
      throw new Error("hold");
    };
    ed.library.releaseLibraryScan = () => {
      throw new Error("release");
    };
    const a = jobs.enqueue("a.md", enc("- a"));
    const b = jobs.enqueue("b.md", enc("- b"));
    const outcomes = Promise.all([jobs.wait(a), jobs.wait(b)]);
    expect(await outcomes).toEqual([{ jobId: a, kind: "import" }, { jobId: b, kind: "import" }]);
    expect(ed.errors).toContain("Could not hold library scans");
  });
});
