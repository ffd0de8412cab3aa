// Table refreshes on the local event bus: one run at a time per table, signals during a run give one
// more run, failures are logged and do not stop later runs.
import { afterEach, describe, expect, it, vi } from "vitest";
import { localEventBus } from "../../src/db/buses";
import { log } from "../../src/log";
import { subscribeTable } from "../../src/sync/useLocalDbRefresh";

/** A refresh whose runs the test ends one by one. */
function gatedRefresh() {
  const ends: Array<(fail?: boolean) => void> = [];
  let active = 0;
  let most = 0;
  const refresh = vi.fn(
    () =>
      new Promise<void>((resolve, reject) => {
        active += 1;
        most = Math.max(most, active);
        ends.push((fail) => {
          active -= 1;
          if (fail) reject(new Error("db busy"));
          else resolve();
        });
      }),
  );
  const endRun = async (fail = false) => {
    ends.shift()!(fail);
    for (let i = 0; i < 5; i++) await Promise.resolve();
  };
  return { refresh, endRun, most: () => most };
}

const offs: Array<() => void> = [];
afterEach(() => {
  offs.splice(0).forEach((off) => off());
  vi.restoreAllMocks();
});

describe("table refresh", () => {
  it("three signals during a run give exactly one further run, and other tables run on their own", async () => {
    const a = gatedRefresh();
    const b = gatedRefresh();
    offs.push(subscribeTable("customers", a.refresh), subscribeTable("sales", b.refresh));
    localEventBus.emit("customers");
    localEventBus.emit("sales");
    expect(a.refresh).toHaveBeenCalledTimes(1);
    expect(b.refresh).toHaveBeenCalledTimes(1);
    localEventBus.emit("customers");
    localEventBus.emit("customers");
    localEventBus.emit("customers");
    expect(a.refresh).toHaveBeenCalledTimes(1);
    await a.endRun();
    expect(a.refresh).toHaveBeenCalledTimes(2);
    await a.endRun();
    expect(a.refresh).toHaveBeenCalledTimes(2);
    expect(a.most()).toBe(1);
    // Idle again: the next signal runs at once.
    localEventBus.emit("customers");
    expect(a.refresh).toHaveBeenCalledTimes(3);
    await a.endRun();
    await b.endRun();
    expect(b.refresh).toHaveBeenCalledTimes(1);
  });

  it("logs a failed run under the table's name and still runs for later signals", async () => {
    const errors = vi.spyOn(log, "error").mockImplementation(() => {});
    const r = gatedRefresh();
    offs.push(subscribeTable("stock_balance", r.refresh, true));
    expect(r.refresh).toHaveBeenCalledTimes(1); // the immediate run
    localEventBus.emit("stock_balance");
    await r.endRun(true);
    expect(errors).toHaveBeenCalledWith("[useLocalDbRefresh:stock_balance] failed", expect.any(Error));
    expect(r.refresh).toHaveBeenCalledTimes(2);
    await r.endRun(true);
    localEventBus.emit("stock_balance");
    expect(r.refresh).toHaveBeenCalledTimes(3);
    await r.endRun();
    expect(errors).toHaveBeenCalledTimes(2);
  });

  it("a synchronous throw is a failure too, and nothing runs after unsubscribing", async () => {
    const errors = vi.spyOn(log, "error").mockImplementation(() => {});
    const refresh = vi.fn(() => {
      throw new Error("boom");
    });
    const off = subscribeTable("items", refresh);
    localEventBus.emit("items");
    await Promise.resolve();
    expect(errors).toHaveBeenCalledWith("[useLocalDbRefresh:items] failed", expect.any(Error));
    off();
    localEventBus.emit("items");
    expect(refresh).toHaveBeenCalledTimes(1);
  });
});
