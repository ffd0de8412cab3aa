// The list filters an export applies, per kind: the same query keys the kind's own list takes. A key
// the double has no column for is shown in the preview but narrows nothing.

import type { Row } from "../store.js";
import type { DevServer } from "../server.js";

type Test = (r: Row, value: string, dev: DevServer) => boolean;

const str = (v: unknown) => (v == null ? "" : String(v));
const oneOf = (col: string): Test => (r, v) => v.split(",").includes(str(r[col]));
const atLeast = (...cols: string[]): Test => (r, v) => Number(cols.map((c) => r[c]).find((x) => x != null) ?? 0) >= Number(v);
const atMost = (...cols: string[]): Test => (r, v) => Number(cols.map((c) => r[c]).find((x) => x != null) ?? 0) <= Number(v);
const contains = (...cols: string[]): Test => (r, v) => cols.some((c) => str(r[c]).toLowerCase().includes(v.toLowerCase()));
const owing: Test = (r, v) => (Number(r.amount_due ?? 0) > 0) === (v === "true");
const activity: Test = (r, v) => (v === "active" ? Number(r.is_active ?? 1) === 1 : v === "inactive" || v === "archived" ? Number(r.is_active ?? 1) === 0 : true);
/** A product in any of the (comma-separated) categories. */
const inCategory: Test = (r, v, dev) => {
  const wanted = v.split(",");
  return dev.store.allRows("item_category_lists").some((l) => l.deleted_at == null && l.item_id === r.id && wanted.includes(str(l.category_id)));
};
/** A sale paid (in part) with the method. */
const paidWith: Test = (r, v, dev) => dev.store.allRows("transactions").some((t) => t.deleted_at == null && t.sales_id === r.id && t.payment_method_id === v);

const KIND_FILTERS: Record<string, Record<string, Test>> = {
  sales_log: {
    customer_id: oneOf("customer_id"), sold_by: oneOf("sold_by"), location_id: oneOf("sales_location_id"), payment_method_id: paidWith,
    amount_min: atLeast("grand_total", "total_price"), amount_max: atMost("grand_total", "total_price"), has_outstanding: owing,
  },
  transactions: {
    types: oneOf("type"), payment_method_id: oneOf("payment_method_id"), payment_method_type_id: oneOf("payment_method_type_id"),
    created_by: oneOf("created_by"), amount_min: atLeast("amount"), amount_max: atMost("amount"),
  },
  customers: { search: contains("name", "phone", "email"), status: activity },
  products: { search: contains("name", "barcode"), brand_id: oneOf("brand_id"), categories: inCategory, category_id: inCategory, status: activity },
  expenses: {
    search: contains("reason"), category_id: oneOf("expense_category_id"), created_by: oneOf("created_by"),
    cost_min: atLeast("cost"), cost_max: atMost("cost"),
  },
  transfers: { from_location: oneOf("transfer_from"), to_location: oneOf("transfer_to") },
  purchases_log: {
    supplier_id: oneOf("supplier_id"), purchased_by: oneOf("purchased_by"), location_id: oneOf("location_id"),
    amount_min: atLeast("total_cost"), amount_max: atMost("total_cost"), has_outstanding: owing,
  },
  restock_plan: { category_id: inCategory, brand_id: oneOf("brand_id") },
};

/** The rows that pass every filter the kind knows. */
export function applyListFilters(dev: DevServer, resource: string, rows: Row[], filters: Record<string, string>): Row[] {
  const known = KIND_FILTERS[resource] ?? {};
  const tests = Object.entries(filters).filter(([k, v]) => known[k] && v !== "");
  return rows.filter((r) => tests.every(([k, v]) => known[k]!(r, v, dev)));
}
