// What an edit changes, from the form's values before and after: the changed fields, the summary a
// person reads, and the arguments of the edit write set. Pure.
import type { AssetArgs, ExpiryGroup } from "./createArgs";
import { groupExpiryBatches } from "./createArgs";
import { COST_GUESS_RATIO, FormNumbers } from "./formNumbers";
import { FormPrices } from "./formPrices";
import { DEFAULT_LOW_STOCK_ALERT, PRODUCT_FORM_FIELD_LABELS, orderedVariants, type ProductFormValues, type TaxMode } from "./formTypes";
import { BarcodeForm } from "./barcodeForm";

export interface ItemPatch {
  name: string;
  description: string | null;
  specs: string | null;
  notes: string | null;
  brandId: string | null;
  taxRate: number;
  taxMode: TaxMode;
  lowStockAlert: number;
}

export interface PriceEntry {
  option_id: string | null;
  selling_price: number;
  cost_price: number;
}

export interface VariantEdit {
  id: string;
  name: string;
  barcode: string | null;
  cost_price: number;
  selling_price: number;
  variant_type: string;
  isNew: boolean;
  track_expiry?: boolean;
  initial_qty?: number;
  qtys_with_expiry?: ExpiryGroup[];
}

export interface BarcodeEdit {
  id: string;
  barcode: string;
  is_primary: boolean;
  deleted: boolean;
}

export interface EditArgs {
  p_item_id: string;
  p_item: ItemPatch | null;
  p_prices: PriceEntry[] | null;
  p_variants: VariantEdit[] | null;
  p_assets: AssetArgs[] | null;
  p_shop_id: string;
  p_location_id: string;
  p_barcodes: BarcodeEdit[] | null;
  p_user_id: string;
}

export interface EditContext {
  itemId: string;
  shopId: string;
  locationId: string;
  userId: string;
  costGuessRatio?: number;
  /** Photos uploaded during this edit, by id: their asset fields. */
  uploaded?: ReadonlyMap<string, AssetArgs>;
}

export type ChangedField = "name" | "description" | "specs" | "notes" | "brand" | "taxRate" | "taxMode" | "lowStockAlert" | "variants" | "price" | "barcodes" | "photos";

export interface EditChanges {
  changed: Set<ChangedField>;
  summary: string[];
  args: EditArgs | null;
}

const trimmedOrNull = (t: string): string | null => (t.trim() === "" ? null : t.trim());

function itemPatch(before: ProductFormValues, after: ProductFormValues, changed: Set<ChangedField>): ItemPatch | null {
  for (const f of ["name", "description", "specs", "notes"] as const) if (before[f].trim() !== after[f].trim()) changed.add(f);
  if ((before.brandId ?? null) !== (after.brandId ?? null)) changed.add("brand");
  if (before.taxMode !== after.taxMode) changed.add("taxMode");
  if ((FormNumbers.money(before.taxRate) ?? 0) !== (FormNumbers.money(after.taxRate) ?? 0)) changed.add("taxRate");
  if (FormNumbers.whole(before.lowStockAlert) !== FormNumbers.whole(after.lowStockAlert)) changed.add("lowStockAlert");
  if (changed.size === 0) return null;
  return {
    name: after.name.trim(), description: trimmedOrNull(after.description), specs: trimmedOrNull(after.specs), notes: trimmedOrNull(after.notes),
    brandId: after.brandId ?? null, taxRate: FormNumbers.money(after.taxRate) ?? 0, taxMode: after.taxMode,
    lowStockAlert: FormNumbers.whole(after.lowStockAlert) ?? FormNumbers.whole(before.lowStockAlert) ?? DEFAULT_LOW_STOCK_ALERT,
  };
}

function variantChanges(before: ProductFormValues, after: ProductFormValues, ratio: number) {
  const prices = FormPrices.variants(after, "edit", ratio);
  const variants: VariantEdit[] = [];
  const priceEntries: PriceEntry[] = [];
  const touched = new Set<string>();
  for (const { group, variant: x } of orderedVariants(after)) {
    const p = prices.get(x.id)!;
    const type = x.type || group.type;
    const entry = { id: x.id, name: x.name.trim(), barcode: spelt(x.barcode), cost_price: p.cost, selling_price: p.price, variant_type: type };
    const price = { option_id: x.id, selling_price: p.price, cost_price: p.cost };
    const old = before.variants[x.id];
    if (!old) {
      variants.push({
        ...entry, isNew: true, track_expiry: x.trackExpiry,
        initial_qty: x.trackExpiry ? 0 : (FormNumbers.whole(x.stockQty) ?? 0),
        qtys_with_expiry: x.trackExpiry ? groupExpiryBatches(x.batches) : [],
      });
      priceEntries.push(price);
      touched.add(x.id);
      continue;
    }
    if (old.name.trim() !== x.name.trim() || BarcodeForm.normal(old.barcode) !== BarcodeForm.normal(x.barcode) || (old.type || group.type) !== type) {
      variants.push({ ...entry, isNew: false });
      touched.add(x.id);
    }
    if (FormNumbers.money(old.price) !== FormNumbers.money(x.price) || FormNumbers.cost(old.cost) !== FormNumbers.cost(x.cost)) {
      priceEntries.push(price);
      touched.add(x.id);
    }
  }
  return { variants, priceEntries, count: touched.size };
}

