// The screen tests' wait for the device gate after a sign-in, against a stand-in driver whose page
// goes through the states a real one shows: it follows a start that takes longer than the bound for
// a page standing elsewhere, and it says where the page stood when it gives up.
import { describe, expect, it } from "vitest";
// @ts-expect-error the screen tests' page models are plain JavaScript modules
import { DeviceGatePage } from "../../e2e/pages/DeviceGatePage.mjs";

type Gate = { status: string; view: string } | null;
interface Shown {
  path: string;
  title?: string;
  start?: { splash: string } | { failure: string };
  gate?: Gate;
}

const START: Shown = { path: "/dashboard", title: "Brenvik", start: { splash: "Setting up local database…" } };
const SIGN_IN: Shown = { path: "/signin", title: "Welcome back" };
const FAILED: Shown = { path: "/dashboard", title: "Brenvik", start: { failure: "disk I/O error" } };
const CHECKING: Shown = { path: "/dashboard", title: "Overview", gate: { status: "checking", view: "none" } };
const PROMPT: Shown = { path: "/dashboard", title: "Overview", gate: { status: "unregistered", view: "owner-prompt" } };

/** A driver whose page shows each step's page from its `from` (ms after the first look) on. */
function driverShowing(steps: Array<{ from: number; page: Shown }>) {
  let first: number | null = null;
  const now = (): Shown => {
    first ??= Date.now();
    const t = Date.now() - first;
    return [...steps].reverse().find((s) => t >= s.from)!.page;
  };
  return {
    async executeScript(script: string) {
      const p = now();
      // The page models read the whole state in one script, or only the gate's marker.
      if (!script.includes("startScreen")) return p.gate ?? null;
      return {
        url: `brenvik://localhost${p.path}`,
        readyState: "complete",
        loadedAt: 1,
        sinceLoadMs: 1000,
        title: p.title ?? null,
        headings: p.title ? [p.title] : [],
        gate: p.gate ?? null,
        startScreen: p.start
          ? { splash: "splash" in p.start ? p.start.splash : null, failure: "failure" in p.start ? p.start.failure : null, starting: "splash" in p.start }
          : null,
        errorPage: false,
      };
    },
    // selenium's own wait, for a page model that polls through it
    async wait(fn: () => unknown, timeoutMs: number, message?: string) {
      const end = Date.now() + timeoutMs;
      for (;;) {
        const v = await fn();
        if (v) return v;
        if (Date.now() >= end) throw new Error(message ?? "Wait timed out");
        await new Promise((r) => setTimeout(r, 50));
      }
    },
  };
}

const BOUND_MS = 400;

describe("the device gate's wait after a sign-in", () => {
  it.each([
    { name: "a start slower than the bound", steps: [{ from: 0, page: START }, { from: 1200, page: PROMPT }] },
    { name: "a check slower than the bound", steps: [{ from: 0, page: CHECKING }, { from: 1200, page: PROMPT }] },
    {
      name: "a reload between two starts",
      steps: [{ from: 0, page: START }, { from: 500, page: SIGN_IN }, { from: 600, page: START }, { from: 1300, page: PROMPT }],
    },
  ])("waits while the page shows it is getting there: $name", async ({ steps }) => {
    await expect(new DeviceGatePage(driverShowing(steps)).settle(BOUND_MS)).resolves.toEqual(PROMPT.gate);
  });

  it("gives up on a page standing elsewhere after the bound, saying where it stood", async () => {
    const at = Date.now();
    const wait = new DeviceGatePage(driverShowing([{ from: 0, page: SIGN_IN }])).settle(BOUND_MS);
    await expect(wait).rejects.toThrow(/did not settle.*\/signin: "Welcome back", no device gate/);
    expect(Date.now() - at).toBeLessThan(5000);
  });

  it("fails at once when the start says it failed, with what it says", async () => {
    const at = Date.now();
    const wait = new DeviceGatePage(driverShowing([{ from: 0, page: FAILED }])).settle(60_000);
    await expect(wait).rejects.toThrow(/the start failed.*"disk I\/O error"/);
    expect(Date.now() - at).toBeLessThan(5000);
  });
});
