// The clock check: skew wording, when a sample counts, the fallback without a new sample, and the
// check against the double's skewed /healthz with the device's clock injected.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { CLOCK_LAST_SEEN_KEY, ClockCheckHelpers, type ServerTimeSample } from "../../src/identity/clockCheck";
import { CLOCK_CHECK_INITIAL_STATE, ClockCheckActions, useClockCheckStore } from "../../src/identity/clockCheckStore";
import { sampleServerTime, type TimeSource } from "../../src/identity/serverTime";
import { control, startBackend, type DevServer } from "../support/backend";
import { memoryStorage } from "../support/storage";

const MIN = 60_000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;

describe("describeSkew", () => {
  it.each([
    [DAY + HOUR + MIN, "1 day, 1 hour ahead"],
    [2 * DAY, "2 days ahead"],
    [-(3 * DAY + 5 * HOUR), "3 days, 5 hours behind"],
    [HOUR, "1 hour ahead"],
    [2 * HOUR + 30 * MIN, "2 hours, 30 minutes ahead"],
    [7 * MIN, "7 minutes ahead"],
    [-10 * MIN, "10 minutes behind"],
    [MIN + 29_999, "1 minute ahead"],
    [MIN + 30_000, "2 minutes ahead"],
    [-1, "0 minutes behind"],
    [3 * HOUR - 1000, "3 hours ahead"],
    [-(DAY - 20_000), "1 day behind"],
    [59 * MIN + 45_000, "1 hour ahead"],
    [2 * DAY - 10_000, "2 days ahead"],
  ])("%d ms → %s", (skew, text) => {
    expect(ClockCheckHelpers.describeSkew(skew)).toBe(text);
  });
});

const sample = (skewMs: number, rttMs = 50): ServerTimeSample => ({ serverMs: 1e12, deviceMs: 1e12 + skewMs, monoMs: 5000, rttMs });

describe("taking a sample for the check", () => {
  it.each([
    ["7 minutes fast, confirmed by the second", [sample(7 * MIN), sample(7 * MIN)], 7 * MIN, 2],
    ["2 minutes slow is answered at once", [sample(-2 * MIN)], -2 * MIN, 1],
    ["a wrong-looking first sample is replaced by the second", [sample(7 * MIN), sample(10_000)], 10_000, 2],
    ["a 12 s first sample gives nothing", [sample(7 * MIN, 12_000)], null, 1],
    ["a wrong first sample with a 12 s second gives nothing", [sample(7 * MIN), sample(7 * MIN, 12_000)], null, 2],
    ["an answer without a time gives nothing", [null], null, 1],
  ] as const)("%s", async (_l, samples, skew, taken) => {
    const queue = [...samples];
    let calls = 0;
    const got = await ClockCheckHelpers.confirmedSample(async () => (calls++, queue.shift() ?? null));
    expect(got ? ClockCheckHelpers.skewOf(got) : null).toBe(skew);
    expect(calls).toBe(taken);
  });

  it("a sample is timed on the monotonic clock and the server's stamp moved by half the round trip", async () => {
    let mono = 1000;
    const time: TimeSource = { now: () => 2_000_000_000_000, mono: () => mono };
    const s = await sampleServerTime(time, async () => {
      mono += 12_000;
      return { time: new Date(1_999_999_000_000).toISOString() };
    });
    expect(s).toEqual({ serverMs: 1_999_999_006_000, deviceMs: 2_000_000_000_000, monoMs: 13_000, rttMs: 12_000 });
    expect(ClockCheckHelpers.isUsable(s)).toBe(false);
    expect(await sampleServerTime(time, async () => ({ time: "noon" }))).toBeNull();
  });
});

describe("the fallback without a new sample", () => {
  const now = 1_000_000_000_000;
  const anchor: ServerTimeSample = { serverMs: now - 8 * MIN, deviceMs: now, monoMs: 0, rttMs: 10 };
  it.each([
    ["a server time seen 10 minutes ahead makes an unknown clock wrong", { status: "unknown", skewMs: 0 }, null, now + 10 * MIN, { status: "wrong", skewMs: -10 * MIN }],
    ["4 minutes ahead is not proof", { status: "unknown", skewMs: 0 }, null, now + 4 * MIN, { status: "unknown", skewMs: 0 }],
    ["a wrong clock without proof becomes unknown", { status: "wrong", skewMs: 9 * MIN }, null, null, { status: "unknown", skewMs: 0 }],
    ["an ok clock stays ok without an anchor", { status: "ok", skewMs: 1000 }, null, now - HOUR, { status: "ok", skewMs: 1000 }],
    ["with an anchor a wrong clock that agrees again is ok", { status: "wrong", skewMs: 8 * MIN }, { ...anchor, serverMs: now - 1000 }, null, { status: "ok", skewMs: 1000 }],
    ["with an anchor a clock still off stays wrong", { status: "wrong", skewMs: 8 * MIN }, anchor, null, { status: "wrong", skewMs: 8 * MIN }],
    ["with an anchor an ok clock is never made wrong", { status: "ok", skewMs: 0 }, anchor, null, { status: "ok", skewMs: 0 }],
  ] as const)("%s", (_l, current, anc, lastSeen, expected) => {
    expect(ClockCheckHelpers.fallback(current, anc, now, 0, lastSeen)).toEqual(expected);
  });
});

