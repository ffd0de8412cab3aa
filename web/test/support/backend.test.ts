// The double started in a test's own process shares that process's event loop with the client. A
// loop held by synchronous work (a big local read on a loaded machine) past the server's idle limit
// lets the server drop a kept-alive connection just as the client sends its next request on it,
// which then fails as if the backend were unreachable.
import { afterAll, beforeAll, expect, it } from "vitest";
import { control, startBackend, type DevServer } from "./backend";

let dev: DevServer;
beforeAll(async () => {
  dev = await startBackend();
});
afterAll(() => dev.close());

/** Holds the event loop as synchronous work does. */
function holdLoop(ms: number): void {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    // busy
  }
}

it("a request after the loop was held past Node's 5 s idle limit still gets its answer", { timeout: 60_000 }, async () => {
  // Which of the server's idle timer and the client's next request runs first after the hold
  // alternates from one hold to the next; two in a row meet the race.
  for (let round = 0; round < 2; round++) {
    await control(dev, "GET", "/seed");
    holdLoop(6_000);
    await expect(control(dev, "GET", "/seed")).resolves.toHaveProperty("shops");
  }
});
