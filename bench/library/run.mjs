// Builds and runs the library benchmarks: the host's side (bench_library)
// and the real program under Xvfb (app.mjs). `node bench/library/run.mjs`.
import { execFileSync } from "node:child_process";

execFileSync("cmake", ["--build", "build", "--target", "bench_library", "opalwright", "-j"], { stdio: "inherit" });
execFileSync("./build/bench_library", [], { stdio: "inherit" });
execFileSync("node", [new URL("app.mjs", import.meta.url).pathname, ...process.argv.slice(2)], { stdio: "inherit" });