describe("the check", () => {
  let storage: Map<string, string>;
  let mono = 0;
  let offset = 0;
  const time: TimeSource = { now: () => Date.now() + offset, mono: () => mono };

  beforeEach(() => {
    storage = memoryStorage();
    useClockCheckStore.setState({ ...CLOCK_CHECK_INITIAL_STATE });
    mono = 0;
    offset = 0;
  });

  describe("against the double", () => {
    let dev: DevServer;
    beforeAll(async () => {
      dev = await startBackend();
      ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => null });
    });
    afterAll(async () => {
      ClockCheckActions.configure();
      await dev?.close();
    });
    beforeEach(async () => {
      ClockCheckActions.configure({ time, sample: () => sampleServerTime(time) });
      await control(dev, "POST", "/clock-skew", { skew_ms: 0 });
    });

    it("a device 7 minutes fast is wrong on two samples and clears once the clock is right; 2 minutes slow is ok", async () => {
      offset = 7 * MIN;
      const since = dev.log.list().at(-1)?.seq ?? 0;
      await Promise.all([ClockCheckActions.check(), ClockCheckActions.check()]);
      const s = useClockCheckStore.getState();
      expect(s.status).toBe("wrong");
      expect(ClockCheckHelpers.describeSkew(s.skewMs)).toBe("7 minutes ahead");
      expect(dev.log.list(since).filter((e) => e.path === "/healthz")).toHaveLength(2);
      expect(Number(storage.get(CLOCK_LAST_SEEN_KEY))).toBeCloseTo(Date.now(), -5);

      offset = 0;
      await ClockCheckActions.tick();
      expect(useClockCheckStore.getState()).toMatchObject({ status: "ok", checking: false });

      offset = -2 * MIN;
      await ClockCheckActions.check();
      expect(useClockCheckStore.getState().status).toBe("ok");
    });

    it("a skewed server answer says the device is behind", async () => {
      await control(dev, "POST", "/clock-skew", { skew_ms: 3 * HOUR });
      await ClockCheckActions.check();
      expect(ClockCheckHelpers.describeSkew(useClockCheckStore.getState().skewMs)).toBe("3 hours behind");
    });

    it("without an answer and a stored server time 10 minutes ahead, the clock is wrong by at least that", async () => {
      await dev.close();
      storage.set(CLOCK_LAST_SEEN_KEY, String(Date.now() + 10 * MIN));
      await ClockCheckActions.check();
      const s = useClockCheckStore.getState();
      expect(s).toMatchObject({ status: "wrong", anchor: null, checking: false });
      expect(ClockCheckHelpers.describeSkew(s.skewMs)).toBe("10 minutes behind");
      dev = await startBackend();
      ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => null });
    });
  });

  it("a wrong clock's tick without an anchor only falls back, and one with an anchor waits until the clock agrees", async () => {
    let taken = 0;
    ClockCheckActions.configure({ time, sample: async () => (taken++, null) });
    useClockCheckStore.setState({ status: "wrong", skewMs: 9 * MIN });
    await ClockCheckActions.tick();
    expect(useClockCheckStore.getState()).toMatchObject({ status: "unknown", skewMs: 0 });
    expect(taken).toBe(0);

    const t = Date.now();
    useClockCheckStore.setState({ status: "wrong", skewMs: 9 * MIN, anchor: { serverMs: t - 9 * MIN, deviceMs: t, monoMs: 0, rttMs: 5 } });
    await ClockCheckActions.tick();
    expect(taken).toBe(0);
    offset = -9 * MIN;
    await ClockCheckActions.tick();
    expect(taken).toBe(1);
    expect(useClockCheckStore.getState().status).toBe("ok");
  });
});
