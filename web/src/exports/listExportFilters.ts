// What each list hands the export sheet: the filters on screen, as the same query keys the list's own
// REST read sends, without its paging and the comparison window of its key figures (an export is the
// whole filtered list). Pure.
import { productListParams, productListQuery, type ProductListAsk } from "../catalogue/productListRepo";
import { customerQueryKeys } from "../customers/CustomersListPullRepo";
import { customerListQuery, type CustomerListFilters } from "../customers/customersStore";
import { listQuery as expenseListQuery } from "../expenses/expensesRepo";
import type { ExpenseFilters } from "../expenses/expenseRules";
import { logQuery as purchaseLogQuery, type PurchasesLogParams } from "../purchaseLog/purchaseLogData";
import { planQuery, type RestockSettings } from "../restock/restockSettings";
import { transactionQueryKeys, type TransactionFilters } from "../salesLog/transactionsRepo";
import { remoteQuery as transfersQuery, type TransfersFilters } from "../transfers/transfersRepo";

const NOT_FILTERS = new Set(["limit", "page", "offset", "prev_from", "prev_to", "has_30d_selected"]);

/** A list's query, as keys or a query string, with its empty values and paging left out. */
export function exportFiltersOf(query: Record<string, unknown> | string | URLSearchParams): Record<string, string> {
  const entries: [string, unknown][] =
    typeof query === "string" ? [...new URLSearchParams(query.replace(/^\?/, ""))] : query instanceof URLSearchParams ? [...query] : Object.entries(query);
  const out: Record<string, string> = {};
  for (const [k, v] of entries) if (!NOT_FILTERS.has(k) && v !== null && v !== undefined && v !== "") out[k] = String(v);
  return out;
}

export const ListExportFilters = {
  transactions: (f: TransactionFilters) => exportFiltersOf(transactionQueryKeys(f)),
  customers: (f: CustomerListFilters) => exportFiltersOf(customerQueryKeys(customerListQuery("", f, 1))),
  products: (a: ProductListAsk) => exportFiltersOf(productListQuery(productListParams(a))),
  expenses: (f: ExpenseFilters, now = Date.now()) => exportFiltersOf(expenseListQuery(f, now)),
  transfers: (f: TransfersFilters) => exportFiltersOf(transfersQuery(f, 1)),
  purchasesLog: (p: PurchasesLogParams, now = Date.now()) => exportFiltersOf(purchaseLogQuery(p, now)),
  restockPlan: (s: RestockSettings) => exportFiltersOf(planQuery(s)),
};
