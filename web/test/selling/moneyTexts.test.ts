// Every text that shows an amount writes it as the shop's money: its currency's symbol, thousands
// commas, no decimals when whole and exactly two otherwise; never a bare number, never a fixed "₦".
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { afterEach, describe, expect, it } from "vitest";
import { DEPOSIT_TEXT } from "../../src/customers/customerRules";
import { useShopStore } from "../../src/identity/shopStore";
import { LabelItemsTab } from "../../src/labels/LabelItemsTab";
import { TrendBars } from "../../src/productPerformance/PerfParts";
import { marginOf, marginText } from "../../src/productPage/pageFields";
import { planPayment } from "../../src/purchaseLog/purchaseEditRules";
import { AskFormat } from "../../src/requests/askRules";
import { owingCapText, overpaidSaleText } from "../../src/selling/recordRules";
import { buildStaffReportHtml } from "../../src/staff/staffReportHtml";
import { StaffListHelpers } from "../../src/staff/staffStore";
import { PAYMENT_TEXT } from "../../src/suppliers/supplierRules";

afterEach(() => useShopStore.getState().setCurrency(null));

const none = () => {};
const refusal = (run: () => unknown) => {
  try {
    run();
  } catch (e) {
    return (e as Error).message;
  }
  return "no refusal";
};
const text = (html: string) => html.replace(/<style[\s\S]*?<\/style>/g, "").replace(/<[^>]+>/g, " ").replace(/\s+/g, " ");
const staffReport = (symbol: string) =>
  text(buildStaffReportHtml({
    shopName: "Corner Shop", symbol, exportedBy: "Ada", at: new Date(Date.UTC(2026, 0, 5, 12)), filters: { status: "", performance: "" }, costs: true,
    rows: [{ id: "m", fullName: "Bola", roleId: null, roleName: "Cashier", isActive: true, totalSales: 12500.5, totalOrders: 3, totalProfit: 2160 }],
  }));
const labelQueue = (symbol: string) =>
  text(renderToStaticMarkup(createElement(LabelItemsTab, {
    shopId: "s", symbol, search: "", onSearch: none, onAdd: none, onCopies: none, onTypeCopies: none, onLeaveCopies: none, onRemove: none, onClear: none,
    queue: [{ key: "k", copies: 1, item: { name: "Rice", variant: null, barcode: null, price: 1200, sale: null } }],
  })));

// [what, the text in a naira shop, and in a pound shop]
const cases: Array<[string, () => string, string, string]> = [
  ["the staff list's profit", () => StaffListHelpers.profit({ totalProfit: 2160 }), "₦2,160", "£2,160"],
  ["the product editor's margin line", () => marginText(marginOf("2600", "1560")!), "₦1,040 profit · 40%", "£1,040 profit · 40%"],
  ["a margin below nothing", () => marginText(marginOf("1000", "1040.5")!), "−₦40.50 profit · -4%", "−£40.50 profit · -4%"],
  ["a request's price", () => AskFormat.money(1250.5), "₦1,250.50", "£1,250.50"],
  ["the recorded sale's owing cap", () => owingCapText("Ada", 100, 80, 30.5),
    "This sale would exceed Ada's owing cap of ₦100. Current balance: ₦80, this sale adds: ₦30.50.",
    "This sale would exceed Ada's owing cap of £100. Current balance: £80, this sale adds: £30.50."],
  ["payments past the sale's total", () => overpaidSaleText(10.01, 10).split(" Give")[0]!, "Payments of ₦10.01 are more than this sale's total of ₦10.", "Payments of £10.01 are more than this sale's total of £10."],
  ["a customer's deposit past what is owed", () => DEPOSIT_TEXT.tooMuch(530.02, 530), "Deposit (₦530.02) is more than what's owed (₦530)", "Deposit (£530.02) is more than what's owed (£530)"],
  ["a supplier payment past what is owed", () => PAYMENT_TEXT.tooMuch(1800.02, 1800), "Payment (₦1,800.02) is more than what's owed (₦1,800)", "Payment (£1,800.02) is more than what's owed (£1,800)"],
  ["a purchase payment past what is owed", () => refusal(() => planPayment({ total_cost: 1000, amount_paid: 0 }, 1000.02)), "Amount is more than the ₦1,000 owed", "Amount is more than the £1,000 owed"],
  ["a product's revenue bar", () => text(renderToStaticMarkup(createElement(TrendBars, { points: [{ bucket: "5 Jan", revenue: 12500.5, units_sold: 3 }], label: "Revenue trend" }))),
    " 5 Jan: ₦12,500.50 (3 units) ", " 5 Jan: £12,500.50 (3 units) "],
];

describe("amounts in the shop's money", () => {
  it.each(cases)("%s", (_what, show, naira, pound) => {
    expect(show()).toBe(naira);
    useShopStore.getState().setCurrency("GBP");
    expect(show()).toBe(pound);
  });

  // Documents and screens handed the shop's symbol write their amounts as the screens do.
  it.each([
    ["the staff report's PDF", staffReport, ["Sales (30d) ₦12,500.50", "Profit (30d) ₦2,160", "₦12,500.50 +100.0% 3 ₦2,160 Active"]],
    ["the labels queue", labelQueue, ["Rice ₦1,200 "]],
  ])("%s", (_what, show, texts) => {
    for (const t of texts) expect(show("₦")).toContain(t);
    for (const t of texts) expect(show("£")).toContain(t.replaceAll("₦", "£"));
  });
});
