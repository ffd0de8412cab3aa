// The unsaved new product kept in the web view's local storage per person and shop, so that leaving
// the create page does not lose what was typed. Storage failures are ignored: the cache is a comfort,
// never a record. Page thread only.
import type { PageFields } from "./pageFields";
import type { PageBatch, PageForm, PageGroup, PageOption } from "./pageForm";

export interface CachedPage {
  fields: PageFields;
  barcodes: Array<{ id: string; value: string }>;
  hasVariants: boolean;
  variantGroupIds: string[];
  variantGroupsMap: Record<string, PageGroup>;
  variantOptionsMap: Record<string, PageOption>;
  selectedBrandId: string | null;
  selectedCategoryId: string | null;
  stockQuantity: number;
  trackExpiry: boolean;
  expiryBatches: PageBatch[];
}

export interface CacheStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

const browserStorage = (): CacheStorage | null => (typeof localStorage === "undefined" ? null : localStorage);

export const cacheKey = (userId: string, shopId: string) => `brenvik_create_product_cache_${userId}_${shopId}`;

const DAY = /^\d{4}-\d{2}-\d{2}$/;
// Dates travel as ISO texts; the page keeps days, so a full timestamp is cut back to its day.
const dayOf = (v: unknown): string | null => (typeof v === "string" && DAY.test(v.slice(0, 10)) ? v.slice(0, 10) : null);
const batchesOf = (v: unknown): PageBatch[] =>
  Array.isArray(v)
    ? v.flatMap((b) => {
        const day = dayOf(b?.expiryDate);
        return day && typeof b?.id === "string" ? [{ id: b.id, quantity: Math.max(0, Number(b.quantity) || 0), expiryDate: day }] : [];
      })
    : [];

function restore(raw: string): CachedPage | null {
  const c = JSON.parse(raw) as Partial<CachedPage> | null;
  if (!c || typeof c !== "object" || !c.fields || typeof c.fields.name !== "string") return null;
  const options: Record<string, PageOption> = {};
  for (const [id, o] of Object.entries(c.variantOptionsMap ?? {})) options[id] = { ...o, batches: batchesOf(o.batches) };
  return {
    fields: c.fields,
    barcodes: Array.isArray(c.barcodes) ? c.barcodes.filter((b) => typeof b?.id === "string" && typeof b?.value === "string") : [],
    hasVariants: c.hasVariants === true,
    variantGroupIds: Array.isArray(c.variantGroupIds) ? c.variantGroupIds : [],
    variantGroupsMap: c.variantGroupsMap ?? {},
    variantOptionsMap: options,
    selectedBrandId: c.selectedBrandId ?? null,
    selectedCategoryId: c.selectedCategoryId ?? null,
    stockQuantity: Math.max(0, Number(c.stockQuantity) || 0),
    trackExpiry: c.trackExpiry === true,
    expiryBatches: batchesOf(c.expiryBatches),
  };
}

export const FormCache = {
  /** Kept only with a name: a blank page is not worth restoring. */
  save(userId: string, shopId: string, page: CachedPage, storage: CacheStorage | null = browserStorage()): void {
    if (page.fields.name.trim() === "") return;
    try {
      storage?.setItem(cacheKey(userId, shopId), JSON.stringify(page));
    } catch {
      // A full or refused storage only loses the comfort of a restored page.
    }
  },

  load(userId: string, shopId: string, storage: CacheStorage | null = browserStorage()): CachedPage | null {
    try {
      const raw = storage?.getItem(cacheKey(userId, shopId));
      return raw ? restore(raw) : null;
    } catch {
      return null;
    }
  },

  remove(userId: string, shopId: string, storage: CacheStorage | null = browserStorage()): void {
    try {
      storage?.removeItem(cacheKey(userId, shopId));
    } catch {
      // See save.
    }
  },
};

/** The page's state as it is cached: live barcodes only. */
export function toCached(fields: PageFields, form: PageForm, selectedCategoryId: string | null, selectedBrandId: string | null): CachedPage {
  return {
    fields, barcodes: form.barcodes.filter((b) => !b.deleted).map((b) => ({ id: b.id, value: b.value })), hasVariants: form.hasVariants,
    variantGroupIds: form.variantGroupIds, variantGroupsMap: form.variantGroupsMap, variantOptionsMap: form.variantOptionsMap,
    selectedBrandId, selectedCategoryId, stockQuantity: form.stockQuantity, trackExpiry: form.trackExpiry, expiryBatches: form.expiryBatches,
  };
}
