// The sales log's receipt dialog delivers a recorded sale from a snapshot built from its stored data:
// whichever tab is used, it must show what the direct reprint showed.
import { describe, expect, it } from "vitest";
import { receiptRecordOf } from "../../src/printing/receiptPrintTill";
import type { ReceiptData } from "../../src/selling/receiptData";
import { toReceiptHtmlInput } from "../../src/selling/receiptView";
import { reprintSnapshot } from "../../src/salesLog/saleReceipt";
import { receiptRecordOfSnapshot } from "../../src/till/tillPrinter";

const data = (o: Partial<ReceiptData>): ReceiptData => ({
  receipt_no: "BV-1", date: "2026-12-12T14:05:00.000Z", customer_name: "Ada", customer_email: "ada@example.test",
  cashier_name: "Amara Okafor", payment_method: "Cash, Card",
  subtotal: 1000, discount: 0, tax: 0, deposit: 1000, total: 1000, amount_due: 0, currency: "NGN", shop_name: "Corner Shop",
  shop_address: "1 Market Rd", shop_phone: null, shop_email: null, sellers_note: "Thanks", returns_and_warranty: null,
  show_returns_and_warranty: true, items: [{ name: "Rice", quantity: 2, free_qty: 0, price: 500, total: 1000 }],
  payments: [{ name: "Cash", amount: 400 }, { name: "Card", amount: 600 }], ...o,
});

describe("a recorded sale's receipt snapshot", () => {
  it.each([
    ["payments that add up keep their per-method rows", data({}), [{ name: "Cash", amount: 400 }, { name: "Card", amount: 600 }]],
    ["payments that differ from the deposit fall back to one paid row", data({ deposit: 900, amount_due: 100 }), []],
    ["a sale with no payments has no rows", data({ deposit: 0, amount_due: 1000, payments: [] }), []],
  ])("%s", (_name, d, breakdown) => {
    const snap = reprintSnapshot(d, "sale-1", "https://media.test/logo-thumb.png");
    expect(snap).toMatchObject({ sale_id: "sale-1", receipt_no: "BV-1", currency: "₦", customer_email: "ada@example.test", shop_img_url: "https://media.test/logo-thumb.png", payments_breakdown: breakdown });
    // The printer gets what the log's direct reprint printed; the documents the same rows.
    const direct = receiptRecordOf(d) as unknown as Record<string, unknown>;
    for (const [key, value] of Object.entries(receiptRecordOfSnapshot(snap))) {
      expect(value, key).toEqual(key === "payments_breakdown" ? (direct[key] ?? []) : direct[key]);
    }
    expect(toReceiptHtmlInput({ ...snap, receipt_no: snap.receipt_no ?? "" }, null, null)).toMatchObject({ receipt_no: "BV-1", balance_due: d.amount_due, show_returns_and_warranty: true, sellers_note: "Thanks" });
  });
});
