// Money below zero in the documents that leave the till: the minus sign before the currency, as on screen.
import { describe, expect, it } from "vitest";
import { buildDaySummaryHtml } from "../../src/dayEnd/daySummaryHtml";
import type { DaySummary } from "../../src/dayEnd/daySummaryRepo";
import { buildDaySummaryDoc } from "../../src/printing/documentPrintDocs";
import { docLines } from "../printing/printDocLines";

// Cash paid out a refund of 700 and took 199.95 in sales: its line and the day's total fall below zero.
const day: DaySummary = {
  staff_name: "Ada",
  shop_name: "Corner Shop",
  currency: "NGN",
  sales_count: 2,
  sales_total: 1199.95,
  credit_total: 0,
  debt_collected: 0,
  refunds_total: 700,
  methods: [
    { method_name: "Cash", code: "cash", amount: -500.05 },
    { method_name: "Transfer", code: "bank_transfer", amount: 300 },
  ],
  collected_total: -200.05,
};

const text = (html: string) => html.replace(/<style[\s\S]*?<\/style>/g, "").replace(/<[^>]+>/g, " ").replace(/\s+/g, " ");

describe("a day summary below zero", () => {
  it("writes the minus sign before the currency in the PDF document and on paper", () => {
    const html = text(buildDaySummaryHtml({ data: day, day: Date.UTC(2026, 11, 13, 12), currency: "₦", logo_data_uri: null, printedAt: new Date(Date.UTC(2026, 11, 13, 18)) }));
    expect(html).toContain("Money taken −₦ 200.05");
    expect(html).toContain("Cash −₦ 500.05");
    expect(html).toContain("Total taken −₦ 200.05");
    expect(html).not.toMatch(/₦ ?-|-₦/);

    const paper = docLines(buildDaySummaryDoc({ data: day, day: Date.UTC(2026, 11, 13, 12), currency: "₦", printedAt: new Date(Date.UTC(2026, 11, 13, 18)), paperMm: 80 }));
    expect(paper).toContain("row: Cash | −₦ 500.05");
    expect(paper).toContain("row (bold large): Total taken | −₦ 200.05");
    expect(paper).toContain("row: Transfer | ₦ 300.00");
  });
});
