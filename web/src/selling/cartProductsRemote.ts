// The till's, purchase and transfer product lists in a browser: the same reads as the shop database's,
// asked of the REST API. `ProductSelectorRepo` picks this in the web runtime and the local queries
// otherwise. Page thread only; no state.
import { ApiClient } from "../api/client";
import { ApiError, AppError } from "../api/errors";
import { isWebRuntime, type Page } from "../db/repo/conventions";
import { ProductSelectorLocalRepo, PRODUCT_PAGE_SIZE, type BarcodeHit, type SalesProductsQuery } from "./cartProductsRepo";
import { SelectorSortRules } from "./cartSort";
import { BarcodeForm } from "../products/barcodeForm";
import { resolveTaxMode } from "./taxAndTotals";
import type { CartKind, PricingTier, SelectorItem } from "./cartTypes";

const enc = encodeURIComponent;
const inventory = (shopId: string) => `/v1/shops/${enc(shopId)}/inventory`;
const num = (v: unknown, d = 0) => (v == null || !Number.isFinite(Number(v)) ? d : Number(v));
const numOrNull = (v: unknown) => (v == null || !Number.isFinite(Number(v)) ? null : Number(v));
const str = (v: unknown) => (v == null || v === "" ? null : String(v));

/** One tier as the API sends it, in either of its spellings. */
function tierOf(t: Record<string, unknown>): PricingTier {
  return {
    id: String(t.id),
    multiplier: num(t.multiplier, 1),
    selling_price: num(t.price ?? t.selling_price),
    cost: num(t.cost ?? t.cost_price),
    name: String(t.name ?? t.measurement_name ?? ""),
    is_base: Boolean(t.isBase ?? t.is_base),
  };
}

/** A row as the API sends it, checked into the selector's row; a found product's picture is its `img_path`. */
export function selectorRowOf(r: Record<string, unknown>): SelectorItem {
  const tiers = Array.isArray(r.pricingTiers) ? (r.pricingTiers as Record<string, unknown>[]).map(tierOf) : [];
  const row: SelectorItem = {
    id: String(r.id), name: String(r.name ?? ""), price: num(r.price), cost: num(r.cost),
    priceMin: numOrNull(r.priceMin), priceMax: numOrNull(r.priceMax), sku: str(r.sku), hasVariants: r.hasVariants === true,
    qty: num(r.qty), taxRate: num(r.taxRate), taxMode: resolveTaxMode(str(r.taxMode), null),
    img_path: str(r.img_path ?? r.img), img_blurhash: str(r.img_blurhash), categoryId: str(r.categoryId), stockAlert: num(r.stockAlert),
    hasOtherPrices: r.hasOtherPrices === true, pricingTiers: tiers,
    discountType: str(r.discountType), discountValue: numOrNull(r.discountValue), discountEndsAt: str(r.discountEndsAt),
    dealBuyQty: numOrNull(r.dealBuyQty), dealFreeQty: numOrNull(r.dealFreeQty),
  };
  if (r.productId != null) Object.assign(row, { productId: String(r.productId), productName: String(r.productName ?? ""), variantType: str(r.variantType) ?? "custom" });
  return row;
}

const rowsOf = (v: unknown): SelectorItem[] => (Array.isArray(v) ? (v as Record<string, unknown>[]).map(selectorRowOf) : []);

