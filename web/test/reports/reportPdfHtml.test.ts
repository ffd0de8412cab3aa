// The shop report's printable document, read back section by section for a small week of a shop:
// the money tab's figures in its words, the channel's narrower view, and shop, account and category
// names that look like markup staying text.
process.env.TZ = "Africa/Lagos";

import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { AnalyticsInsights } from "../../src/reports/insights";
import { MoneyTab } from "../../src/reports/MoneyTab";
import { PeopleTabView } from "../../src/reports/PeopleTab";
import { buildProductsReport } from "../../src/reports/productsReport";
import { ProductsTabView } from "../../src/reports/ProductsTab";
import { REPORT_PDF_TEXT, ShopReportPdf, type ReportPdfPorts } from "../../src/reports/reportPdf";
import { buildShopReportHtml, type ShopReportPdfInput } from "../../src/reports/reportPdfHtml";
import type { ShopReport, ReportWindow } from "../../src/reports/reportTypes";
import { Helpers } from "../../src/selling/money";

const money = (n: number) => Helpers.currencyFormat(n, "NGN");

const window = (over: { totals?: Partial<ReportWindow["totals"]>; money?: Partial<ReportWindow["money"]> }): ReportWindow => ({
  totals: {
    revenue: 0, tax: 0, discount: 0, gross_profit: 0, sales: 0, owed: 0, expenses: 0, losses: 0, stock_bought: 0, supplier_owed: 0,
    average_sale: 0, net_profit: 0, ...over.totals,
  },
  money: {
    received: 0, refunds_paid: 0, paid_to_suppliers: 0, supplier_refunds: 0, expenses_paid: 0, funding: 0, withdrawals: 0, reversals: 0,
    money_in: 0, money_out: 0, net: 0, ...over.money,
  },
});

const WEEK: ShopReport = {
  period: { start: "2026-12-07", end: "2026-12-14", compare_start: "2026-11-29", compare_end: "2026-12-06", channel: "all", compare_until: null },
  granularity: "day",
  current: window({
    totals: {
      revenue: 10000, tax: 500, gross_profit: 3000, sales: 3, owed: 1500, expenses: 1200, losses: 300, stock_bought: 4000, supplier_owed: 1000,
      average_sale: 3333.33, net_profit: 1500,
    },
    money: { received: 8500, funding: 500, refunds_paid: 200, paid_to_suppliers: 3000, expenses_paid: 1200, money_in: 9000, money_out: 4400, net: 4600 },
  }),
  previous: window({ totals: { revenue: 8000, sales: 2, average_sale: 4000 }, money: { money_in: 6000, money_out: 4400 } }),
  no_cost: { products: 0, revenue: 0 },
  payments: [
    { account_id: "c", label: "Cash drawer", count: 2, received: 6000, refunded: 200, net: 5800, share: 0.6824 },
    { account_id: "t", label: 'Transfer <Zenith> & "Co"', count: 1, received: 2700, refunded: 0, net: 2700, share: 0.3176 },
  ],
  expenses_by_category: [
    { id: "e1", name: "Rent & <b>Rates</b>", entries: 1, total: 1000, share: 0.8333 },
    { id: null, name: "Uncategorised", entries: 2, total: 200, share: 0.1667 },
  ],
  losses_by_category: [{ id: "l1", name: "Damaged", entries: 1, total: 300, share: 1 }],
  busiest: {
    hours: Array.from({ length: 24 }, (_, hour) => ({ hour, count: hour === 10 ? 3 : 0, average: hour === 10 ? 0.375 : 0 })),
    weekdays: Array.from({ length: 7 }, (_, weekday) => ({ weekday, count: weekday === 1 ? 3 : 0, average: weekday === 1 ? 1.5 : 0 })),
    peak_hour: 10,
    peak_weekday: 1,
  },
  weekly: [
    { start: "2026-12-07", end: "2026-12-13", revenue: 7000, gross_profit: 2000, expenses: 1200, losses: 300, stock_bought: 4000, net_profit: 500 },
    { start: "2026-12-14", end: "2026-12-14", revenue: 3000, gross_profit: 1000, expenses: 0, losses: 0, stock_bought: 0, net_profit: 1000 },
  ],
  trend: [],
};

