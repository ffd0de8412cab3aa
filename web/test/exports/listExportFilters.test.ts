import { describe, expect, it } from "vitest";
import { PRODUCT_COLUMN_VIEW, PRODUCT_LIST_FILTERS } from "../../src/catalogue/productListRepo";
import { CUSTOMER_LIST_FILTERS } from "../../src/customers/customersStore";
import { EXPENSE_LIST_FILTERS } from "../../src/expenses/expenseRules";
import { exportFiltersOf, ListExportFilters } from "../../src/exports/listExportFilters";
import { defaultLogParams } from "../../src/purchaseLog/purchaseLogData";
import { RESTOCK_DEFAULTS } from "../../src/restock/restockSettings";
import { TRANSACTION_LIST_FILTERS } from "../../src/salesLog/transactionsRepo";
import { NO_TRANSFER_FILTERS } from "../../src/transfers/transfersRepo";

const NOW = Date.parse("2026-12-14T12:00:00Z");
const productAsk = { shopId: "s", locationId: "loc-2", search: " rice ", columns: PRODUCT_COLUMN_VIEW, sortKey: "name", sortDir: "asc" as const, page: 3 };

describe("the filters each list hands the export sheet", () => {
  it.each([
    [
      "transactions",
      () => ListExportFilters.transactions({ ...TRANSACTION_LIST_FILTERS, dateFrom: "2026-12-01", types: ["sale", "expense"], paymentMethodId: "pm-1", amountMin: 500, createdBy: "u-2" }),
      { date_from: "2026-12-01", types: "sale,expense", payment_method_id: "pm-1", amount_min: "500", sort_dir: "desc", created_by: "u-2" },
    ],
    [
      "customers",
      () => ListExportFilters.customers({ ...CUSTOMER_LIST_FILTERS, search: " ada ", status: "inactive", spendMin: "100", spendMax: "x", owing: "no" }),
      { search: "ada", sort_key: "createdAt", sort_dir: "desc", status: "inactive", spend_min: "100", is_owing: "false" },
    ],
    [
      "products",
      () => ListExportFilters.products({ ...productAsk, filters: { ...PRODUCT_LIST_FILTERS, categoryIds: new Set(["c1", "c2"]), brandId: "b1", priceRange: { min: 100, max: 900 } } }),
      { search: "rice", location_id: "loc-2", brand_id: "b1", categories: "c1,c2", sort_key: "name", sort_dir: "asc", status: "active", price_min: "100", price_max: "900" },
    ],
    [
      "expenses",
      () => ListExportFilters.expenses({ ...EXPENSE_LIST_FILTERS, dateFrom: "2026-12-01T00:00:00.000Z", dateTo: "2026-12-08T00:00:00.000Z", categoryId: "rent", costMax: 5000, search: " fuel " }, NOW),
      { date_from: "2026-12-01T00:00:00.000Z", date_to: "2026-12-08T00:00:00.000Z", category_id: "rent", cost_max: "5000", search: "fuel" },
    ],
    [
      "transfers",
      () => ListExportFilters.transfers({ ...NO_TRANSFER_FILTERS, fromLocationId: "loc-1", maxItems: 0, start: "2026-12-01T00:00:00.000Z" }),
      { from_location: "loc-1", max_items: "0", start_date: "2026-12-01T00:00:00.000Z" },
    ],
    [
      "purchase log",
      () => ListExportFilters.purchasesLog({ ...defaultLogParams("u-1"), p_page: 4, p_date_from: "2026-12-01", p_supplier_id: "sup-1", p_has_returns: false, p_is_overdue: true }, NOW),
      { date_from: "2026-12-01", supplier_id: "sup-1", has_returns: "false", is_overdue: "true", sort_col: "created_at", sort_dir: "desc" },
    ],
    [
      "restock plan",
      () => ListExportFilters.restockPlan({ ...RESTOCK_DEFAULTS, plan: "week", budget: "₦50,000", categoryId: "c1", includeSlow: true }),
      { plan: "week", group: "urgency", history_days: "90", cover_days: "14", service_level: "95", budget: "50000", include_slow: "true", category_id: "c1" },
    ],
  ])("%s", (_list, filters, expected) => {
    expect(filters()).toEqual(expected);
  });

  it("leaves out paging, the key figures' comparison window and empty values", () => {
    expect(exportFiltersOf("?limit=20&page=2&prev_from=a&prev_to=b&has_30d_selected=true&search=&status=active")).toEqual({ status: "active" });
  });
});
