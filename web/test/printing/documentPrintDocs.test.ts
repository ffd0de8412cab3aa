import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { buildDaySummaryDoc, buildInvoiceDoc, type DaySummaryData, type InvoicePrintView } from "../../src/printing/documentPrintDocs";
import { toInvoiceView, type InvoiceData, type InvoiceSale } from "../../src/selling/invoiceView";
import { docLines } from "./printDocLines";

// Dates print in local time: pin the zone for the goldens, and give it back to the worker after.
const zone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = "UTC";
});
afterAll(() => {
  if (zone === undefined) delete process.env.TZ;
  else process.env.TZ = zone;
});

const NOW = new Date("2026-12-13T09:30:00Z");

function sale(over: Partial<InvoiceSale>): InvoiceSale {
  return { id: "s", receipt_no: "R-1", date: "2026-12-01 10:00:00", due_on: null, total: 0, paid: 0, amount_due: 0, items: [], payments: [], ...over };
}

function invoiceView(sales: InvoiceSale[], account: InvoicePrintView["account"] = null, phone: string | null = null): InvoicePrintView {
  const data: InvoiceData = {
    customer_name: "Ada Obi",
    customer_phone: phone,
    customer_email: null,
    currency: "NGN",
    shop_name: "Brenvik Store",
    shop_address: "12 Harbour Street",
    shop_phone: null,
    shop_email: null,
    sales,
  };
  return { ...toInvoiceView(data, NOW), data, account };
}

const TWO_SALES = [
  sale({
    receipt_no: "R-7",
    due_on: "2026-12-10",
    total: 3000,
    paid: 1000,
    amount_due: 2000,
    items: [
      { name: "Rice", quantity: 3, free_qty: 1, price: 1500, total: 3000, pricing_name: "Bag" },
      { name: "Gift", quantity: 1, free_qty: 1, price: 0, total: 0 },
    ],
    payments: [
      { date: "2026-12-01 10:00:00", method_name: "Cash", amount: 1500 },
      { date: "2026-12-02 11:00:00", method_name: "Cash", amount: -500 },
    ],
  }),
  sale({ receipt_no: "R-9", date: "2026-12-12 08:00:00", due_on: "2026-12-20", total: 500, amount_due: 500 }),
];

describe("invoice print document", () => {
  it("lists each unpaid sale with its lines, payments and balance, then what is due and where to pay", () => {
    const doc = buildInvoiceDoc({
      view: invoiceView(TWO_SALES, { name: "Brenvik Ltd", bank: "First Bank", acct_no: "0123456789" }, "0800 000"),
      currency: "₦",
      hideItems: false,
      paperMm: 58,
    });
    expect(doc.paperMm).toBe(58);
    expect(docLines(doc)).toEqual([
      "text (center bold large): Brenvik Store",
      "text (center small): 12 Harbour Street",
      "---",
      "text (center bold): INVOICE",
      "row (small): Customer | Ada Obi",
      "row (small): Phone | 0800 000",
      "row (small): As at | 13 Dec 2026, 09:30",
      "---",
      "row (bold): #R-7 | 1 Dec 2026",
      "text (small): Was due 10 Dec 2026",
      "row (small): 2 × Rice [Bag] +1 free | ₦ 3,000.00",
      "row (small): Gift +1 free | ₦ 0.00",
      "space 6",
      "row: Total | ₦ 3,000.00",
      "row (small): Paid 1 Dec 2026 · Cash | ₦ 1,500.00",
      "row (small): Refund 2 Dec 2026 · Cash | -₦ 500.00",
      "row (bold): Balance | ₦ 2,000.00",
      "---",
      "row (bold): #R-9 | 12 Dec 2026",
      "text (small): Due 20 Dec 2026",
      "row: Total | ₦ 500.00",
      "row (bold): Balance | ₦ 500.00",
      "---",
      "row (small): 2 unpaid sales | ₦ 3,500.00",
      "row (small): Paid so far | -₦ 1,000.00",
      "row (bold large): Amount due | ₦ 2,500.00",
      "---",
      "text (center small): Pay to",
      "text (center bold large): 0123456789",
      "text (center small): First Bank · Brenvik Ltd",
      "space 12",
      "text (center small): Powered by Brenvik",
    ]);
  });

  it("hides the lines when asked, says one unpaid sale in the singular and leaves out what is unknown", () => {
    const lines = docLines(
      buildInvoiceDoc({ view: invoiceView([TWO_SALES[1]!], { name: "", bank: null, acct_no: "99" }), currency: "₦", hideItems: true, paperMm: 80 }),
    );
    expect(lines.join("\n")).not.toMatch(/Phone|Paid so far|Rice/);
    expect(lines).toContain("row (small): 1 unpaid sale | ₦ 500.00");
    expect(lines.slice(-4)).toEqual(["text (center small): Pay to", "text (center bold large): 99", "space 12", "text (center small): Powered by Brenvik"]);
  });
});

describe("day-summary print document", () => {
  const data: DaySummaryData = {
    shop_name: "Brenvik Store",
    staff_name: "Maja",
    methods: [
      { method_name: "Cash", amount: 12500 },
      { method_name: "Transfer", amount: 3000.5 },
    ],
    collected_total: 15500.5,
    sales_count: 1,
    sales_total: 18000,
    credit_total: 2500,
    debt_collected: 0,
    refunds_total: 0,
  };

  it("prints the day's takings per method and the day's figures", () => {
    const doc = buildDaySummaryDoc({ data, day: Date.parse("2026-12-13T08:00:00Z"), currency: "₦", printedAt: NOW, paperMm: 80 });
    expect(docLines(doc)).toEqual([
      "text (center bold large): Brenvik Store",
      "text (center bold): DAY SUMMARY",
      "---",
      "row (small): Staff | Maja",
      "row (small): Day | 13 Dec 2026",
      "row (small): Printed | 13 Dec 2026, 09:30",
      "---",
      "row: Cash | ₦ 12,500.00",
      "row: Transfer | ₦ 3,000.50",
      "---",
      "row (bold large): Total taken | ₦ 15,500.50",
      "---",
      "row (small): 1 sale | ₦ 18,000.00",
      "row (small): Sold on credit | ₦ 2,500.00",
      "row (small): Old debts collected | ₦ 0.00",
      "row (small): Refunds paid out | ₦ 0.00",
      "space 12",
      "text (center small): Powered by Brenvik",
    ]);
  });

  it("says no payments were taken and counts sales in the plural", () => {
    const lines = docLines(
      buildDaySummaryDoc({ data: { ...data, methods: [], collected_total: 0, sales_count: 0 }, day: NOW, currency: "₦", printedAt: NOW, paperMm: 58 }),
    );
    expect(lines.slice(6, 9)).toEqual(["---", "text (small): No payments taken", "---"]);
    expect(lines).toContain("row (small): 0 sales | ₦ 18,000.00");
  });
});
