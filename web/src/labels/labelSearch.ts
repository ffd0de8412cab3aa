// The labels screen's product search and variant lists: page 1 of the product selector's purchase
// search, at most 20 rows, and a product's variants, each answer reused for 30 seconds. Page thread.
import type { SelectorItem } from "../selling/cartTypes";
import { ProductSelectorRepo } from "../selling/cartProductsRemote";

export const SEARCH_LIMIT = 20;
export const FRESH_MS = 30_000;

const answers = new Map<string, { at: number; rows: SelectorItem[] }>();

async function fresh(key: string, load: () => Promise<SelectorItem[]>, now: () => number): Promise<SelectorItem[]> {
  const hit = answers.get(key);
  if (hit && now() - hit.at < FRESH_MS) return hit.rows;
  const rows = await load();
  answers.set(key, { at: now(), rows });
  return rows;
}

export const LabelSearch = {
  products(shopId: string, search: string, now: () => number = Date.now): Promise<SelectorItem[]> {
    return fresh(`p\u0000${shopId}\u0000${search}`, async () => {
      const page = await ProductSelectorRepo.getSalesProducts({ shopId, locationId: null, kind: "PURCHASES", search: search.trim() || null, page: 1 });
      return page.data.slice(0, SEARCH_LIMIT);
    }, now);
  },

  variants(shopId: string, productId: string, now: () => number = Date.now): Promise<SelectorItem[]> {
    return fresh(`v\u0000${shopId}\u0000${productId}`, () => ProductSelectorRepo.getProductVariants(shopId, productId, null), now);
  },

  forget(): void {
    answers.clear();
  },
};
