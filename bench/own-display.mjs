// Gives a benchmark that drives real windows an X server of its own. The
// first call starts scripts/in-xvfb, which lets the server pick a free display
// itself, and runs the same script again inside it with the same arguments;
// that run's call returns the display and the outer run exits with its status.
// Picking a display number here instead can meet a server already on it.
import { spawnSync } from "node:child_process";
import { resolve } from "node:path";
import { fileURLToPath } from "node:url";

const INSIDE = "OPALWRIGHT_BENCH_OWN_DISPLAY";

/** The display this run draws on; `scriptUrl` is the calling script's `import.meta.url`. */
export function ownDisplay(scriptUrl, screen = "1920x1080x24") {
  if (process.env[INSIDE] === "1" && process.env.DISPLAY) return process.env.DISPLAY;
  const inXvfb = resolve(new URL("../scripts/in-xvfb", import.meta.url).pathname);
  const run = spawnSync(inXvfb, ["-s", screen, process.execPath, fileURLToPath(scriptUrl), ...process.argv.slice(2)], {
    stdio: "inherit",
    env: { ...process.env, [INSIDE]: "1" },
  });
  if (run.error) throw run.error;
  process.exit(run.status ?? 1);
}
