import { describe, expect, it } from "vitest";
import { EXPORT_TITLES, type ExportResource } from "../../src/exports/exportKinds";
import { exportNeeds, mayExport } from "../../src/exports/exportRights";

const R = 1;
const KINDS = Object.keys(EXPORT_TITLES) as ExportResource[];

describe("which export kinds a role is offered", () => {
  it("every kind needs the reports right and read on at least one kind of record", () => {
    for (const kind of KINDS) {
      expect(exportNeeds(kind)[0], kind).toBe("reports");
      expect(exportNeeds(kind).length, kind).toBeGreaterThan(1);
    }
  });

  // The role's read rights, and the kinds it is offered: no other.
  const roles: Array<[string, Record<string, number>, ExportResource[]]> = [
    ["reports alone", { reports: R }, []],
    ["everything but reports", { sales: 15, orders: R, finances: R, inventory: R, customers: R, staff: R, purchases: R, expenses: R, transfers: R }, []],
    ["a cashier given reports (sales, orders, stock, customers)", { reports: R, sales: 3, orders: R, inventory: R, customers: 3 },
      ["sales_log", "customers", "products", "stock_ledger", "product_performance", "business_summary", "tax_report", "online_orders", "restock_plan"]],
    ["reports and finances", { reports: R, finances: R }, ["transactions", "payments", "wallet_statement", "payout_statement"]],
    ["reports, sales and staff", { reports: R, sales: R, staff: R }, ["sales_log", "business_summary", "tax_report", "staff_activity", "staff_hours"]],
    ["reports and the logs", { reports: R, purchases: R, expenses: R, transfers: R }, ["purchases_log", "transfers", "expenses"]],
    ["create without read is no read", { reports: R, finances: 2, expenses: 14 }, []],
  ];
  it.each(roles)("%s", (_, masks, offered) => {
    expect(KINDS.filter((k) => mayExport(k, masks)).sort()).toEqual([...offered].sort());
  });
});
