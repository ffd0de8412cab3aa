import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    environment: "node",
    include: ["test/**/*.test.ts", "src/**/*.test.ts"],
    // Files that start the backend double (a Node process with its own SQLite shop) in their set-up
    // took over 10 s on a loaded machine; a slow start is not a failure.
    hookTimeout: 30_000,
    // Tests that push and pull through the double took 5-7 s when every core was busy (the default
    // limit is 5 s); a slow machine is not a failure either.
    testTimeout: 20_000,
  },
});
