// Builds and runs the library benchmark: `node bench/library/run.mjs`.
import { execFileSync } from "node:child_process";

execFileSync("cmake", ["--build", "build", "--target", "bench_library", "-j"], { stdio: "inherit" });
execFileSync("./build/bench_library", [], { stdio: "inherit" });
