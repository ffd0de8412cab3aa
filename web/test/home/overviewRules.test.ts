import { describe, expect, it } from "vitest";
import {
  expenseBreakdown,
  orderStockAlerts,
  OverviewCards,
  OverviewHelpers,
  restockStatus,
  staffShares,
  type StockAlert,
} from "../../src/home/overviewRules";

describe("the change against yesterday", () => {
  it.each([
    [500, 0, "50000% above yesterday by 09:15"],
    [150, 100, "50% above yesterday by 09:15"],
    [40, 160, "75% below yesterday by 09:15"],
    [100.2, 100, "Same as yesterday by 09:15"],
    [0, 0, "Same as yesterday by 09:15"],
  ])("%d against %d reads %s", (today, yesterday, text) => {
    expect(OverviewHelpers.changeText(today, yesterday, "09:15")).toBe(text);
  });

  it("divides by 1 when yesterday had nothing", () => {
    expect(OverviewHelpers.pctDelta(500, 0)).toBe(50000);
    expect(OverviewHelpers.pctDelta(-3, 0)).toBe(-300);
  });
});

describe("stock and expiry states", () => {
  const alert = (name: string, quantity: number): StockAlert => ({
    item_id: name, option_id: null, name, variant_name: null, quantity, low_stock_alert: 3, kind: quantity <= 0 ? "out" : "low",
  });

  it("lists out-of-stock first, then the least stock, then by name", () => {
    const sorted = orderStockAlerts([alert("Rice", 2), alert("Beans", 2), alert("Salt", 0), alert("Oil", 1), alert("Flour", -1)]);
    expect(sorted.map((a) => `${a.name}:${a.kind}`)).toEqual(["Flour:out", "Salt:out", "Oil:low", "Beans:low", "Rice:low"]);
  });

  it.each([
    [0, "All clear", "ok", "All healthy"],
    [1, "Restock soon", "amber", "1 low"],
    [5, "Restock soon", "amber", "5 low"],
    [6, "Attention needed", "red", "6 low"],
  ])("%i low: card %s, health %s %s", (low, card, tone, text) => {
    expect(OverviewCards.lowStock(low)).toBe(card);
    expect(OverviewCards.stockHealth(low)).toEqual({ tone, text });
  });

  it("flags expiry red with anything expired, amber with only expiring", () => {
    expect([OverviewCards.expiring(0, 0), OverviewCards.expiryHealth(0, 0)]).toEqual(["All clear", { tone: "ok", text: "All clear" }]);
    expect([OverviewCards.expiring(2, 0), OverviewCards.expiryHealth(2, 0)]).toEqual(["Attention needed", { tone: "amber", text: "2 flagged" }]);
    expect(OverviewCards.expiryHealth(2, 1)).toEqual({ tone: "red", text: "3 flagged" });
  });

  it("counts pending restock lists and turns red when one is overdue", () => {
    expect(OverviewCards.purchasesHealth(0, 0)).toEqual({ tone: "ok", text: "None pending" });
    expect(OverviewCards.purchasesHealth(3, 0)).toEqual({ tone: "amber", text: "3 pending" });
    expect(OverviewCards.purchasesHealth(3, 1)).toEqual({ tone: "red", text: "3 pending" });
    expect(["2026-12-13", "2026-12-14T00:00:00.000Z", "2026-12-15"].map((d) => restockStatus(d, "2026-12-14"))).toEqual(["overdue", "due_today", "upcoming"]);
  });
});

describe("lists of the cards", () => {
  it("keeps the 4 costliest expense reasons and sums the rest as Others", () => {
    const rows = [["Fuel", 50], ["Rent", 400], ["Tea", 5], ["Water", 10], ["Repairs", 80], ["Bags", 12]].map(([reason, amount]) => ({ reason: reason as string, amount: amount as number }));
    expect(expenseBreakdown(rows)).toEqual([
      { reason: "Rent", amount: 400 }, { reason: "Repairs", amount: 80 }, { reason: "Fuel", amount: 50 }, { reason: "Others", amount: 15 }, { reason: "Bags", amount: 12 },
    ]);
    expect(expenseBreakdown(rows.slice(0, 2)).map((r) => r.reason)).toEqual(["Rent", "Fuel"]);
  });

  it("names a payment's items and its type, or Unknown", () => {
    expect(OverviewCards.paymentLine({ quantity: 1, payment_method_label: "Cash" })).toBe("1 item · Cash");
    expect(OverviewCards.paymentLine({ quantity: 3, payment_method_label: "" })).toBe("3 items · Unknown");
  });

  it("shows an item's 4 best sellers and the rest as Others", () => {
    const staff = ["Ada", "Bola", "Chidi", "Dayo", "Efe", "Femi"].map((name, i) => ({ staff_id: name, name, quantity: i + 1 }));
    expect(staffShares(staff).map((s) => `${s.name}:${s.quantity}`)).toEqual(["Femi:6", "Efe:5", "Dayo:4", "Chidi:3", "Others:3"]);
  });
});
