// The suppliers screen's list state: filters, sort, the pages loaded so far and the summary. Page
// thread only; reset with the other stores on sign-out. A load started for an older filter set is
// dropped when it answers, so typing fast never shows a stale page.
import { create } from "zustand";
import { registerStoreReset } from "../state/resets";
import { SUPPLIER_PAGE_SIZE, SupplierAccountsRepo, type SupplierAccount, type SupplierSortKey, type SuppliersSummary } from "./SupplierAccountsRepo";

export interface SupplierListFilters {
  search: string;
  balance: "" | "owing" | "settled";
  status: "" | "active" | "inactive";
  sort: SupplierSortKey;
  ascending: boolean;
}

/** The screen's filters, each a fixed choice mapped to the repository's parameter. */
export const SUPPLIER_FILTERS = {
  balance: [
    ["", "Any balance"],
    ["owing", "You owe"],
    ["settled", "All paid"],
  ],
  status: [
    ["", "Any status"],
    ["active", "Active"],
    ["inactive", "Inactive"],
  ],
} as const;

export const SUPPLIER_LIST_FILTERS: SupplierListFilters = { search: "", balance: "", status: "", sort: "name", ascending: true };

interface SuppliersListState {
  filters: SupplierListFilters;
  rows: SupplierAccount[];
  summary: SuppliersSummary | null;
  page: number;
  hasMore: boolean;
  loading: boolean;
  error: string | null;
}

const INITIAL: SuppliersListState = { filters: { ...SUPPLIER_LIST_FILTERS }, rows: [], summary: null, page: 0, hasMore: false, loading: false, error: null };

export const useSuppliersListStore = create<SuppliersListState>(() => ({ ...INITIAL }));
registerStoreReset(() => useSuppliersListStore.setState({ ...INITIAL, filters: { ...SUPPLIER_LIST_FILTERS } }));

let generation = 0;

export const SuppliersListActions = {
  setFilter<K extends keyof SupplierListFilters>(key: K, value: SupplierListFilters[K]): void {
    useSuppliersListStore.setState((s) => ({ filters: { ...s.filters, [key]: value } }));
  },
  /** A column's header: the same column flips the direction; another sorts by it, names A to Z, figures highest first. */
  sortBy(key: SupplierSortKey): void {
    useSuppliersListStore.setState((s) => ({
      filters: { ...s.filters, sort: key, ascending: s.filters.sort === key ? !s.filters.ascending : key === "name" },
    }));
  },
  /** The first page again ("reload"), or the next one ("more"); a reload also reads the summary. */
  async load(shopId: string, which: "reload" | "more" = "reload"): Promise<void> {
    const mine = ++generation;
    const s = useSuppliersListStore.getState();
    const page = which === "more" ? s.page + 1 : 1;
    const f = s.filters;
    useSuppliersListStore.setState({ loading: true });
    try {
      const [got, summary] = await Promise.all([
        SupplierAccountsRepo.page({
          shopId, page, limit: SUPPLIER_PAGE_SIZE, search: f.search.trim(), balance: f.balance || null, status: f.status || null, sort: f.sort, ascending: f.ascending,
        }),
        which === "reload" ? SupplierAccountsRepo.summary(shopId) : Promise.resolve(s.summary),
      ]);
      if (mine !== generation) return;
      useSuppliersListStore.setState((st) => ({
        rows: which === "more" ? [...st.rows, ...got.data.filter((r) => !st.rows.some((x) => x.id === r.id))] : got.data,
        summary, page, hasMore: got.has_more, loading: false, error: null,
      }));
    } catch {
      if (mine !== generation) return;
      useSuppliersListStore.setState({ loading: false, error: "Couldn't load suppliers" });
    }
  },
  /** A supplier just added goes first at once, until the next load places it. */
  putFirst(row: SupplierAccount): void {
    useSuppliersListStore.setState((s) => ({ rows: [row, ...s.rows.filter((r) => r.id !== row.id)] }));
  },
};
