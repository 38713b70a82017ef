/**
 * The page's modules import one way: a lower module takes callbacks or
 * reads state, and the higher one wires them together. A circle of imports
 * makes the load order decide which module sees the other half-built, so
 * any circle among the page, chrome and importer sources fails here.
 */
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";

const ROOT = resolve(__dirname, "../..");
const SOURCES = ["page/src", "app-chrome/src", "src/import"];

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name);
    return e.isDirectory() ? sourceFiles(path) : path.endsWith(".ts") ? [path] : [];
  });
}

/** The relative modules a file imports or re-exports for their values (type-only imports vanish when built). */
function importsOf(file: string): string[] {
  const text = readFileSync(file, "utf8");
  const found: string[] = [];
  for (const m of text.matchAll(/^(import|export)\s+(type\s+)?[^;]*?from\s+"(\.[^"]+)"/gms)) {
    if (m[2]) continue;
    const base = resolve(dirname(file), m[3]);
    const target = [base + ".ts", join(base, "index.ts"), base].find((p) => p.endsWith(".ts") && existsSync(p));
    if (target) found.push(target);
  }
  return found;
}

/** The strongly connected groups of more than one module (Tarjan), each sorted. */
function importCircles(graph: Map<string, string[]>): string[][] {
  let next = 0;
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const circles: string[][] = [];
  const visit = (v: string): void => {
    index.set(v, next);
    low.set(v, next);
    next++;
    stack.push(v);
    onStack.add(v);
    for (const w of graph.get(v) ?? []) {
      if (!index.has(w)) {
        visit(w);
        low.set(v, Math.min(low.get(v)!, low.get(w)!));
      } else if (onStack.has(w)) low.set(v, Math.min(low.get(v)!, index.get(w)!));
    }
    if (low.get(v) === index.get(v)) {
      const group: string[] = [];
      let w: string;
      do {
        w = stack.pop()!;
        onStack.delete(w);
        group.push(w);
      } while (w !== v);
      if (group.length > 1) circles.push(group.sort());
    }
  };
  for (const v of graph.keys()) if (!index.has(v)) visit(v);
  return circles;
}

describe("module graph", () => {
  it("finds a circle of three and leaves one-way chains alone", () => {
    const graph = new Map([
      ["a", ["b"]],
      ["b", ["c"]],
      ["c", ["a", "d"]],
      ["d", []],
      ["e", ["d"]],
    ]);
    expect(importCircles(graph)).toEqual([["a", "b", "c"]]);
  });

  it("has no circle of imports among the page's, the chrome's and the importers' modules", () => {
    const graph = new Map<string, string[]>();
    for (const dir of SOURCES) {
      for (const file of sourceFiles(join(ROOT, dir))) graph.set(file, importsOf(file));
    }
    const circles = importCircles(graph).map((group) => group.map((f) => relative(ROOT, f)));
    expect(circles).toEqual([]);
  });
});
