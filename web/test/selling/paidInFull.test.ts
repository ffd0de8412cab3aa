// A sale paid to the cent leaves nothing owing, whatever binary residue its sums carry.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { OutboxTurn } from "../../src/sync/outboxTurn";
import { SalesMutationsRepo } from "../../src/selling/recordSale";
import { calcSalesTotals } from "../../src/selling/taxAndTotals";
import { CustomersLocalPullRepo } from "../../src/customers/CustomersListPullRepo";
import { CUSTOMER, SELLER, SHOP, insert, item, line, request, seedShop, stock } from "./recordFixture";

const PEN = "item-pen";
let d: NativeDouble;
let ids = 0;
const seams = { now: () => new Date(2026, 11, 13, 12), newId: () => `id-${++ids}`, receiptNo: () => `BV-SAL26PAID${ids}` };

beforeEach(async () => {
  d = await bootedDouble();
  OutboxTurn.set({ id: "turn-1", sellerId: SELLER, startedAt: "2026-12-13T08:00:00.000Z" });
  seedShop(d);
  insert(d, "customers", { id: CUSTOMER, name: "Ngozi", shop_id: SHOP, created_by: SELLER });
  item(d, PEN, "Pen", 1);
  stock(d, PEN, 100);
});
afterEach(() => {
  OutboxTurn.set(null);
  d.close();
});

// Hand-computed at 7.5 %: tax = price × 0.075 to the cent (halves up), scaled by the discount's share;
// each of these left amount_due at ±1e-13 … 2e-12 when the schema subtracted unrounded.
const CASES: Array<{ price: number; mode: "exclusive" | "inclusive"; off: number; tax: number; grand: number }> = [
  { price: 899, mode: "exclusive", off: 0, tax: 67.43, grand: 966.43 },
  { price: 859, mode: "exclusive", off: 0, tax: 64.43, grand: 923.43 },
  { price: 13655, mode: "exclusive", off: 0, tax: 1024.13, grand: 14679.13 },
  { price: 221, mode: "exclusive", off: 0, tax: 16.58, grand: 237.58 }, // residue below zero
  { price: 12, mode: "exclusive", off: 10, tax: 0.81, grand: 11.61 }, // 0.90 × 10.8 / 12
  { price: 899, mode: "inclusive", off: 0, tax: 0, grand: 899 },
  { price: 3.99, mode: "inclusive", off: 10, tax: 0, grand: 3.59 },
  { price: 8.99, mode: "inclusive", off: 15, tax: 0, grand: 7.64 },
];

describe("a sale paid in full", () => {
  it("stores exactly 0 owing and its grand total to the cent, and no reader counts it as owing", async () => {
    for (const c of CASES) {
      const totals = calcSalesTotals([{ lineTotal: c.price, costTotal: 1, taxRate: 7.5, taxMode: c.mode }], { discountPercent: c.off });
      expect([c.price, c.mode, totals.tax, totals.grandTotal]).toEqual([c.price, c.mode, c.tax, c.grand]);
      const paid = totals.grandTotal;
      await SalesMutationsRepo.add(
        request([line(PEN, 1, c.price, { p_tax_rate: 7.5, p_tax_mode_used: c.mode })], {
          p_customer_id: CUSTOMER, p_subtotal: totals.subtotal, p_discount: totals.discount, p_tax_amount: totals.tax,
          p_deposit_amount: paid, p_payments: [{ methodId: "cash", methodTypeId: "type-cash", amount: paid }],
        }),
        seams,
      );
    }

    const rows = d.db.prepare("SELECT total_price, grand_total, amount_due FROM sales ORDER BY rowid").all() as Record<string, number>[];
    expect(rows.map((r) => [r.total_price, r.grand_total, r.amount_due])).toEqual(CASES.map((c) => [c.price, c.grand, 0]));

    expect(await CustomersLocalPullRepo.getCustomerTotalOwing(SHOP, CUSTOMER)).toBe(0);
    const owing = await CustomersLocalPullRepo.getCustomers({ shopId: SHOP, isOwing: true, limit: null });
    expect(owing.data.map((r) => r.name)).toEqual([]);
    expect(d.db.prepare("SELECT COUNT(*) AS n FROM sales WHERE deleted_at IS NULL AND amount_due > 0").get()).toEqual({ n: 0 });
    expect(d.db.prepare("SELECT COUNT(*) AS n FROM reminders").get()).toEqual({ n: 0 });
  });
});
