// The customers screen's list state: filters, sort, visible columns and the pages loaded so far. Page
// thread only; reset with the other stores on sign-out. A load started for an older filter set is
// dropped when it answers, so typing fast never shows a stale page.
import { create } from "zustand";
import { registerStoreReset } from "../state/resets";
import {
  CUSTOMER_LIST_PAGE_SIZE, CustomersListPullRepo, type CustomerListQuery, type CustomerListRow, type CustomerSortKey,
} from "./CustomersListPullRepo";
import { PlainError } from "../api/errors";

export interface CustomerListFilters {
  search: string;
  sortKey: CustomerSortKey;
  sortDir: "asc" | "desc";
  status: "" | "active" | "inactive";
  performance: "" | "no-sales" | "has-sales";
  spendMin: string;
  spendMax: string;
  owing: "" | "yes" | "no";
}

export const CUSTOMER_LIST_FILTERS: CustomerListFilters = {
  search: "", sortKey: "createdAt", sortDir: "desc", status: "", performance: "", spendMin: "", spendMax: "", owing: "",
};

export type CustomerColumn = "name" | "phone" | "email" | "orders30d" | "spent30d" | "avgOrder" | "lastPurchase" | "status";

export const CUSTOMER_COLUMNS: ReadonlyArray<{ key: CustomerColumn; label: string; sort?: CustomerSortKey; hidden?: boolean }> = [
  { key: "name", label: "Name", sort: "name" },
  { key: "phone", label: "Phone" },
  { key: "email", label: "Email", hidden: true },
  { key: "orders30d", label: "Orders (30d)", sort: "orders30d" },
  { key: "spent30d", label: "Spent (30d)", sort: "spent30d" },
  { key: "avgOrder", label: "Avg Order", sort: "avgOrder", hidden: true },
  { key: "lastPurchase", label: "Last Purchase", sort: "lastPurchase" },
  { key: "status", label: "Status" },
];

const defaultColumns = () => Object.fromEntries(CUSTOMER_COLUMNS.map((c) => [c.key, !c.hidden])) as Record<CustomerColumn, boolean>;

interface CustomersListState {
  filters: CustomerListFilters;
  columns: Record<CustomerColumn, boolean>;
  rows: CustomerListRow[];
  page: number;
  hasMore: boolean;
  loading: boolean;
  error: string | null;
}

const INITIAL: CustomersListState = {
  filters: { ...CUSTOMER_LIST_FILTERS }, columns: defaultColumns(), rows: [], page: 0, hasMore: false, loading: false, error: null,
};

export const useCustomersListStore = create<CustomersListState>(() => ({ ...INITIAL }));
registerStoreReset(() => useCustomersListStore.setState({ ...INITIAL, filters: { ...CUSTOMER_LIST_FILTERS }, columns: defaultColumns() }));

const amount = (v: string): number | null => {
  const n = Number(v.trim());
  return v.trim() === "" || !Number.isFinite(n) ? null : n;
};

/** What the list asks for with these filters (an export of the list takes the same). */
export function customerListQuery(shopId: string, f: CustomerListFilters, page: number): CustomerListQuery {
  return {
    shopId, page, limit: CUSTOMER_LIST_PAGE_SIZE, search: f.search.trim(), sortKey: f.sortKey, sortDir: f.sortDir,
    status: f.status || null, performance: f.performance || null, spendMin: amount(f.spendMin), spendMax: amount(f.spendMax),
    isOwing: f.owing === "" ? null : f.owing === "yes",
  };
}

let generation = 0;

export const CustomersListActions = {
  setFilter<K extends keyof CustomerListFilters>(key: K, value: CustomerListFilters[K]): void {
    useCustomersListStore.setState((s) => ({ filters: { ...s.filters, [key]: value } }));
  },
  /** A column's header: the same column flips the direction, another sorts by it descending. */
  sortBy(key: CustomerSortKey): void {
    useCustomersListStore.setState((s) => ({
      filters: { ...s.filters, sortKey: key, sortDir: s.filters.sortKey === key && s.filters.sortDir === "desc" ? "asc" : "desc" },
    }));
  },
  showColumn(key: CustomerColumn, on: boolean): void {
    useCustomersListStore.setState((s) => ({ columns: { ...s.columns, [key]: on } }));
  },
  /** The first page again ("reload"), or the next one ("more"). */
  async load(shopId: string, which: "reload" | "more" = "reload"): Promise<void> {
    const mine = ++generation;
    const s = useCustomersListStore.getState();
    const page = which === "more" ? s.page + 1 : 1;
    const f = s.filters;
    useCustomersListStore.setState({ loading: true });
    try {
      const got = await CustomersListPullRepo.getCustomers(customerListQuery(shopId, f, page));
      if (mine !== generation) return;
      useCustomersListStore.setState((st) => {
        const seen = new Set(st.rows.map((x) => x.id));
        return { rows: which === "more" ? [...st.rows, ...got.data.filter((r) => !seen.has(r.id))] : got.data, page, hasMore: got.has_more, loading: false, error: null };
      });
    } catch (e) {
      if (mine !== generation) return;
      useCustomersListStore.setState({ loading: false, error: PlainError.own(e) });
    }
  },
  /** A customer just added goes first at once, with zero figures, until the next load places it. */
  putFirst(row: CustomerListRow): void {
    useCustomersListStore.setState((s) => ({ rows: [row, ...s.rows.filter((r) => r.id !== row.id)] }));
  },
};
