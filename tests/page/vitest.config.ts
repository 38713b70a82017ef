import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    root: new URL("../..", import.meta.url).pathname,
    include: ["tests/page/**/*.test.ts"],
    environment: "node",
    setupFiles: ["tests/page/helpers/check-node-writes.ts"],
    // Heavy cases (large archives, deep trees, placement caps) run slowly on a busy machine;
    // a time-out here only means "stuck", never "too slow".
    testTimeout: 30_000,
  },
});
