// What a role's rights grid shows, edited and read-only, rendered to markup.
import { describe, expect, it } from "vitest";
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { RoleMasks } from "../../src/staff/permissions";
import { RightsGrid } from "../../src/staff/RolesScreen";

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