export const ProductSelectorRemoteRepo = {
  /** One page of the list; no answer gives an empty page. */
  async getSalesProducts(q: SalesProductsQuery): Promise<Page<SelectorItem>> {
    const p = new URLSearchParams();
    const put = (k: string, v: string | null | undefined) => v != null && v.trim() !== "" && p.set(k, v.trim());
    put("search", q.search);
    put("barcode", q.barcode);
    put("categories", q.categoryIds?.length ? q.categoryIds.join(",") : null);
    put("brand", q.brandId);
    put("location_id", q.locationId);
    const sort = SelectorSortRules.effective(q.sort ?? null, q.kind);
    p.set("limit", String(PRODUCT_PAGE_SIZE));
    p.set("page", String(Math.max(1, Math.trunc(q.page ?? 1))));
    p.set("type", q.kind);
    p.set("sort_type", q.sort ? sort.kind : "name");
    p.set("sort_dir", q.sort ? sort.dir : "asc");
    if (q.onSale) p.set("on_sale", "true");
    if (q.ids) p.set("ids", q.ids.join(","));
    const a = await ApiClient.request<{ data?: unknown; has_more?: unknown } | null>(`${inventory(q.shopId)}/products/selector?${p}`);
    return { data: rowsOf(a?.data), has_more: a?.has_more === true };
  },

  /** Not found on 404 or no answer; the server's `not_stocked` says the till's location holds none. */
  async getProductByBarcode(shopId: string, code: string, locationId: string | null, kind: CartKind): Promise<BarcodeHit> {
    const p = new URLSearchParams({ type: kind });
    if (locationId) p.set("location_id", locationId);
    let a: Record<string, unknown> | null;
    try {
      a = await ApiClient.request<Record<string, unknown> | null>(`${inventory(shopId)}/products/barcode/${enc(code.trim())}?${p}`);
    } catch (e) {
      if (e instanceof ApiError && e.status === 404) return e.code === "not_stocked" ? { kind: "not_stocked" } : { kind: "none" };
      // Several products hold the code: the list by code names them, for the person to choose.
      if (e instanceof ApiError && e.code === "barcode_shared") {
        const page = await ProductSelectorRemoteRepo.getSalesProducts({ shopId, locationId, kind, barcode: code.trim() });
        return { kind: "shared", code: BarcodeForm.normal(code), choices: page.data.map((row) => ({ row, stocked: true })) };
      }
      throw e;
    }
    if (!a || a.id == null) return { kind: "none" };
    const row = selectorRowOf(a);
    return row.productId ? { kind: "variant", row } : { kind: "item", row };
  },

  async getProductVariants(shopId: string, itemId: string, locationId: string | null): Promise<SelectorItem[]> {
    const p = new URLSearchParams({ type: "SALES" });
    if (locationId) p.set("location_id", locationId);
    return rowsOf(await ApiClient.request<unknown>(`${inventory(shopId)}/products/${enc(itemId)}/variants?${p}`));
  },

  /** The non-base tiers of an item, or of a variant of `itemId`. */
  async getNonBasePrices(shopId: string, id: string, isVariant: boolean, itemId?: string | null): Promise<PricingTier[]> {
    const item = isVariant ? itemId : id;
    if (!item) return [];
    const query = isVariant ? `?option_id=${enc(id)}` : "";
    const a = await ApiClient.request<unknown>(`${inventory(shopId)}/products/${enc(item)}/pricing${query}`);
    return (Array.isArray(a) ? (a as Record<string, unknown>[]).map(tierOf) : []).filter((t) => !t.is_base).sort((x, y) => x.multiplier - y.multiplier);
  },

  async refreshStock(shopId: string, locationId: string | null, itemIds: readonly string[], variantIds: readonly string[], kind: CartKind = "SALES"): Promise<Map<string, SelectorItem>> {
    const items = [...itemIds.map((id) => ({ id, is_variant: false })), ...variantIds.map((id) => ({ id, is_variant: true }))];
    const a = await ApiClient.request<{ data?: unknown } | null>(`${inventory(shopId)}/selector/refresh`, { method: "POST", body: { location_id: locationId, type: kind, items } });
    if (!a) throw new AppError("Error refreshing stock: No data returned", "DB_ERROR");
    return new Map(rowsOf(a.data).map((r) => [r.id, r]));
  },
};

/** The selector's reads for this runtime: REST in a browser, the shop database otherwise. */
export const ProductSelectorRepo = {
  getSalesProducts(q: SalesProductsQuery, now?: number): Promise<Page<SelectorItem>> {
    return isWebRuntime() ? ProductSelectorRemoteRepo.getSalesProducts(q) : ProductSelectorLocalRepo.getSalesProducts(q, now);
  },
  getProductByBarcode(shopId: string, code: string, loc: string | null, kind: CartKind): Promise<BarcodeHit> {
    return isWebRuntime() ? ProductSelectorRemoteRepo.getProductByBarcode(shopId, code, loc, kind) : ProductSelectorLocalRepo.getProductByBarcode(shopId, code, loc, kind);
  },
  getProductVariants(shopId: string, itemId: string, loc: string | null): Promise<SelectorItem[]> {
    return isWebRuntime() ? ProductSelectorRemoteRepo.getProductVariants(shopId, itemId, loc) : ProductSelectorLocalRepo.getProductVariants(shopId, itemId, loc);
  },
  /** `itemId`: a variant's product, which the REST path names. */
  getNonBasePrices(shopId: string, id: string, isVariant: boolean, itemId?: string | null): Promise<PricingTier[]> {
    return isWebRuntime() ? ProductSelectorRemoteRepo.getNonBasePrices(shopId, id, isVariant, itemId) : ProductSelectorLocalRepo.getNonBasePrices(shopId, id, isVariant);
  },
  refreshStock(shopId: string, loc: string | null, itemIds: readonly string[], variantIds: readonly string[], kind: CartKind = "SALES"): Promise<Map<string, SelectorItem>> {
    return isWebRuntime() ? ProductSelectorRemoteRepo.refreshStock(shopId, loc, itemIds, variantIds, kind) : ProductSelectorLocalRepo.refreshStock(shopId, loc, itemIds, variantIds);
  },
};
