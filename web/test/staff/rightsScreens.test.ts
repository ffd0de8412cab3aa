// What a role's rights grid shows, edited and read-only, rendered to markup.
import { describe, expect, it } from "vitest";
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { RoleMasks } from "../../src/staff/permissions";
import { RightsGrid } from "../../src/staff/RolesScreen";
import { StaffPerformanceChart } from "../../src/staff/StaffPerformanceChart";
import { performanceDays } from "../../src/staff/staffPerformance";

const rowOf = (html: string, resource: string) => new RegExp(`data-resource="${resource}"[\\s\\S]*?</div>`).exec(html)?.[0] ?? "";

describe("the rights grid", () => {
  const draft = RoleMasks.fromPermissions([
    { resource: "sales", actions_mask: 3, view_own_records: true, read_window_hours: 24 },
    { resource: "discounts_and_freebies", actions_mask: 15 },
  ]);

  it("editing: read-locked letters are fixed; own records and the window only where they apply", () => {
    const html = renderToStaticMarkup(createElement(RightsGrid, { draft, editable: true }));
    const discounts = rowOf(html, "discounts_and_freebies");
    expect(discounts).toMatch(/aria-pressed="true" title="Read is always allowed" disabled=""/);
    expect(discounts).toMatch(/aria-pressed="false" title="DELETE not available" disabled=""/);
    expect(rowOf(html, "sales")).toContain("24h");
    expect(rowOf(html, "sales")).toContain("View own records only");
    expect(rowOf(html, "orders")).toContain("∞");
    expect(rowOf(html, "orders")).not.toContain("Own");
    expect(rowOf(html, "inventory")).not.toContain("Read window");
    expect(html).toContain("Online orders");
  });

  it("read-only: a check or a dash per letter, the limits in words", () => {
    const html = renderToStaticMarkup(createElement(RightsGrid, { draft, editable: false }));
    const sales = rowOf(html, "sales");
    expect(sales).toContain('aria-label="C yes"');
    expect(sales).toContain('aria-label="U no"');
    expect(sales).toContain("Own Only");
    expect(sales).toContain("Read window: can only view records from the last 24 hours");
    expect(html).not.toContain("<button");
  });
});

describe("the member's 30 days", () => {
  const chart = (sent: unknown[]) => renderToStaticMarkup(createElement(StaffPerformanceChart, { days: performanceDays(sent, "2026-12-13"), costs: true }));

  it("nothing sold: the empty line and no chart; a sale: one bar a day, the best day full height", () => {
    expect(chart([])).toBe("<p>No activity in the last 30 days</p>");
    expect(chart([{ date: "2026-11-13", total_sales: 900, total_orders: 1, total_profit: 9 }]), "a day before the window").toContain("No activity");
    const html = chart([
      { date: "2026-12-13", total_sales: 400, total_orders: 2, total_profit: 40 },
      { date: "2026-12-01", total_sales: 100, total_orders: 1, total_profit: 10 },
    ]);
    expect(html.match(/<rect /g)).toHaveLength(30);
    expect(html).toMatch(/<rect x="[\d.]+" y="0" width="[\d.]+" height="80"><title>2026-12-13: /);
    expect(html).toMatch(/height="20"><title>2026-12-01: /);
  });
});
