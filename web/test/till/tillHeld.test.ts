import { describe, expect, test } from "vitest";
import { heldAge, heldTotal } from "../../src/till/tillHeld";
import type { HeldItem } from "../../src/selling/heldSalesRules";

const item = (p: Partial<HeldItem>): HeldItem => ({ suspendedQty: 1, price: 100, basePrice: 100, selectedPriceMultiplier: null, selectedBulkPrice: null, ...p }) as HeldItem;

describe("held sales as the till lists them", () => {
  const now = Date.UTC(2026, 0, 10, 12);
  test.each([
    [0, "Just now"],
    [59_000, "Just now"],
    [60_000, "1m ago"],
    [59 * 60_000, "59m ago"],
    [3_600_000, "1h ago"],
    [23 * 3_600_000 + 59 * 60_000, "23h ago"],
    [86_400_000 * 3 + 5, "3d ago"],
    [-5_000, "Just now"],
  ])("held %s ms ago reads %s", (ago, text) => {
    expect(heldAge(now - ago, now)).toBe(text);
  });

  test("a pack line counts whole packs at the pack price and loose units at the base price", () => {
    expect(heldTotal([item({ suspendedQty: 8, price: 900, basePrice: 1000, selectedPriceMultiplier: 6, selectedBulkPrice: 5400 })])).toBe(5400 + 2 * 1000);
    expect(heldTotal([item({ suspendedQty: 3, price: 250.5 }), item({ suspendedQty: 2, price: 100 })])).toBe(951.5);
  });
});
