// Product performance and dead stock from the server's finance analytics. Its days are the shop
// clock's (UTC + 1 hour), as the till's own figures are.
import { ApiClient } from "../api/client";
import { queryOf } from "../api/endpoints";
import type { ListArgs } from "./perfLocalRepo";
import type { PerfGranularity } from "./perfRules";
import type { BrandRow, CategoryRow, DeadStockRow, LocationRow, PerfDetail, PerfKpis, PerfListPage, PerfQuery, TrendPoint } from "./perfTypes";

const base = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/finance/analytics/product-performance`;

function filters(q: PerfQuery): Record<string, unknown> {
  return {
    start_date: q.start,
    end_date: q.end,
    location_id: q.locationId,
    brand_id: q.brandId,
    category_ids: q.categoryIds?.join(","),
    search: q.search?.trim(),
  };
}

const get = <T>(path: string) => ApiClient.request<T>(path);

export const ProductPerformanceRemote = {
  async list(q: PerfQuery, a: ListArgs): Promise<PerfListPage> {
    const page = await get<PerfListPage | null>(
      `${base(q.shopId)}${queryOf({ ...filters(q), limit: a.limit, offset: a.offset, sort_key: a.sortKey, sort_dir: a.sortDir })}`,
    );
    return { data: page?.data ?? [], has_more: page?.has_more === true };
  },
  kpis: (q: PerfQuery) => get<PerfKpis>(`${base(q.shopId)}/kpis${queryOf(filters(q))}`),
  async trend(q: PerfQuery, granularity: PerfGranularity, itemId: string | null = null): Promise<TrendPoint[]> {
    return (await get<TrendPoint[] | null>(`${base(q.shopId)}/trend${queryOf({ ...filters(q), granularity, item_id: itemId })}`)) ?? [];
  },
  brands: async (q: PerfQuery): Promise<BrandRow[]> => (await get<BrandRow[] | null>(`${base(q.shopId)}/brands${queryOf(filters(q))}`)) ?? [],
  categories: async (q: PerfQuery): Promise<CategoryRow[]> =>
    (await get<CategoryRow[] | null>(`${base(q.shopId)}/categories${queryOf(filters(q))}`)) ?? [],
  async locations(q: PerfQuery, itemId: string | null = null): Promise<LocationRow[]> {
    return (await get<LocationRow[] | null>(`${base(q.shopId)}/locations${queryOf({ ...filters(q), item_id: itemId })}`)) ?? [];
  },
  detail: (q: PerfQuery, itemId: string) =>
    get<PerfDetail>(`${base(q.shopId)}/${encodeURIComponent(itemId)}${queryOf(filters({ ...q, brandId: null, categoryIds: [], search: "" }))}`),
  async deadStock(shopId: string, threshold: number): Promise<DeadStockRow[]> {
    return (await get<DeadStockRow[] | null>(`${base(shopId)}/dead-stock${queryOf({ days_threshold: threshold })}`)) ?? [];
  },
};
