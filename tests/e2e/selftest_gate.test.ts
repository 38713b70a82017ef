import { afterEach, describe, expect, it } from "vitest";
import { devSelftestEnv, runOpalwright, serveDevPage, tempHome, verdictPage } from "./harness";

const cleanups: Array<() => unknown> = [];
afterEach(async () => {
  for (const c of cleanups.splice(0)) await c();
});

async function runPage(body: string, extraEnv: Record<string, string> = {}, home = tempHome(), port = 0) {
  const server = await serveDevPage(verdictPage(body), port);
  try {
    return await runOpalwright({ env: { ...home.env, ...devSelftestEnv(server.port), ...extraEnv } });
  } finally {
    await server.close();
  }
}

describe("self-test through the development address", () => {
  it("a passing page exits 0 and prints its title and detail", async () => {
    const home = tempHome();
    cleanups.push(home.remove);
    const result = await runPage(
      `
      const lines = [];
      const host = window.__opalWrightHost;
      const err = async (name, args) => { try { await host.invoke(name, args); return "resolved"; } catch (e) { return e; } };
      lines.push("platform " + window.__opalWrightPlatform);
      lines.push("scale " + window.__opalWrightInterfaceScale);
      lines.push("css " + typeof window.__opalWrightChromeCSS);
      lines.push(await err("no_such_command", {}));
      lines.push(await err("read_open_file", {}));
      lines.push(await err("set_interface_scale", { percent: 1.5 }));
      return { pass: true, lines };`,
      {},
      home,
    );
    expect(result.code, result.stderr).toBe(0);
    const err = result.stderr.split("\n");
    const title = "SELFTEST PASS: 6 checks";
    const at = err.indexOf(title);
    expect(at, result.stderr).toBeGreaterThanOrEqual(0);
    expect(err.slice(at, at + 8)).toEqual([
      title,
      title,
      "platform linux",
      "scale 100",
      "css string",
      "Command no_such_command not allowed by ACL",
      "invalid args `path` for command `read_open_file`: command read_open_file missing required key path",
      expect.stringMatching(/^invalid args `percent` for command `set_interface_scale`: .+/),
    ]);
  });

  it("a failing page exits 1 with its detail", async () => {
    const home = tempHome();
    cleanups.push(home.remove);
    const result = await runPage(`return { pass: false, lines: ["first check", "second check"] };`, {}, home);
    expect(result.code, result.stderr).toBe(1);
    expect(result.stderr).toContain("SELFTEST FAIL\nSELFTEST FAIL\nfirst check\nsecond check\n");
  });

  it("a development port that is not a number stops start-up with 101", async () => {
    const home = tempHome();
    cleanups.push(home.remove);
    const result = await runOpalwright({ env: { ...home.env, ...devSelftestEnv("notaport") }, timeoutMs: 60_000 });
    expect(result.code).toBe(101);
    expect(result.stderr).toContain("selftest dev url");
  });

  it("page storage written in one run is read in the next", async () => {
    const home = tempHome();
    cleanups.push(home.remove);
    // Page storage is kept per origin, so both runs use one port.
    const probe = await serveDevPage("");
    const port = probe.port;
    await probe.close();
    const first = await runPage(
      `localStorage.setItem("e2e.kept", "written " + location.port); return { pass: true, lines: ["stored"] };`,
      {},
      home,
      port,
    );
    expect(first.code, first.stderr).toBe(0);
    const second = await runPage(
      `const v = localStorage.getItem("e2e.kept"); return { pass: v !== null && v.startsWith("written"), lines: ["read " + v] };`,
      {},
      home,
      port,
    );
    expect(second.code, second.stderr).toBe(0);
    expect(second.stderr).toMatch(/read written \d+/);
  });
});
