import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    environment: "node",
    include: ["test/**/*.test.ts", "src/**/*.test.ts"],
    // Vitest leaves a core to its main process, which on two cores leaves one worker; the main process
    // only hands the files out, and two workers ran the suite in two thirds of the time there (290 s
    // against 437 s). On more cores its own number stands.
    maxWorkers: Math.max(2, availableParallelism() - 1),
    // A file that starts the backend double gives its hooks the double's own limit
    // (test/support/backend.ts, DOUBLE_HOOK_LIMIT_MS).
    hookTimeout: 30_000,
    // Tests that push and pull through the double took 5-7 s when every core was busy (the default
    // limit is 5 s); a slow machine is not a failure either. Beside twelve busy loops on two cores the
    // heaviest (every page of a stock history against the full computation, a road file run by the
    // road limits test) took 45-60 s; the limit is twice that, the double's hook limit.
    testTimeout: 120_000,
  },
});
