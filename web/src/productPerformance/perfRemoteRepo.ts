// Product performance and dead stock from the server's finance analytics. The shop clock's zone goes
// along as `tz`, since the server keeps none and days are the shop's days.
import { ApiClient } from "../api/client";
import { queryOf } from "../api/endpoints";
import { deviceZone } from "../selling/shopDay";
import type { ListArgs } from "./perfLocalRepo";
import type { PerfGranularity } from "./perfRules";
import type { BrandRow, CategoryRow, DeadStockRow, LocationRow, PerfDetail, PerfKpis, PerfListPage, PerfQuery, TrendPoint } from "./perfTypes";

const base = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/finance/analytics/product-performance`;

function filters(q: PerfQuery, zone?: string): Record<string, unknown> {
  return {
    start_date: q.start,
    end_date: q.end,
    location_id: q.locationId,
    brand_id: q.brandId,
    category_ids: q.categoryIds?.join(","),
    search: q.search?.trim(),
    tz: zone ?? deviceZone(),
  };
}

const get = <T>(path: string) => ApiClient.request<T>(path);

export const ProductPerformanceRemote = {
  async list(q: PerfQuery, a: ListArgs, zone?: string): Promise<PerfListPage> {
    const page = await get<PerfListPage | null>(
      `${base(q.shopId)}${queryOf({ ...filters(q, zone), limit: a.limit, offset: a.offset, sort_key: a.sortKey, sort_dir: a.sortDir })}`,
    );
    return { data: page?.data ?? [], has_more: page?.has_more === true };
  },
  kpis: (q: PerfQuery, zone?: string) => get<PerfKpis>(`${base(q.shopId)}/kpis${queryOf(filters(q, zone))}`),
  async trend(q: PerfQuery, granularity: PerfGranularity, itemId: string | null = null, zone?: string): Promise<TrendPoint[]> {
    return (await get<TrendPoint[] | null>(`${base(q.shopId)}/trend${queryOf({ ...filters(q, zone), granularity, item_id: itemId })}`)) ?? [];
  },
  brands: async (q: PerfQuery, zone?: string): Promise<BrandRow[]> => (await get<BrandRow[] | null>(`${base(q.shopId)}/brands${queryOf(filters(q, zone))}`)) ?? [],
  categories: async (q: PerfQuery, zone?: string): Promise<CategoryRow[]> =>
    (await get<CategoryRow[] | null>(`${base(q.shopId)}/categories${queryOf(filters(q, zone))}`)) ?? [],
  async locations(q: PerfQuery, itemId: string | null = null, zone?: string): Promise<LocationRow[]> {
    return (await get<LocationRow[] | null>(`${base(q.shopId)}/locations${queryOf({ ...filters(q, zone), item_id: itemId })}`)) ?? [];
  },
  detail: (q: PerfQuery, itemId: string, zone?: string) =>
    get<PerfDetail>(`${base(q.shopId)}/${encodeURIComponent(itemId)}${queryOf(filters({ ...q, brandId: null, categoryIds: [], search: "" }, zone))}`),
  async deadStock(shopId: string, threshold: number, zone?: string): Promise<DeadStockRow[]> {
    return (await get<DeadStockRow[] | null>(`${base(shopId)}/dead-stock${queryOf({ days_threshold: threshold, tz: zone ?? deviceZone() })}`)) ?? [];
  },
};
