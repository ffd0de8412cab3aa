// The header bell of online orders: its badge and label, the orders it lists, and when opening it
// reads the list again although the list is younger than 30 s.
import { describe, expect, it } from "vitest";
import { BellRules, BELL_SHOWN } from "../../src/onlineOrders/bellRules";
import type { OrderRow } from "../../src/onlineOrders/onlineOrdersApi";

const row = (orderNo: number, status: string, placedAt: string | null = `2026-03-10T10:${String(orderNo).padStart(2, "0")}:00Z`): OrderRow => ({
  id: `o${orderNo}`, orderNo, customerName: "Ngozi", itemCount: 1, total: 100, money: null, status, placedAt,
  confirmedAt: null, preparingAt: null, readyAt: null, pickedUpAt: null, cancelledAt: null, deliveryType: "pickup", replacesOrderNo: null,
});

describe("the bell", () => {
  it.each<[number, string | null, string]>([
    [0, null, "Online orders"],
    [-1, null, "Online orders"],
    [1, "1", "Online orders, 1 new"],
    [99, "99", "Online orders, 99 new"],
    [100, "99+", "Online orders, 100 new"],
  ])("%i new orders: badge %s", (pending, badge, label) => {
    expect([BellRules.badge(pending), BellRules.label(pending)]).toEqual([badge, label]);
  });

  it("lists only new orders, newest first, at most six", () => {
    const rows = [row(1, "pending"), row(2, "preparing"), row(3, "pending"), row(4, "ready_for_pickup"), ...[5, 6, 7, 8, 9, 10].map((n) => row(n, "pending"))];
    expect(BellRules.newOrders(rows).map((r) => r.orderNo)).toEqual([10, 9, 8, 7, 6, 5]);
    expect(BELL_SHOWN).toBe(6);
    expect(BellRules.newOrders([row(2, "pending", null), row(1, "pending", null)]).map((r) => r.orderNo)).toEqual([2, 1]);
    expect(BellRules.newOrders(null)).toEqual([]);
  });

  it.each<[string, OrderRow[] | null, number, boolean]>([
    ["never read", null, 0, true],
    ["a count that a newer poll raised", [row(1, "pending")], 2, true],
    ["an order accepted elsewhere", [row(1, "pending"), row(2, "pending")], 1, true],
    ["a list that agrees with the count", [row(1, "pending"), row(2, "preparing")], 1, false],
    ["nothing new either way", [row(2, "preparing")], 0, false],
  ])("opening reads the list again: %s", (_l, rows, pending, stale) => {
    expect(BellRules.listIsStale(rows, pending)).toBe(stale);
  });
});
