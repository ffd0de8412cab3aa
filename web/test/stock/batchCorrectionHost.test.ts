// The expiring list's write-off reaching the stock screens' correction.
import { describe, expect, it } from "vitest";
import { openCorrection } from "../../src/stock/BatchCorrectionHost";
import type { StockBatchRow } from "../../src/stock/stockDetailRepo";
import type { BatchCorrectionRequest } from "../../src/stockRemovals/writeOff";
import { isWebRuntime } from "../../src/db/repo/conventions";
import { setBridgeForTests } from "../../src/native/bridge";
import { StockSyncGuard } from "../../src/stock/stockSyncGuard";

const request: BatchCorrectionRequest = { shopId: "s1", batchId: "b1", itemId: "milk", optionId: null, locationId: "l1", tab: "remove", qty: 4, seenRemaining: 4, categoryId: "expired" };
const row = { id: "b1", qtyInitial: 10, qtyRemaining: 3, serverQtyRemaining: 4, cost: 2, expiryDate: "2026-12-12", locationId: "l1" } as StockBatchRow;

describe("opening a write-off", () => {
  it("opens the remove tab with every unit seen and the expiry reason, keeping what was seen so a sale since is caught", async () => {
    const asked: unknown[] = [];
    const o = await openCorrection(request, async (k, id) => (asked.push([k, id]), row));
    expect(asked).toEqual([[{ shopId: "s1", itemId: "milk", optionId: null, locationId: "l1" }, "b1"]]);
    expect(o).toEqual({ request, batch: { ...row, qtyRemaining: 4 }, start: { tab: "remove", qty: 4, categoryId: "expired" } });
  });

  it.each([["gone", async () => null], ["unreadable", async () => Promise.reject(new Error("offline"))]])("a batch %s opens nothing", async (_n, read) => {
    expect(await openCorrection(request, read)).toBeNull();
  });
});

it("in a browser, with no shop database and no sales of its own, the correction goes to the server to judge", async () => {
  setBridgeForTests(null);
  expect(isWebRuntime()).toBe(true);
  expect(await StockSyncGuard.check("s1", "b1", 4)).toEqual({ ok: true, remaining: 4 });
});
