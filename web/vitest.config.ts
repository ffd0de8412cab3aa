import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    environment: "node",
    include: ["test/**/*.test.ts", "src/**/*.test.ts"],
    // A file that starts the backend double gives its hooks the double's own limit
    // (test/support/backend.ts, DOUBLE_HOOK_LIMIT_MS).
    hookTimeout: 30_000,
    // Tests that push and pull through the double took 5-7 s when every core was busy (the default
    // limit is 5 s); a slow machine is not a failure either.
    testTimeout: 20_000,
  },
});