function input(report: ShopReport, over: Partial<ShopReportPdfInput> = {}): ShopReportPdfInput {
  return {
    shopName: "Ade & <Sons> stores",
    exportedBy: "Amara Okafor",
    at: new Date("2026-12-14T08:05:00Z"),
    periodLabel: "7–14 Dec",
    comparison: "vs 29 Nov – 6 Dec",
    report,
    insights: AnalyticsInsights.build({ report, unsold: null, comparisonLabel: "29 Nov – 6 Dec", money, costs: true }),
    money,
    costs: true,
    ...over,
  };
}

const decode = (s: string) =>
  s.replace(/<[^>]+>/g, " ").replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, '"').replace(/&#039;/g, "'").replace(/&amp;/g, "&")
    .replace(/\s+/g, " ").trim();

/** The document as the reader sees it: the header, the cards, then each section by its heading. */
function readBack(html: string): Record<string, string> {
  const body = html.slice(html.indexOf("<body>"));
  const out: Record<string, string> = {
    head: decode(body.slice(0, body.indexOf('<div class="cards">'))),
    cards: decode(body.match(/<div class="cards">(.*?)<\/div><section>/)![1]!),
  };
  for (const [, title, content] of body.matchAll(/<section><h2>(.*?)<\/h2>(.*?)<\/section>/g)) out[decode(title!)] = decode(content!);
  return out;
}

describe("the shop report's document", () => {
  it("carries the money tab's figures for the whole shop, in its words and order", () => {
    expect(readBack(buildShopReportHtml(input(WEEK)))).toEqual({
      head: "A& Ade & <Sons> stores Brenvik POS Shop Report 7–14 Dec vs 29 Nov – 6 Dec Generated Dec 14, 2026 at 9:05 AM Exported by Amara Okafor",
      cards: "Money in ₦9,000 +50% vs 29 Nov – 6 Dec Money out ₦4,400 +0% vs 29 Nov – 6 Dec Net cash +₦4,600 Gross profit ₦3,000 Expenses ₦1,200 Written off ₦300",
      "What to do":
        "Customers owe ₦1,500 On sales made in this period. Follow up before it grows. " +
        "Revenue up 25% vs 29 Nov – 6 Dec ₦10,000 against ₦8,000. Keep your best sellers in stock. " +
        "Busiest around 10am on Mondays Have more hands at the till then, and the shelves full before it.",
      "From revenue to profit":
        "Revenue ₦10,000 Cost of goods sold ₦6,500 Tax collected ₦500 Expenses ₦1,200 Stock written off ₦300 Net profit ₦1,500 Margin: 32%",
      "Cash in and out":
        "Paid by customers ₦8,500 Money added ₦500 Refunds to customers ₦200 Paid to suppliers ₦3,000 Expenses paid ₦1,200 Net cash ₦4,600",
      "Owed and bought": "Customers owe you ₦1,500 You owe suppliers ₦1,000 Stock bought ₦4,000",
      "How customers paid": 'Cash drawer 2 sales · ₦200 refunded · 68% ₦5,800 Transfer <Zenith> & "Co" 1 sale · 32% ₦2,700',
      Expenses: "Rent & <b>Rates</b> 1 entry · 83% ₦1,000 Uncategorised 2 entries · 17% ₦200",
      "Written off": "Damaged 1 entry · 100% ₦300",
      "Week by week": "Week Revenue Gross profit Net profit 2026-12-07 – 2026-12-13 ₦7,000 ₦2,000 ₦500 2026-12-14 ₦3,000 ₦1,000 ₦1,000",
    });
  });

  it("for one channel stops at gross profit, notes the whole-shop figures and says what is empty", () => {
    const inStore: ShopReport = {
      ...WEEK,
      period: { ...WEEK.period, channel: "in_store" },
      current: window({ totals: { revenue: 2000, discount: 150, gross_profit: 800, sales: 1 }, money: { received: 2000, money_in: 2000, net: 2000 } }),
      previous: window({}),
      payments: [],
      expenses_by_category: [],
      losses_by_category: [],
      busiest: { ...WEEK.busiest, peak_hour: null, peak_weekday: null },
    };
    const doc = readBack(buildShopReportHtml(input(inStore, { insights: [], exportedBy: "  " })));
    expect(doc.head).toMatch(/Exported by Staff Payments and profit show in store sales only\. Cash in and out, expenses and write-offs are for the whole shop\.$/);
    expect(doc.cards).toBe("Money in ₦2,000 Money out ₦0 Net cash +₦2,000 Discounts ₦150");
    expect(doc["From revenue to profit"]).toBe("Revenue ₦2,000 Cost of goods sold ₦1,200 Gross profit ₦800 Margin: 40%");
    expect(doc["Week by week"]).toMatch(/^Week Revenue Gross profit Stock bought 2026-12-07 – 2026-12-13 ₦7,000 ₦2,000 ₦4,000 /);
    expect([doc["What to do"], doc["How customers paid"], doc.Expenses, doc["Written off"], doc["Owed and bought"]]).toEqual([
      "Nothing needs you this period", "No payments in this period", "No expenses in this period", "Nothing written off in this period", "Nothing owed or bought",
    ]);
  });

  it("lets no name become markup, and shows a logo only from a data address", () => {
    const html = buildShopReportHtml(input(WEEK));
    for (const raw of ["<Sons>", "<Zenith>", "<b>Rates", '"Co"']) expect(html).not.toContain(raw);
    expect(html).not.toMatch(/<script|<img/);

    const cases: Array<[string | null, RegExp]> = [
      ["data:image/png;base64,AAAA", /<img class="logo" src="data:image\/png;base64,AAAA" alt="">/],
      ['data:image/png;base64,AA" onerror="alert(1)', /<img class="logo" src="data:image\/png;base64,AA&quot; onerror=&quot;alert\(1\)" alt="">/],
      ["https://cdn.test/logo.png", /<div class="logo">A&amp;<\/div>/],
      [null, /<div class="logo">A&amp;<\/div>/],
    ];
    for (const [logo, want] of cases) {
      const doc = buildShopReportHtml(input(WEEK, { logo }));
      expect(doc).toMatch(want);
      expect(doc).not.toContain("https://cdn.test");
    }
  });
});

describe("saving the shown report", () => {
  const shown = () => {
    const i = input(WEEK);
    return { periodLabel: i.periodLabel, comparison: i.comparison, report: i.report, insights: i.insights, money, costs: true };
  };
  const ports = (over: Partial<ReportPdfPorts> = {}) => {
    const opened: string[] = [];
    const toasts: string[] = [];
    const p: ReportPdfPorts = {
      context: () => ({ shopName: "Kemi Foods", exportedBy: null }),
      logo: () => Promise.reject(new Error("offline")),
      open: async (html) => (opened.push(html), "/tmp/brenvik_receipt_1.pdf"),
      desktop: () => true,
      now: () => new Date("2026-12-14T08:05:00Z"),
      toast: (t) => toasts.push(t),
      ...over,
    };
    return { p, opened, toasts };
  };

  it("opens the document with the initials when the logo cannot be had, and says where it went", async () => {
    const { p, opened, toasts } = ports();
    expect(await ShopReportPdf.open(shown(), p)).toBe(true);
    expect(opened).toHaveLength(1);
    expect(opened[0]).toContain('<div class="logo">KF</div>');
    expect(toasts).toEqual([REPORT_PDF_TEXT.opened]);

    const browser = ports({ desktop: () => false, logo: async () => null });
    await ShopReportPdf.open(shown(), browser.p);
    expect(browser.toasts).toEqual([REPORT_PDF_TEXT.tab]);
  });

  it("reports a shell that could not make the PDF as a failure", async () => {
    const { p, toasts } = ports({ open: () => Promise.reject(new Error("no chromium")) });
    expect(await ShopReportPdf.open(shown(), p)).toBe(false);
    expect(toasts).toEqual([REPORT_PDF_TEXT.failed]);
  });
});

// A count of one reads in the singular wherever an insight counts sales or products.
describe("insights that count", () => {
  it.each([
    [1, 1, "1 sale against 5. See which products sold less.", "1 product hasn't sold in 30 days. Discount them and buy less."],
    [2, 3, "2 sales against 5. See which products sold less.", "3 products haven't sold in 30 days. Discount them and buy less."],
  ])("sales now %i, products unsold %i", (sales, unsoldCount, salesBody, unsoldBody) => {
    const report: ShopReport = {
      ...WEEK,
      current: window({ totals: { revenue: sales * 1000, sales, average_sale: 1000 } }),
      previous: window({ totals: { revenue: 5000, sales: 5, average_sale: 1000 } }),
    };
    const insights = AnalyticsInsights.build({ report, unsold: { count: unsoldCount, units: 9, value: 4500 }, comparisonLabel: "last week", money, costs: true });
    expect(insights.find((i) => i.id === "down")?.body).toBe(salesBody);
    expect(insights.find((i) => i.id === "unsold")?.body).toBe(unsoldBody);
  });
});

// A reader without the finances right sees no figure made from what goods cost: not on the money tab,
// not in its PDF, not in what to do, nor on the products and people tabs. Each surface once with the
// right and once without, in a week that lost money and sold a product with no cost price.
describe("profit and costs by the reader's right", () => {
  const report: ShopReport = {
    ...WEEK,
    current: window({ totals: { revenue: 10000, tax: 500, gross_profit: 300, sales: 3, expenses: 1200, losses: 300, net_profit: -1200 } }),
    no_cost: { products: 1, revenue: 600 },
  };
  const products = buildProductsReport(
    [{ item_id: "a", name: "Alpha rice", units: 5, revenue: 2600, profit: 500, costed_revenue: 2600, costed_profit: 500, revenue_no_cost: 0 },
      { item_id: "t", name: "Delta tea", units: 4, revenue: 800, profit: 0, costed_revenue: 0, costed_profit: 0, revenue_no_cost: 800 }],
    { count: 2, units: 7, value: 1000 },
  );
  const people = {
    sellers: [{ seller_id: "o", name: "Amara Okafor", sales: 2, revenue: 3500, gross_profit: 777, discounts: 0, deleted: 0, deleted_amount: 0, average_sale: 1750, refunds: 0, refunds_amount: 0 }],
    customers: { named_sales: 0, named_revenue: 0, walk_in_sales: 2, walk_in_revenue: 3500, new_customers: 0, new_revenue: 0, returning_customers: 0, returning_revenue: 0 },
    top_customers: [], lapsed: [],
  };
  const text = (html: string) => html.replace(/<[^>]+>/g, " ").replace(/&#x27;/g, "'").replace(/&amp;/g, "&").replace(/\s+/g, " ");
  const insights = (costs: boolean) => AnalyticsInsights.build({ report, unsold: { count: 2, units: 7, value: 1000 }, comparisonLabel: "last week", money, costs });
  const surfaces: Array<[string, (costs: boolean) => string, string[]]> = [
    ["the money tab", (costs) => text(renderToStaticMarkup(createElement(MoneyTab, { report, insights: insights(costs), comparison: "vs last week", money, onLink: () => {}, costs }))),
      ["Gross profit", "Cost of goods sold", "Net profit", "Margin", "From revenue to profit", "You lost", "no cost price", "of stock not selling"]],
    ["its PDF", (costs) => text(buildShopReportHtml(input(report, { insights: insights(costs), costs }))),
      ["Gross profit", "Cost of goods sold", "Net profit", "Margin", "From revenue to profit", "You lost", "no cost price", "of stock not selling"]],
    ["the products tab", (costs) => text(renderToStaticMarkup(createElement(ProductsTabView, { data: products, costs }))),
      ["Most profit", "19%", "No cost", "Add a cost price", "₦1,000"]],
    ["the people tab", (costs) => text(renderToStaticMarkup(createElement(PeopleTabView, { data: people, costs }))), ["₦777"]],
  ];
  it.each(surfaces)("%s", (_, render, costWords) => {
    const withRight = render(true);
    const without = render(false);
    for (const w of costWords) {
      expect(withRight, w).toContain(w);
      expect(without, w).not.toContain(w);
    }
    // What the reader may still see is there: revenue, and the week by week table without profit.
    expect(without).toContain("₦");
  });
});
