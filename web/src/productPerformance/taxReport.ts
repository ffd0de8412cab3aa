// The monthly tax report: its filters, the server's answers (always the server: the till does not
// hold every month) kept in memory by the month's freshness rule, and the rows of its spreadsheet.
import { ApiClient } from "../api/client";
import { queryOf } from "../api/endpoints";
import { AppError } from "../api/errors";
import { FreshCache } from "./freshCache";
import type { SortDir } from "./perfRules";

export type TaxSortCol = "gross_sales" | "tax_collected" | "net_sales" | "qty_sold" | "product_name";

export interface TaxReportFilters {
  year: number;
  /** 1-12 */
  month: number;
  search: string;
  sortCol: TaxSortCol;
  sortDir: SortDir;
  locationId: string | null;
  brandId: string | null;
  categoryId: string | null;
}

export const TAX_REPORT_PAGE_SIZE = 50;
export const TAX_SORT_OPTIONS: ReadonlyArray<[TaxSortCol, string]> = [
  ["gross_sales", "Gross Sales"],
  ["tax_collected", "Tax Collected"],
  ["net_sales", "Net Sales"],
  ["qty_sold", "Qty Sold"],
  ["product_name", "Product Name"],
];
export const MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"] as const;

export const TAX_TEXTS = {
  title: "Tax Report",
  loadFailed: "Couldn't load the tax report.",
  empty: "No sales in this month.",
  export: "Export",
} as const;

export function initialTaxFilters(today: string): TaxReportFilters {
  return {
    year: Number(today.slice(0, 4)),
    month: Number(today.slice(5, 7)),
    search: "",
    sortCol: "gross_sales",
    sortDir: "desc",
    locationId: null,
    brandId: null,
    categoryId: null,
  };
}

export interface TaxPeriod {
  year: number;
  month: number;
  start_date: string;
  end_date: string;
}

export interface TaxKpis {
  period: TaxPeriod;
  gross_sales: number;
  total_tax_collected: number;
  net_sales: number;
  taxable_sales: number;
  exempt_sales: number;
  total_qty_sold: number;
  transaction_count: number;
}

export interface TaxItem {
  item_id: string;
  product_name: string;
  category_name: string | null;
  brand_name: string | null;
  tax_rate: number;
  qty_sold: number;
  gross_sales: number;
  tax_collected: number;
  net_sales: number;
  taxable_sales: number;
  exempt_sales: number;
  transaction_count: number;
}

export interface TaxItemsPage {
  page: number;
  limit: number;
  total_count: number;
  items: TaxItem[];
}

export interface TaxExport {
  period: TaxPeriod;
  generated_at: string;
  rows: TaxItem[];
}

// The current month still moves: fresh for 5 minutes. A past month is done: fresh for as long as it
// is held, 30 minutes.
const CURRENT_FRESH_MS = 5 * 60_000;
const PAST_KEEP_MS = 30 * 60_000;

export function taxFreshness(f: Pick<TaxReportFilters, "year" | "month">, today: string): { freshMs: number; keepMs: number } {
  const current = f.year === Number(today.slice(0, 4)) && f.month === Number(today.slice(5, 7));
  return current ? { freshMs: CURRENT_FRESH_MS, keepMs: CURRENT_FRESH_MS } : { freshMs: PAST_KEEP_MS, keepMs: PAST_KEEP_MS };
}

const base = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/finance/analytics/tax-report`;

// The month is the shop clock's, as the server counts it.
const monthQuery = (f: TaxReportFilters) => ({
  year: f.year,
  month: f.month,
  location_id: f.locationId,
  brand_id: f.brandId,
  category_id: f.categoryId,
});

const cache = new FreshCache<unknown>();

async function cached<T>(path: string, f: TaxReportFilters, today: string, now: number, read: () => Promise<T>): Promise<T> {
  const hit = cache.fresh(path, now) as T | null;
  if (hit !== null) return hit;
  try {
    const value = await read();
    const { freshMs, keepMs } = taxFreshness(f, today);
    cache.put(path, value, freshMs, keepMs, now);
    return value;
  } catch (e) {
    throw e instanceof AppError ? e : new AppError(TAX_TEXTS.loadFailed, "DB_ERROR", e);
  }
}

export interface TaxReadOptions {
  today: string;
  now?: number;
}

export const TaxReportRepo = {
  kpis(shopId: string, f: TaxReportFilters, o: TaxReadOptions): Promise<TaxKpis> {
    const path = `${base(shopId)}/kpis${queryOf(monthQuery(f))}`;
    return cached(path, f, o.today, o.now ?? Date.now(), () => ApiClient.request<TaxKpis>(path));
  },

  items(shopId: string, f: TaxReportFilters, page: number, o: TaxReadOptions, limit = TAX_REPORT_PAGE_SIZE): Promise<TaxItemsPage> {
    const path = `${base(shopId)}/items${queryOf({
      ...monthQuery(f), limit, page, sort_col: f.sortCol, sort_dir: f.sortDir, search: f.search.trim(),
    })}`;
    return cached(path, f, o.today, o.now ?? Date.now(), () => ApiClient.request<TaxItemsPage>(path));
  },

  /** Every product of the month, unpaged, for the spreadsheet; never from memory. */
  async exportRows(shopId: string, f: TaxReportFilters): Promise<TaxExport> {
    try {
      return await ApiClient.request<TaxExport>(`${base(shopId)}/export${queryOf(monthQuery(f))}`);
    } catch (e) {
      throw new AppError(TAX_TEXTS.loadFailed, "DB_ERROR", e);
    }
  },

  /** A refresh asks again. */
  forget(): void {
    cache.clear();
  },
};

export const TAX_EXPORT_HEADERS = [
  "Product", "Category", "Brand", "Tax rate (%)", "Qty sold", "Gross sales", "Tax collected", "Net sales", "Taxable sales", "Exempt sales", "Transactions",
] as const;

/** The export's sheet: its title, headers and one row per product, numbers as numbers. */
export function taxReportExportRows(x: TaxExport): { title: string; headers: string[]; rows: Array<Array<string | number>> } {
  return {
    title: `Tax report ${MONTHS[x.period.month - 1]} ${x.period.year}`,
    headers: [...TAX_EXPORT_HEADERS],
    rows: x.rows.map((r) => [
      r.product_name, r.category_name ?? "", r.brand_name ?? "", r.tax_rate, r.qty_sold, r.gross_sales, r.tax_collected, r.net_sales,
      r.taxable_sales, r.exempt_sales, r.transaction_count,
    ]),
  };
}
