import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  buildReceiptDoc,
  DEFAULT_RECEIPT_CONFIG,
  logoVariant,
  readReceiptConfig,
  type ReceiptConfig,
  type ReceiptRecord,
} from "../../src/printing/receiptPrintDoc";
import type { PaperMm } from "../../src/printing/documentPrintBlocks";
import { docLines } from "./printDocLines";
import { sampleReceipt } from "./printFixtures";

// Dates print in local time: pin the zone for the goldens, and give it back to the worker after.
const zone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = "UTC";
});
afterAll(() => {
  if (zone === undefined) delete process.env.TZ;
  else process.env.TZ = zone;
});

const LOGO = "iVBORw0KGgo=";

const build = (receipt: ReceiptRecord, config: Partial<ReceiptConfig> = {}, paperMm: PaperMm = 80, logo: string | null = LOGO) =>
  docLines(buildReceiptDoc({ receipt, config: { ...DEFAULT_RECEIPT_CONFIG, ...config }, logoBase64: logo, paperMm }));

describe("receipt print document", () => {
  it("prints every block of a receipt on an 80 mm printer with the default flags", () => {
    const doc = buildReceiptDoc({ receipt: sampleReceipt(), config: DEFAULT_RECEIPT_CONFIG, logoBase64: LOGO, paperMm: 80 });
    expect(doc.paperMm).toBe(80);
    expect(doc).not.toHaveProperty("cut");
    expect(doc).not.toHaveProperty("label");
    expect(docLines(doc)).toEqual([
      "image 30% 12b64",
      "text (center bold large): Brenvik Store",
      "text (center small): 12 Harbour Street",
      "text (center small): hello@brenvik.test",
      "---",
      "row (small): Receipt | #R-1001",
      "row (small): Date | 05 Dec 2026, 14:05",
      "row (small): Payment | Cash",
      "row (small): Customer | Ada Obi",
      "---",
      "row: Rice 5kg [Bag] | ₦ 2,469.00",
      "text (small): x2 per pack",
      "text (small): 2 × ₦ 1,234.50",
      "text (small): +1 free (FOC)",
      "text (small): fragile",
      "text (small): keep dry",
      "space 6",
      "row: Salt | ₦ 200.00",
      "text (small): 1 × ₦ 200.00",
      "---",
      "row: Subtotal | ₦ 2,669.00",
      "row: Discount | -₦ 100.00",
      "row: You saved | ₦ 1,234.50",
      "row: Tax | ₦ 192.68",
      "row (bold large): Total | ₦ 2,761.68",
      "space 6",
      "row (small): Cash | ₦ 2,000.00",
      "row (small): Transfer | ₦ 761.68",
      "row (small): Total paid | ₦ 2,761.68",
      "---",
      "text (center bold): Paid",
      "---",
      "text (center small): Thank you for shopping with us!",
      "space 8",
      "text (small): Returns within 7 days.",
      "space 12",
      "qr R-1001",
      "space 12",
      "barcode R-1001",
      "space 8",
      "text (center small): Powered by Brenvik",
    ]);
  });

  it("sizes the logo by the printer's paper, never by the config's paper_width", () => {
    const narrow = buildReceiptDoc({ receipt: sampleReceipt(), config: { ...DEFAULT_RECEIPT_CONFIG, paper_width: "80mm" }, logoBase64: LOGO, paperMm: 58 });
    expect(narrow.paperMm).toBe(58);
    expect(narrow.blocks[0]).toEqual({ type: "image", base64: LOGO, widthPct: 40 });
    expect([logoVariant(58), logoVariant(80)]).toEqual(["thumb", "small"]);
    // The rest of the document does not depend on the width.
    expect(docLines(narrow).slice(1)).toEqual(build(sampleReceipt()).slice(1));
  });

  // Each flag turned against its default (the line tax is after the sale discount's share): the lines it adds (+) or takes away (-) from the sample.
  const flags: [keyof ReceiptConfig, boolean, string[], string[]][] = [
    ["show_logo", false, [], ["image 30% 12b64"]],
    ["show_customer_name", false, [], ["row (small): Customer | Ada Obi"]],
    ["show_unit_price", false, [], ["text (small): 2 × ₦ 1,234.50", "text (small): 1 × ₦ 200.00"]],
    ["show_tax_per_line", true, ["text (small): Tax ₦ 14.44"], []],
    ["show_discount_line", false, [], ["row: Discount | -₦ 100.00"]],
    ["show_cashier_name", true, ["row (small): Cashier | Maja"], []],
    ["show_transaction_id", false, [], ["row (small): Receipt | #R-1001"]],
    ["show_datetime", false, [], ["row (small): Date | 05 Dec 2026, 14:05"]],
    ["show_qr_code", false, [], ["qr R-1001"]],
    ["show_returns_and_warranty", false, [], ["text (small): Returns within 7 days."]],
  ];
  it.each(flags)("%s set to %s changes only its own lines", (flag, value, added, removed) => {
    const base = build(sampleReceipt());
    const changed = build(sampleReceipt(), { [flag]: value });
    expect(changed.filter((l) => !base.includes(l))).toEqual(added);
    expect(base.filter((l) => !changed.includes(l))).toEqual(removed);
    expect(changed).toContain("barcode R-1001");
  });

  it("shows the Email row only with the flag on and an address given", () => {
    const withEmail = sampleReceipt({ customer_email: "ada@example.test" });
    expect(build(withEmail)).toContain("row (small): Email | ada@example.test");
    expect(build(withEmail, { show_customer_email: false }).join("\n")).not.toContain("Email");
  });

  it("drops the meta divider when no meta row is shown", () => {
    const lines = build(sampleReceipt({ payment_method: null, customer_name: null }), {
      show_transaction_id: false,
      show_datetime: false,
    });
    expect(lines.slice(3, 6)).toEqual(["text (center small): hello@brenvik.test", "---", "row: Rice 5kg [Bag] | ₦ 2,469.00"]);
  });

  it("replaces the per-method rows by one Amount paid row when payment methods are hidden", () => {
    const lines = build(sampleReceipt(), { show_payment_method: false });
    expect(lines).toContain("row (small): Amount paid | ₦ 2,761.68");
    expect(lines.join("\n")).not.toMatch(/Total paid|Transfer|Payment/);
  });

  it("ends a part-paid receipt's totals with Amount owing instead of Paid", () => {
    const lines = build(sampleReceipt({ deposit: 1000, amount_due: 1761.68, payments_breakdown: [] }));
    const at = lines.indexOf("row (bold): Amount owing | ₦ 1,761.68");
    expect(lines.slice(at - 2, at + 2)).toEqual([
      "row (small): Amount paid | ₦ 1,000.00",
      "---",
      "row (bold): Amount owing | ₦ 1,761.68",
      "---",
    ]);
    expect(lines).not.toContain("text (center bold): Paid");
  });

  it("prints a sale with no lines and nothing paid", () => {
    const lines = build(
      sampleReceipt({ items: [], subtotal: 0, discount: 0, tax: 0, total: 0, deposit: 0, amount_due: 0, payments_breakdown: null }),
      {},
      80,
      null,
    );
    expect(lines.slice(8, 13)).toEqual(["---", "---", "row: Subtotal | ₦ 0.00", "row (bold large): Total | ₦ 0.00", "---"]);
    expect(lines[13]).toBe("text (center bold): Paid");
  });

  it("prints a long product name in two lines beside the amount, broken where the printer breaks it", () => {
    const long = "Extra long premium basmati rice, parboiled, family size sack with resealable zip";
    const lines = build(sampleReceipt({ items: [{ name: long, quantity: 1, price: 9999.995, total: 9999.995 }] }), {}, 58);
    expect(lines).toContain("row: Extra long premium\nbasmati rice,… | ₦ 10,000.00");
  });

  it.each([
    [1234.5, "₦ 1,234.50"],
    [1.005, "₦ 1.01"],
    [0, "₦ 0.00"],
    [1234567.891, "₦ 1,234,567.89"],
  ])("writes %s as %s", (amount, written) => {
    const lines = build(sampleReceipt({ items: [], subtotal: amount, total: amount, deposit: amount, discount: 0, tax: 0, payments_breakdown: null }));
    expect(lines).toContain(`row: Subtotal | ${written}`);
  });

  it("writes a missing amount as 0.00", () => {
    const r = sampleReceipt();
    (r as { tax?: number }).tax = undefined;
    (r as { subtotal?: number }).subtotal = undefined;
    expect(build(r)).toContain("row: Subtotal | ₦ 0.00");
  });
});

describe("receipt config", () => {
  it.each([
    ["absent", undefined],
    ["unreadable text", "{not json"],
    ["an array", "[]"],
  ])("falls back to the defaults when %s", (_, stored) => {
    expect(readReceiptConfig(stored)).toEqual(DEFAULT_RECEIPT_CONFIG);
  });

  it("takes the stored flags and keeps defaults for missing or mistyped ones", () => {
    const c = readReceiptConfig('{"show_logo":false,"show_cashier_name":true,"show_qr_code":"no","paper_width":"58mm"}');
    expect(c).toEqual({ ...DEFAULT_RECEIPT_CONFIG, show_logo: false, show_cashier_name: true, paper_width: "58mm" });
    expect(readReceiptConfig({ show_tax_per_line: true }).show_tax_per_line).toBe(true);
  });
});
