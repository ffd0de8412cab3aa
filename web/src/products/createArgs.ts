// The arguments of a product's creation, built from the form's values. Pure. The same arguments feed
// the local write set on the desktop and the REST create elsewhere.
import { FormDates } from "./formDates";
import { COST_GUESS_RATIO, FormNumbers } from "./formNumbers";
import { FormPrices } from "./formPrices";
import { DEFAULT_LOW_STOCK_ALERT, orderedVariants, type FormBarcode, type FormBatch, type ProductFormValues, type TaxMode } from "./formTypes";
import { BarcodeForm } from "./barcodeForm";

export interface ExpiryGroup {
  expiry_date: string;
  qty: number;
}

export interface AssetArgs {
  id: string;
  type?: "image" | "video";
  sha256?: string | null;
  base_path?: string | null;
  mime_type?: string | null;
  size_bytes?: number | null;
  width?: number | null;
  height?: number | null;
  duration_ms?: number | null;
  blurhash?: string | null;
  position?: number;
}

export interface BarcodeArgs {
  barcode: string;
  is_primary: boolean;
}

export interface VariantCreateArgs {
  id: string;
  name: string;
  variant_type: string;
  barcode: string | null;
  cost_price: number;
  selling_price: number;
  track_expiry: boolean;
  initial_qty: number | null;
  qtys_with_expiry: ExpiryGroup[];
}

export interface CreateArgs {
  p_item_id: string;
  p_name: string;
  p_description: string | null;
  p_specs: string | null;
  p_notes: string | null;
  p_shop_id: string;
  p_has_options: 0 | 1;
  p_tax_rate: number;
  p_tax_mode: TaxMode;
  p_low_stock_alert: number;
  p_brand_id: string | null;
  p_location_id: string;
  p_category_id: string | null;
  p_cost_price: number | null;
  p_selling_price: number | null;
  p_initial_qty: number | null;
  p_track_expiry: 0 | 1;
  p_qtys_with_expiry: ExpiryGroup[] | null;
  p_variants: VariantCreateArgs[] | null;
  p_barcodes: BarcodeArgs[];
  p_assets: AssetArgs[];
  p_user_id: string;
}

export interface CreateContext {
  itemId: string;
  shopId: string;
  locationId: string;
  userId: string;
  assets?: readonly AssetArgs[];
  costGuessRatio?: number;
  defaultLowStockAlert?: number | null;
}

/** Valid days only, quantities below 1 dropped, one entry per day with its quantities summed. */
export function groupExpiryBatches(batches: readonly FormBatch[]): ExpiryGroup[] {
  const byDay = new Map<string, number>();
  for (const b of batches) {
    const qty = FormNumbers.whole(b.qty);
    if (qty === null || qty < 1 || !b.expiryDate || !FormDates.isDay(b.expiryDate)) continue;
    byDay.set(b.expiryDate, (byDay.get(b.expiryDate) ?? 0) + qty);
  }
  return [...byDay].map(([expiry_date, qty]) => ({ expiry_date, qty }));
}

/**
 * Not deleted, not empty, first occurrence (compared in the barcode form) only, each as spelt on the
 * form; the first one is primary.
 */
export function liveBarcodes(barcodes: readonly FormBarcode[]): BarcodeArgs[] {
  const seen = new Set<string>();
  const out: BarcodeArgs[] = [];
  for (const b of barcodes) {
    const code = BarcodeForm.normal(b.value);
    if (b.deleted || code === "" || seen.has(code)) continue;
    seen.add(code);
    out.push({ barcode: b.value.trim(), is_primary: out.length === 0 });
  }
  return out;
}

const textOrNull = (t: string): string | null => (t.trim() === "" ? null : t.trim());

function openingStock(s: { trackExpiry: boolean; stockQty: string; batches: FormBatch[] }): { initial_qty: number | null; qtys_with_expiry: ExpiryGroup[] } {
  return s.trackExpiry
    ? { initial_qty: null, qtys_with_expiry: groupExpiryBatches(s.batches) }
    : { initial_qty: FormNumbers.whole(s.stockQty) ?? 0, qtys_with_expiry: [] };
}

