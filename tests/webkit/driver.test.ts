import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { evalInWebKit, WebKitEvalError } from "./driver";

// A page whose script reads a global an init script sets, so a test sees
// that init scripts run before the page's own.
const PAGE = `<!doctype html><html><head><style>#box { width: 123px; height: 4em; font-size: 10px }</style></head>
<body><div id="box"></div><script>document.title = "seen " + (window.__fromInit ?? "nothing");</script></body></html>`;

let server: Server;
let url: string;

beforeAll(async () => {
  server = createServer((req, res) => {
    if (req.url === "/") res.writeHead(200, { "content-type": "text/html" }).end(PAGE);
    else res.writeHead(404).end();
  });
  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", ok));
  url = `http://127.0.0.1:${(server.address() as AddressInfo).port}/`;
});

afterAll(() => new Promise<void>((ok) => server.close(() => ok())));

async function failure(run: Promise<unknown>): Promise<WebKitEvalError> {
  const error = await run.then(
    () => null,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(WebKitEvalError);
  return error as WebKitEvalError;
}

describe("evalInWebKit", () => {
  it("reads computed values, the window size and init-script effects from the loaded page", async () => {
    const value = await evalInWebKit({
      url,
      initScripts: ["window.__fromInit = 'init';"],
      width: 800,
      height: 600,
      script: `await new Promise((r) => requestAnimationFrame(r));
        const style = getComputedStyle(document.getElementById("box"));
        return { width: style.width, height: style.height, title: document.title, inner: [innerWidth, innerHeight],
                 engine: /AppleWebKit/.test(navigator.userAgent), nothing: undefined };`,
    });
    expect(value).toEqual({ width: "123px", height: "40px", title: "seen init", inner: [800, 600], engine: true });
    expect(await evalInWebKit({ url, script: "return undefined;" })).toBeNull();
  });

  it("answers the web process's memory", async () => {
    const memory = (await evalInWebKit({
      url,
      script: `return await window.webkit.messageHandlers.webkitEval.postMessage("memory");`,
    })) as { rssKiB: number; pssKiB: number; anonymousKiB: number; processes: number };
    expect(memory.processes).toBeGreaterThanOrEqual(1);
    expect(memory.pssKiB).toBeGreaterThan(1000);
    expect(memory.rssKiB).toBeGreaterThanOrEqual(memory.pssKiB);
    expect(memory.anonymousKiB).toBeGreaterThan(1000);
    expect(memory.rssKiB).toBeGreaterThanOrEqual(memory.anonymousKiB);
  });

  it("collects the page's garbage on demand and answers the JavaScript heap's live size", async () => {
    // The objects are held by the window between collections, and dropped
    // in an earlier task than the last one, so no stack slot still points
    // at them when it runs.
    const sizes = (await evalInWebKit({
      url,
      script: `const live = () => { const s = window.__webkitEvalCollectGarbage(); return { heap: s.heapSize, extra: s.extraMemorySize, objects: s.objectCount }; };
        const tick = () => new Promise((r) => setTimeout(r, 0));
        const before = live();
        window.__kept = Array.from({ length: 200000 }, (_, i) => ({ i, text: "item " + i }));
        await tick();
        const held = live();
        window.__kept = null;
        await tick();
        return { before, held, dropped: live() };`,
    })) as Record<"before" | "held" | "dropped", { heap: number; extra: number; objects: number }>;
    // 200,000 objects and strings take well over 8 MB of live heap.
    expect(sizes.held.heap - sizes.before.heap).toBeGreaterThan(8_000_000);
    expect(sizes.held.objects - sizes.before.objects).toBeGreaterThan(200_000);
    // A collection frees them: the heap falls back near where it started.
    expect(sizes.dropped.heap).toBeLessThan(sizes.before.heap + 1_000_000);
    expect(sizes.dropped.objects).toBeLessThan(sizes.before.objects + 10_000);
    for (const s of Object.values(sizes)) expect(s.extra).toBeLessThanOrEqual(s.heap);
  });

  it("answers the CPU time of the web process's main thread and of the whole process", async () => {
    const times = (await evalInWebKit({
      url,
      script: `const a = window.__webkitEvalCpuTime();
        const until = Date.now() + 40;
        while (Date.now() < until);
        const b = window.__webkitEvalCpuTime();
        return { a, b };`,
    })) as Record<"a" | "b", { thread: number; process: number }>;
    // The busy loop runs on the main thread, which the process's figure includes.
    expect(times.b.thread).toBeGreaterThan(times.a.thread);
    expect(times.b.process - times.a.process).toBeGreaterThanOrEqual(times.b.thread - times.a.thread);
    expect(times.a.process).toBeGreaterThanOrEqual(times.a.thread);
  });

  it("answers the rectangles the window redrew and writes what it shows to a PNG", async () => {
    const dir = mkdtempSync(join(tmpdir(), "webkit-eval-test-"));
    try {
      const shots = ["before", "again", "changed"].map((name) => join(dir, name + ".png"));
      const answers = (await evalInWebKit({
        url,
        width: 800,
        height: 600,
        script: `const ask = (m) => window.webkit.messageHandlers.webkitEval.postMessage(m);
          const shown = async () => {
            for (let i = 0; i < 3; i++) await new Promise((r) => requestAnimationFrame(r));
            await new Promise((r) => setTimeout(r, 150));
          };
          await shown();
          const shots = ${JSON.stringify(shots)};
          const sizes = [await ask("screenshot " + shots[0]), await ask("screenshot " + shots[1])];
          await ask("redraws");
          await shown();
          const idle = await ask("redraws");
          const box = document.getElementById("box");
          box.style.background = "rgb(200, 0, 0)";
          await shown();
          const changed = await ask("redraws");
          sizes.push(await ask("screenshot " + shots[2]));
          const r = box.getBoundingClientRect();
          let refused = "";
          try { await ask("screenshot"); } catch (e) { refused = String(e); }
          return { sizes, idle, changed, box: [r.left, r.top, r.width, r.height], refused };`,
      })) as { sizes: unknown[]; idle: number[][][]; changed: number[][][]; box: number[]; refused: string };
      expect(answers.sizes).toEqual([{ width: 800, height: 600 }, { width: 800, height: 600 }, { width: 800, height: 600 }]);
      // Nothing changed, nothing was redrawn; one small box changed, and what was redrawn holds it
      // and not much more.
      expect(answers.idle).toEqual([]);
      const rects = answers.changed.flat();
      const [bx, by, bw, bh] = answers.box;
      expect(rects.some(([x, y, w, h]) => x <= bx && y <= by && x + w >= bx + bw && y + h >= by + bh)).toBe(true);
      expect(rects.reduce((sum, [, , w, h]) => sum + w * h, 0)).toBeLessThan(800 * 600 * 0.05);
      // A PNG of the window's size; the same picture twice, another once the box has its colour.
      const [before, again, changed] = shots.map((f) => readFileSync(f));
      expect(before.subarray(1, 4).toString()).toBe("PNG");
      expect([before.readUInt32BE(16), before.readUInt32BE(20)]).toEqual([800, 600]);
      expect(again.equals(before)).toBe(true);
      expect(changed.equals(before)).toBe(false);
      expect(answers.refused).toContain("screenshot <path>");
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it("fails with the page's message on a throw, a rejection or a failed load, and with code 2 on a time-out", async () => {
    const thrown = await failure(evalInWebKit({ url, script: `throw new TypeError("no such box: " + document.title);` }));
    expect(thrown.code).toBe(1);
    expect(thrown.stderr).toContain("TypeError: no such box: seen nothing");

    const rejected = await failure(evalInWebKit({ url, script: `await Promise.reject(new Error("later"));` }));
    expect(rejected.code).toBe(1);
    expect(rejected.stderr).toContain("later");

    // A port just closed refuses the connection; port 1 is one WebKit refuses to fetch.
    const closed = createServer();
    await new Promise<void>((ok) => closed.listen(0, "127.0.0.1", ok));
    const gone = `http://127.0.0.1:${(closed.address() as AddressInfo).port}/`;
    await new Promise<void>((ok) => closed.close(() => ok()));
    for (const target of [gone, "http://127.0.0.1:1/"]) {
      const unloaded = await failure(evalInWebKit({ url: target, script: "return 1;" }));
      expect(unloaded.code).toBe(1);
      expect(unloaded.stderr).toContain(`could not load ${target}`);
    }

    const slow = await failure(evalInWebKit({ url, script: "await new Promise(() => {});", timeoutMs: 1500 }));
    expect(slow.code).toBe(2);
  });
});
