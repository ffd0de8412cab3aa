// What the product performance screen shows for its filters, read together and kept for 5 minutes
// per set of filters, so that going back to a period shows it at once. Only the newest ask lands.
import { useEffect, useRef, useState } from "react";
import { FreshCache } from "./freshCache";
import { ProductPerformanceRepo } from "./perfRepo";
import { PP_LIST_PAGE_SIZE, PP_STALE_TIME, PP_TEXTS, type PerfFilters } from "./perfRules";
import type { BrandRow, CategoryRow, LocationRow, PerfKpis, PerfQuery, PerfRow, TrendPoint } from "./perfTypes";

export interface PerfView {
  kpis: PerfKpis;
  trend: TrendPoint[];
  brands: BrandRow[];
  categories: CategoryRow[];
  locations: LocationRow[];
  rows: PerfRow[];
  hasMore: boolean;
}

const cache = new FreshCache<PerfView>();

export const forgetPerfViews = () => cache.clear();

export function queryOf(shopId: string, f: PerfFilters, userId: string | null): PerfQuery {
  return { shopId, start: f.startDate, end: f.endDate, locationId: f.locationId, brandId: f.brandId, categoryIds: f.categoryIds, search: f.search, userId };
}

/** The failure as the screen says it: the offline range and refused rights as they are, else the read's own text. */
export function perfFailureText(e: unknown, fallback: string = PP_TEXTS.loadFailed): string {
  const code = (e as { code?: unknown } | null)?.code;
  if (code === "OFFLINE" || code === "NO_PERMISSIONS") return (e as Error).message;
  return fallback;
}

export function usePerfData(shopId: string | null, userId: string | null, f: PerfFilters, reload: number) {
  const [view, setView] = useState<PerfView | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const ask = useRef(0);
  const key = JSON.stringify([shopId, f]);

  useEffect(() => {
    if (!shopId) return;
    const n = ++ask.current;
    const kept = reload === 0 ? cache.fresh(key) : null;
    if (kept) {
      setView(kept);
      setFailure(null);
      return;
    }
    setLoading(true);
    const q = queryOf(shopId, f, userId);
    const list = { limit: PP_LIST_PAGE_SIZE, offset: 0, sortKey: f.sortKey, sortDir: f.sortDir };
    Promise.all([
      ProductPerformanceRepo.kpis(q),
      ProductPerformanceRepo.trend(q, f.granularity),
      ProductPerformanceRepo.brands(q),
      ProductPerformanceRepo.categories(q),
      ProductPerformanceRepo.locations(q),
      ProductPerformanceRepo.list(q, list),
    ])
      .then(([kpis, trend, brands, categories, locations, page]) => {
        if (n !== ask.current) return;
        const next = { kpis, trend, brands, categories, locations, rows: page.data, hasMore: page.has_more };
        cache.put(key, next, PP_STALE_TIME);
        setView(next);
        setFailure(null);
      })
      .catch((e) => n === ask.current && setFailure(perfFailureText(e)))
      .finally(() => n === ask.current && setLoading(false));
  }, [key, userId, reload]);

  /** The next page of the list, appended. */
  const more = async () => {
    if (!shopId || !view) return;
    const n = ask.current;
    try {
      const page = await ProductPerformanceRepo.list(queryOf(shopId, f, userId), {
        limit: PP_LIST_PAGE_SIZE, offset: view.rows.length, sortKey: f.sortKey, sortDir: f.sortDir,
      });
      if (n !== ask.current) return;
      const next = { ...view, rows: [...view.rows, ...page.data], hasMore: page.has_more };
      cache.put(key, next, PP_STALE_TIME);
      setView(next);
    } catch (e) {
      if (n === ask.current) setFailure(perfFailureText(e));
    }
  };

  return { view, failure, loading, more };
}