/** Photos numbered 0, 1, … in form order; the video, which is not one of them, at 0 as when recorded on its own. */
function inPositions(assets: readonly AssetArgs[]): AssetArgs[] {
  let photo = 0;
  return assets.map((a) => ({ ...a, position: a.type === "video" ? 0 : photo++ }));
}

export function toCreateArgs(v: ProductFormValues, ctx: CreateContext): CreateArgs {
  const ratio = ctx.costGuessRatio ?? COST_GUESS_RATIO;
  const withVariants = FormPrices.hasVariants(v);
  const base = {
    p_item_id: ctx.itemId,
    p_name: v.name.trim(),
    p_description: textOrNull(v.description),
    p_specs: textOrNull(v.specs),
    p_notes: textOrNull(v.notes),
    p_shop_id: ctx.shopId,
    p_has_options: (withVariants ? 1 : 0) as 0 | 1,
    p_tax_rate: FormNumbers.money(v.taxRate) ?? 0,
    p_tax_mode: v.taxMode,
    p_low_stock_alert: FormNumbers.whole(v.lowStockAlert) ?? ctx.defaultLowStockAlert ?? DEFAULT_LOW_STOCK_ALERT,
    p_brand_id: v.brandId ?? null,
    p_location_id: ctx.locationId,
    p_category_id: v.categoryIds[0] ?? null,
    p_barcodes: liveBarcodes(v.barcodes),
    p_assets: inPositions(ctx.assets ?? []),
    p_user_id: ctx.userId,
  };
  if (!withVariants) {
    const prices = FormPrices.product(v, ratio);
    const stock = openingStock(v);
    return {
      ...base, p_cost_price: prices.cost, p_selling_price: prices.price, p_initial_qty: stock.initial_qty,
      p_track_expiry: v.trackExpiry ? 1 : 0, p_qtys_with_expiry: stock.qtys_with_expiry, p_variants: null,
    };
  }
  const prices = FormPrices.variants(v, "create", ratio);
  const variants = orderedVariants(v).map(({ group, variant: x }) => ({
    id: x.id,
    name: x.name.trim(),
    variant_type: group.type,
    barcode: BarcodeForm.normal(x.barcode) === "" ? null : x.barcode.trim(),
    cost_price: prices.get(x.id)!.cost,
    selling_price: prices.get(x.id)!.price,
    track_expiry: x.trackExpiry,
    ...openingStock(x),
  }));
  return { ...base, p_cost_price: null, p_selling_price: null, p_initial_qty: null, p_track_expiry: 0, p_qtys_with_expiry: null, p_variants: variants };
}

/**
 * The same creation as the REST create's body. It names the product's and the new variants' ids, drawn
 * here as on the desktop: the server answers a create it already holds with that product, so a save
 * sent again after a lost answer never makes a second copy.
 */
export function toCreateBody(a: CreateArgs): Record<string, unknown> {
  return {
    id: a.p_item_id, name: a.p_name, description: a.p_description, has_options: a.p_has_options === 1, tax_rate: a.p_tax_rate,
    tax_mode: a.p_tax_mode, specs: a.p_specs, low_stock_alert: a.p_low_stock_alert, brand_id: a.p_brand_id, notes: a.p_notes,
    location_id: a.p_location_id, category_id: a.p_category_id, cost_price: a.p_cost_price, selling_price: a.p_selling_price,
    initial_qty: a.p_initial_qty, track_expiry: a.p_track_expiry === 1, assets: a.p_assets, qtys_with_expiry: a.p_qtys_with_expiry,
    variants: a.p_variants?.map((x) => ({ ...x, initial_qty: x.initial_qty ?? 0 })) ?? null,
    barcodes: a.p_barcodes,
  };
}