/**
 * A code as the form spells it, trimmed; null when nothing of it can be scanned. Codes are compared in
 * their barcode form, but kept as spelt: two products may hold one code in two spellings (kept before
 * the form was the rule), and a write in the compared form would take the other's spelling.
 */
const spelt = (value: string): string | null => (BarcodeForm.normal(value) === "" ? null : value.trim());

function barcodeChanges(before: ProductFormValues, after: ProductFormValues): BarcodeEdit[] {
  const old = new Map(before.barcodes.map((b) => [b.id, b]));
  const firstBefore = before.barcodes.find((b) => !b.deleted && b.value.trim() !== "")?.id ?? null;
  const firstAfter = after.barcodes.find((b) => !b.deleted && b.value.trim() !== "")?.id ?? null;
  const out: BarcodeEdit[] = [];
  const present = new Set<string>();
  for (const b of after.barcodes) {
    present.add(b.id);
    // A code kept as it was typed before (with spaces or hyphens) is unchanged while its normal form is.
    const code = BarcodeForm.normal(b.value);
    const was = old.get(b.id);
    const wasLive = was !== undefined && !was.deleted && was.value.trim() !== "";
    const gone = b.deleted || code === "";
    if (gone) {
      if (wasLive) out.push({ id: b.id, barcode: was.value.trim(), is_primary: false, deleted: true });
      continue;
    }
    const primary = b.id === firstAfter;
    const same = wasLive && BarcodeForm.normal(was.value) === code;
    // A code moved up keeps the spelling it is stored in.
    if (!same || (primary && firstBefore !== b.id)) out.push({ id: b.id, barcode: same ? was.value : b.value.trim(), is_primary: primary, deleted: false });
  }
  for (const b of before.barcodes) {
    if (!present.has(b.id) && !b.deleted && b.value.trim() !== "") out.push({ id: b.id, barcode: b.value.trim(), is_primary: false, deleted: true });
  }
  return out;
}

function photoChanges(before: ProductFormValues, after: ProductFormValues, uploaded: ReadonlyMap<string, AssetArgs> | undefined): AssetArgs[] | null {
  const a = before.images.map((i) => i.id).join("\u0000");
  const b = after.images.map((i) => i.id).join("\u0000");
  if (a === b) return null;
  return after.images.map((img, position) => ({ ...(uploaded?.get(img.id) ?? {}), id: img.id, position }));
}

export function toEditArgs(before: ProductFormValues, after: ProductFormValues, ctx: EditContext): EditChanges {
  const ratio = ctx.costGuessRatio ?? COST_GUESS_RATIO;
  const changed = new Set<ChangedField>();
  const item = itemPatch(before, after, changed);
  let prices: PriceEntry[] = [];
  let variants: VariantEdit[] = [];
  let variantCount = 0;
  if (FormPrices.hasVariants(after)) {
    const v = variantChanges(before, after, ratio);
    variants = v.variants;
    prices = v.priceEntries;
    variantCount = v.count;
    if (variantCount > 0) changed.add("variants");
  } else {
    const was = { price: FormNumbers.money(before.sellingPrice), cost: FormNumbers.cost(before.cost) };
    if (was.price !== FormNumbers.money(after.sellingPrice) || was.cost !== FormNumbers.cost(after.cost)) {
      const p = FormPrices.product(after, ratio);
      prices = [{ option_id: null, selling_price: p.price, cost_price: p.cost }];
      changed.add("price");
    }
  }
  const barcodes = barcodeChanges(before, after);
  if (barcodes.length > 0) changed.add("barcodes");
  const assets = photoChanges(before, after, ctx.uploaded);
  if (assets) changed.add("photos");

  const L = PRODUCT_FORM_FIELD_LABELS;
  const summary: string[] = [];
  for (const f of ["name", "description", "specs", "notes", "lowStockAlert"] as const) if (changed.has(f)) summary.push(L[f]);
  if (changed.has("taxRate") || changed.has("taxMode")) summary.push(L.tax);
  if (changed.has("brand")) summary.push(L.brand);
  if (variantCount > 0) summary.push(variantCount === 1 ? "1 variant" : `${variantCount} variants`);
  if (changed.has("price")) summary.push("Price");
  if (changed.has("barcodes")) summary.push(L.barcodes);
  if (changed.has("photos")) summary.push(L.photos);

  const args: EditArgs | null =
    changed.size === 0
      ? null
      : {
          p_item_id: ctx.itemId, p_item: item, p_prices: prices.length ? prices : null, p_variants: variants.length ? variants : null,
          p_assets: assets, p_shop_id: ctx.shopId, p_location_id: ctx.locationId, p_barcodes: barcodes.length ? barcodes : null,
          p_user_id: ctx.userId,
        };
  return { changed, summary, args };
}
