// The selling mode's clocks with fake timers: the idle lock, a till's time window held by an open
// payment, and a turn resumed after a reload. The backend is out of reach here; only the local side counts.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiClient } from "../../src/api/client";
import { useShopStore } from "../../src/identity/shopStore";
import { TillDevice } from "../../src/identity/tillDevice";
import { resetAllStores } from "../../src/state/resets";
import { ResumeTurn } from "../../src/staff/resumeTurn";
import { SellingActions, useSellingStore } from "../../src/staff/sellingStore";
import { SellingSettingsStore } from "../../src/staff/sellingSettings";
import { ShiftClock } from "../../src/staff/shiftClock";
import type { TurnAnswer } from "../../src/staff/sellingRules";
import type { KeyValue } from "../../src/staff/webStorage";
import { OutboxTurn } from "../../src/sync/outboxTurn";

const SHOP = "11111111-1111-4111-8111-111111111111";
const MIN = 60_000;
const T0 = Date.parse("2026-03-02T10:00:00.000Z");

function mapStorage(): KeyValue {
  const m = new Map<string, string>();
  return { getItem: (k) => m.get(k) ?? null, setItem: (k, v) => void m.set(k, v), removeItem: (k) => void m.delete(k) };
}
const answer = (over: Partial<TurnAnswer> = {}): TurnAnswer => ({
  token: "tok", turnId: "turn-1", userId: "u1", name: "Chidi Eze", isOwner: false, role: "cashier", permissions: [],
  expiresAt: "", allowedUntil: null, ...over,
});
const stamp = { id: "turn-1", sellerId: "u1", startedAt: new Date(T0).toISOString() };
const seller = () => useSellingStore.getState().seller;

let session: KeyValue;
beforeEach(() => {
  vi.useFakeTimers({ now: T0 });
  resetAllStores();
  session = mapStorage();
  ResumeTurn.configure(session);
  ShiftClock.configure(mapStorage());
  SellingSettingsStore.configure(mapStorage());
  SellingSettingsStore.write(SHOP, { isOn: true, idleMinutes: 5 });
  ApiClient.configure({ baseUrl: "http://127.0.0.1:9", getAccessToken: async () => null, fetch: async () => Promise.reject(new TypeError("Failed to fetch")) });
  useShopStore.setState({ shopId: SHOP });
});
afterEach(() => {
  resetAllStores();
  TillDevice.set(false);
  OutboxTurn.require(false);
  vi.useRealTimers();
});

describe("idle lock", () => {
  it.each([
    [2, 120_000, true], [2, 105_000, false], [0, 3_600_000, false],
  ])("auto-lock %i min: after %i ms without a touch locked=%s", async (minutes, quiet, locked) => {
    await SellingActions.init();
    SellingActions.setIdle(minutes);
    SellingActions.began(SHOP, answer(), "tok", stamp);
    await vi.advanceTimersByTimeAsync(quiet);
    expect(seller() === null).toBe(locked);
  });

  it("a touch starts the quiet time again", async () => {
    await SellingActions.init();
    SellingActions.setIdle(2);
    SellingActions.began(SHOP, answer(), "tok", stamp);
    await vi.advanceTimersByTimeAsync(90_000);
    SellingActions.touch();
    await vi.advanceTimersByTimeAsync(90_000);
    expect(seller()).not.toBeNull();
    await vi.advanceTimersByTimeAsync(45_000);
    expect(seller()).toBeNull();
  });
});

describe("a till's time window", () => {
  it("3 minutes left: soon at once, and the lock waits for an open payment", async () => {
    TillDevice.set(true);
    await SellingActions.init();
    SellingActions.setIdle(0);
    SellingActions.began(SHOP, answer({ allowedUntil: new Date(T0 + 3 * MIN).toISOString() }), "tok", stamp);
    await vi.advanceTimersByTimeAsync(0);
    expect(useSellingStore.getState().timeUp).toBe("soon");
    expect(OutboxTurn.current?.id).toBe("turn-1");
    const release = SellingActions.holdLock();
    await vi.advanceTimersByTimeAsync(3 * MIN);
    expect(useSellingStore.getState().timeUp).toBe("up");
    expect(seller()).not.toBeNull();
    release();
    expect(seller()).toBeNull();
    expect(OutboxTurn.current).toBeNull();
    expect(useSellingStore.getState().timeUp).toBeNull();
  });

  it("off a till the window is not watched", async () => {
    await SellingActions.init();
    SellingActions.began(SHOP, answer({ allowedUntil: new Date(T0 + MIN).toISOString() }), "tok", stamp);
    await vi.advanceTimersByTimeAsync(2 * MIN);
    expect(useSellingStore.getState().timeUp).toBeNull();
    expect(OutboxTurn.current).toBeNull();
  });
});

describe("resuming after a reload", () => {
  it.each([[4, true], [6, false]])("%i minutes after the last touch with auto-lock 5: resumed=%s", async (minutes, resumed) => {
    ResumeTurn.save(SHOP, answer(), stamp, T0);
    vi.setSystemTime(T0 + minutes * MIN);
    resetAllStores();
    useShopStore.setState({ shopId: SHOP });
    await SellingActions.init();
    expect(seller()?.userId ?? null).toBe(resumed ? "u1" : null);
    expect(useSellingStore.getState().token).toBe(resumed ? "tok" : null);
  });

  it("with the mode off nothing is resumed and the saved turn is dropped", async () => {
    SellingSettingsStore.write(SHOP, { isOn: false, idleMinutes: 5 });
    ResumeTurn.save(SHOP, answer(), stamp, T0);
    await SellingActions.init();
    expect(seller()).toBeNull();
    expect(ResumeTurn.lastTouchAt()).toBeNull();
  });
});
