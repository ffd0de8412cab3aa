// What the products and people tabs say about a period, read from their markup.
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { PeopleTexts, type PeopleReport } from "../../src/reports/peopleReport";
import { PeopleTabView } from "../../src/reports/PeopleTab";
import { buildProductsReport } from "../../src/reports/productsReport";
import { ProductsTabView } from "../../src/reports/ProductsTab";

const text = (html: string) => html.replace(/<[^>]+>/g, " ").replace(/&#x27;/g, "'").replace(/&amp;/g, "&").replace(/\s+/g, " ");

describe("the texts of a person or customer", () => {
  it.each([
    [PeopleTexts.sales(1), "1 sale"],
    [PeopleTexts.sales(0), "0 sales"],
    [PeopleTexts.refunds(1, "₦100"), "1 refund (₦100)"],
    [PeopleTexts.refunds(2, "₦250"), "2 refunds (₦250)"],
    [PeopleTexts.deleted(1, "₦700"), "1 deleted (₦700)"],
    [PeopleTexts.off("₦100"), "₦100 off"],
    [PeopleTexts.customer({ visits: 1, last_day: "2026-12-04", phone: "+2348011111111" }), "1 visit · last 4 Dec · +2348011111111"],
    [PeopleTexts.customer({ visits: 4, last_day: null, phone: null }), "4 visits"],
    [PeopleTexts.customer({ visits: 0, last_day: "2026-01-31", phone: "" }), "last 31 Jan"],
    [PeopleTexts.entries(1, 0.125), "1 entry · 13%"],
    [PeopleTexts.entries(3, 0.5), "3 entries · 50%"],
  ])("%s", (got, want) => expect(got).toBe(want));
});

describe("the tabs", () => {
  it("products: margins of products without a cost read No cost, and the cost-price list explains itself", () => {
    const report = buildProductsReport(
      [
        { item_id: "a", name: "Alpha rice", units: 5, revenue: 2600, profit: 500, costed_revenue: 2600, costed_profit: 500, revenue_no_cost: 0 },
        { item_id: "t", name: "Delta tea", units: 4, revenue: 800, profit: 0, costed_revenue: 0, costed_profit: 0, revenue_no_cost: 800 },
      ],
      { count: 2, units: 7, value: 1000 },
    );
    const t = text(renderToStaticMarkup(createElement(ProductsTabView, { data: report, costs: true })));
    for (const s of ["Products sold 2", "Units sold 9", "Sold with no cost price ₦800", "Stock not selling ₦1,000 · 2", "Most profit Alpha rice 5 ₦500 19%"]) {
      expect(t).toContain(s);
    }
    expect(t).toContain("Add a cost price These sold without one, so their profit isn't counted in margins. Delta tea 4 ₦800 No cost");
  });

  it("people: a seller's notes show only what happened, and empty lists say so", () => {
    const report: PeopleReport = {
      sellers: [
        { seller_id: "o", name: "Amara Okafor", sales: 2, revenue: 3500, gross_profit: 700, discounts: 100, deleted: 0, deleted_amount: 0, average_sale: 1750, refunds: 1, refunds_amount: 100 },
        { seller_id: "g", name: "Unknown", sales: 1, revenue: 800, gross_profit: 0, discounts: 0, deleted: 1, deleted_amount: 700, average_sale: 800, refunds: 0, refunds_amount: 0 },
      ],
      customers: { named_sales: 0, named_revenue: 0, walk_in_sales: 3, walk_in_revenue: 4300, new_customers: 0, new_revenue: 0, returning_customers: 0, returning_revenue: 0 },
      top_customers: [],
      lapsed: [],
    };
    const t = text(renderToStaticMarkup(createElement(PeopleTabView, { data: report, costs: true })));
    expect(t).toContain("Amara Okafor 2 sales · ₦100 off · 1 refund (₦100) ₦3,500");
    expect(t).toContain("Unknown 1 sale · 1 deleted (₦700) ₦800");
    expect(t).toContain("Top customers No named customers bought in this period");
    expect(t).toContain("Regulars who stopped coming Your regulars are all still coming");

    const lapsed = { customer_id: "b", name: "Bola Ade", phone: null, visits: 4, revenue: 4000, last_day: "2026-11-14", days_away: 30 };
    const t2 = text(renderToStaticMarkup(createElement(PeopleTabView, { data: { ...report, lapsed: [lapsed] }, costs: true })));
    expect(t2).toContain("Regulars who stopped coming Give them a call or send an offer. Bola Ade 4 visits · last 14 Nov ₦4,000 30 days away");
  });
});
