import { afterEach, describe, expect, it } from "vitest";
import { hostBridge, invoke, listen } from "../../page/src/host/bridge";

const g = globalThis as unknown as { window?: Record<string, unknown> };

afterEach(() => {
  delete g.window;
});

describe("host bridge", () => {
  it("rejects when the page runs without the host", async () => {
    g.window = {};
    expect(hostBridge()).toBeNull();
    await expect(invoke("library_status")).rejects.toBe("The host bridge is not available");
    await expect(listen("ui-scale", () => {})).rejects.toBe("The host bridge is not available");
  });

  it("forwards commands and their error texts unchanged", async () => {
    const calls: unknown[] = [];
    g.window = {
      __opalWrightHost: {
        invoke: (command: string, args: unknown) => {
          calls.push([command, args]);
          return command === "bad" ? Promise.reject("Command bad not allowed by ACL") : Promise.resolve({ ok: 1 });
        },
        listen: () => Promise.resolve(() => {}),
      },
    };
    await expect(invoke("library_scan", { commit: true })).resolves.toEqual({ ok: 1 });
    await expect(invoke("bad")).rejects.toBe("Command bad not allowed by ACL");
    expect(calls).toEqual([
      ["library_scan", { commit: true }],
      ["bad", {}],
    ]);
  });
});
