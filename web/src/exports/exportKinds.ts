// What the backend can make into a file, and the period each kind asks for. Pure.

export type ExportResource =
  | "sales_log" | "transactions" | "payments" | "customers" | "products" | "stock_ledger" | "product_performance"
  | "business_summary" | "tax_report" | "purchases_log" | "transfers" | "expenses" | "online_orders"
  | "staff_activity" | "staff_hours" | "restock_plan" | "wallet_statement" | "payout_statement";

/** Each kind's title; a payout's statement is titled "Payout " and its number by the screen that offers it. */
export const EXPORT_TITLES: Record<ExportResource, string> = {
  sales_log: "Sales",
  transactions: "Transactions",
  payments: "Payment methods",
  customers: "Customers",
  products: "Products",
  stock_ledger: "Stock ledger",
  product_performance: "Product performance",
  business_summary: "Business summary",
  tax_report: "Tax report",
  purchases_log: "Purchases",
  transfers: "Transfers",
  expenses: "Expenses",
  online_orders: "Online orders",
  staff_activity: "Staff activity",
  staff_hours: "Time active in the app",
  restock_plan: "Restock plan",
  wallet_statement: "Wallet statement",
  payout_statement: "Payout ",
};

export type ExportPeriodKind = "days" | "months" | null;

/** The stock ledger takes days of one month; the tax report and the wallet statement a run of months. */
export function hasExportPeriod(resource: ExportResource | null): ExportPeriodKind {
  if (resource === "stock_ledger") return "days";
  if (resource === "tax_report" || resource === "wallet_statement") return "months";
  return null;
}

export const EXPORT_POLL_MS = 1500;
export const EXPORT_POLL_LIMIT_MS = 300_000;
export const MONTH_RANGE_MAX = 12;
