// Which side answers product performance: the till's own database for a period it still holds (its
// start at most 88 days back), the server otherwise and always in a browser. Dead stock asks the
// server first and falls back on the till's own rows only when no answer came at all.
import { ApiError, AppError } from "../api/errors";
import { CategoryCountsCache } from "../catalogue/catalogueCache";
import { isWebRuntime } from "../db/repo/conventions";
import { ProductPagePickers } from "../productPage/pagePickers";
import { LagosDays } from "../periods/lagosDays";
import { DeadStockLocal } from "./deadStockLocal";
import { ProductPerformanceLocal, type ListArgs } from "./perfLocalRepo";
import { ProductPerformanceRemote } from "./perfRemoteRepo";
import { OFFLINE_RANGE, PP_TEXTS, type PerfGranularity } from "./perfRules";
import type { BrandRow, CategoryRow, DeadStockRow, LocationRow, PerfDetail, PerfKpis, PerfListPage, PerfQuery, TrendPoint } from "./perfTypes";

export interface PerfSourceOptions {
  now?: number;
  web?: boolean;
}

/** Whether the till's own rows answer a period starting on `start`. */
export function answersLocally(start: string, o: PerfSourceOptions = {}): boolean {
  const web = o.web ?? isWebRuntime();
  return !web && LagosDays.isLocal(start, LagosDays.today(o.now));
}

/** A server read's failure as the screen says it: without an answer on the desktop, the offline range. */
export function serverFailure(e: unknown, fallback: string, web = isWebRuntime()): AppError {
  if (e instanceof AppError) return e;
  if (!web && !ApiError.is(e)) return new AppError(OFFLINE_RANGE, "OFFLINE", e);
  return new AppError(fallback, "DB_ERROR", e);
}

async function pick<T>(q: PerfQuery, o: PerfSourceOptions, local: () => Promise<T>, remote: () => Promise<T>, fallback: string = PP_TEXTS.loadFailed): Promise<T> {
  if (answersLocally(q.start, o)) return local();
  try {
    return await remote();
  } catch (e) {
    throw serverFailure(e, fallback, o.web ?? isWebRuntime());
  }
}

export const ProductPerformanceRepo = {
  list: (q: PerfQuery, a: ListArgs, o: PerfSourceOptions = {}): Promise<PerfListPage> =>
    pick(q, o, () => ProductPerformanceLocal.list(q, a), () => ProductPerformanceRemote.list(q, a)),
  kpis: (q: PerfQuery, o: PerfSourceOptions = {}): Promise<PerfKpis> =>
    pick(q, o, () => ProductPerformanceLocal.kpis(q), () => ProductPerformanceRemote.kpis(q)),
  trend: (q: PerfQuery, g: PerfGranularity, o: PerfSourceOptions = {}): Promise<TrendPoint[]> =>
    pick(q, o, () => ProductPerformanceLocal.trend(q, g, null), () => ProductPerformanceRemote.trend(q, g, null)),
  brands: (q: PerfQuery, o: PerfSourceOptions = {}): Promise<BrandRow[]> =>
    pick(q, o, () => ProductPerformanceLocal.brands(q), () => ProductPerformanceRemote.brands(q)),
  categories: (q: PerfQuery, o: PerfSourceOptions = {}): Promise<CategoryRow[]> =>
    pick(q, o, () => ProductPerformanceLocal.categories(q), () => ProductPerformanceRemote.categories(q)),
  locations: (q: PerfQuery, o: PerfSourceOptions = {}): Promise<LocationRow[]> =>
    pick(q, o, () => ProductPerformanceLocal.locations(q, null), () => ProductPerformanceRemote.locations(q, null)),
  detail: (q: PerfQuery, itemId: string, o: PerfSourceOptions = {}): Promise<PerfDetail> =>
    pick(q, o, () => ProductPerformanceLocal.detail(q, itemId), () => ProductPerformanceRemote.detail(q, itemId), PP_TEXTS.detailFailed),

  /** The shop's categories for the filters: a browser has no shop database, so the server's list. */
  async categoryChoices(shopId: string, o: PerfSourceOptions = {}): Promise<{ id: string; name: string }[]> {
    if (o.web ?? isWebRuntime()) return ProductPagePickers.categories(shopId);
    return (await CategoryCountsCache.get(shopId)).map((c) => ({ id: c.id, name: c.name }));
  },

  async deadStock(shopId: string, threshold: number, userId: string | null, o: PerfSourceOptions = {}): Promise<DeadStockRow[]> {
    const web = o.web ?? isWebRuntime();
    try {
      return await ProductPerformanceRemote.deadStock(shopId, threshold);
    } catch (e) {
      if (web || ApiError.is(e)) throw serverFailure(e, PP_TEXTS.deadStockFailed, web);
      return DeadStockLocal.list(shopId, threshold, userId, o.now);
    }
  },
};
