// The categories with their counts and the shop's brands, kept in the persistent cache so the screens
// and pickers open at once; read again only when a refresh is forced. Page thread only.
import { PersistentCache } from "../identity/persistentCache";
import { log } from "../log";
import { BrandsPullRepo, type BrandRow } from "./BrandsPullRepo";
import { CategoriesLocalRepo, type CategoryCount } from "./categoryRepo";

export const categoryCountsKey = (shopId: string) => `category_counts_${shopId}`;
export const brandListKey = (shopId: string) => `brand_${shopId}`;

export const CategoryCountsCache = {
  async get(shopId: string, refresh = false): Promise<CategoryCount[]> {
    const kept = refresh ? null : await PersistentCache.get<CategoryCount[]>(categoryCountsKey(shopId));
    if (kept) return kept;
    const rows = await CategoriesLocalRepo.getCategoriesWithCount(shopId);
    await PersistentCache.set(categoryCountsKey(shopId), rows);
    return rows;
  },
  /** The screen's list after a change it made, so the next opening shows it. */
  put: (shopId: string, rows: readonly CategoryCount[]): Promise<void> => PersistentCache.set(categoryCountsKey(shopId), rows),
};

export const BrandListCache = {
  async get(shopId: string, refresh = false): Promise<BrandRow[]> {
    const kept = refresh ? null : await PersistentCache.get<BrandRow[]>(brandListKey(shopId));
    if (kept) return kept;
    const rows = await BrandsPullRepo.getBrands({ shopId });
    await PersistentCache.set(brandListKey(shopId), rows);
    return rows;
  },
  /** An added or edited brand, changed in place; nothing is read when the list is not kept. */
  put: (shopId: string, brand: BrandRow): Promise<void> =>
    changeKept(shopId, (kept) => {
      const at = kept.findIndex((b) => b.id === brand.id);
      const next = at < 0 ? [...kept, brand] : kept.map((b, i) => (i === at ? brand : b));
      return next.sort((a, b) => String(a.name ?? "").localeCompare(String(b.name ?? "")));
    }),
  drop: (shopId: string, brandId: string): Promise<void> => changeKept(shopId, (kept) => kept.filter((b) => b.id !== brandId)),
};

/** The saved change stands whatever happens here: a cache that cannot be changed is only logged. */
async function changeKept(shopId: string, change: (kept: BrandRow[]) => BrandRow[]): Promise<void> {
  try {
    const kept = await PersistentCache.get<BrandRow[]>(brandListKey(shopId));
    if (kept) await PersistentCache.set(brandListKey(shopId), change(kept));
  } catch (e) {
    log.warn("BrandListCache: kept list not changed", e);
  }
}
