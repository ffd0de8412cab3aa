// A product loaded for editing, and the form values made from it: the "before" of an edit, whose
// barcode and variant ids are the rows' own. Page thread only; no state.
import { ApiClient } from "../api/client";
import { isWebRuntime, localRead } from "../db/repo/conventions";
import { SQLite } from "../db/registry";
import { FormNumbers } from "./formNumbers";
import { MAX_PRODUCT_PHOTOS, TAX_MODES, VARIANT_GROUP_LABELS, emptyProductForm, variantGroupOf, type ProductFormValues, type TaxMode, type VariantGroup } from "./formTypes";

type Row = Record<string, unknown>;

export interface ProductEditData {
  product: Row & { selling_price?: unknown; cost_price?: unknown };
  barcodes: Row[];
  variants: Row[];
  images: Row[];
  video: Row | null;
}

const ITEM_SQL = `SELECT i.*, p.selling_price, p.cost_price FROM inventory i
  LEFT JOIN item_pricing p ON p.id = (SELECT id FROM item_pricing WHERE item_id = i.id AND option_id IS NULL AND is_base = 1 AND deleted_at IS NULL ORDER BY created_at, rowid LIMIT 1)
  WHERE i.id = ? AND i.shop_id = ? AND i.deleted_at IS NULL`;
const BARCODES_SQL = `SELECT id, barcode, is_primary FROM item_barcodes WHERE item_id = ? AND option_id IS NULL AND deleted_at IS NULL
  ORDER BY is_primary DESC, created_at, rowid`;
const VARIANTS_SQL = `SELECT o.id, o.name, o.option_type, o.is_active,
    (SELECT barcode FROM item_barcodes b WHERE b.item_id = o.item_id AND b.option_id = o.id AND b.deleted_at IS NULL ORDER BY b.is_primary DESC, b.created_at LIMIT 1) AS barcode,
    p.selling_price, p.cost_price
  FROM item_options o
  LEFT JOIN item_pricing p ON p.id = (SELECT id FROM item_pricing WHERE item_id = o.item_id AND option_id = o.id AND is_base = 1 AND deleted_at IS NULL ORDER BY created_at, rowid LIMIT 1)
  WHERE o.item_id = ? AND o.deleted_at IS NULL ORDER BY o.name`;
const ASSETS_SQL = `SELECT * FROM product_assets WHERE item_id = ? AND deleted_at IS NULL AND type = ? ORDER BY position, created_at LIMIT ?`;

async function loadLocal(shopId: string, itemId: string): Promise<ProductEditData | null> {
  const db = SQLite.getLocalStore().db;
  const [product] = await db.query(ITEM_SQL, [itemId, shopId]);
  if (!product) return null;
  const [barcodes, variants, images, videos] = await Promise.all([
    db.query(BARCODES_SQL, [itemId]),
    db.query(VARIANTS_SQL, [itemId]),
    db.query(ASSETS_SQL, [itemId, "image", MAX_PRODUCT_PHOTOS]),
    db.query(ASSETS_SQL, [itemId, "video", 1]),
  ]);
  return { product, barcodes, variants, images, video: videos[0] ?? null };
}

const text = (v: unknown): string => (typeof v === "string" ? v : "");
const num = (v: unknown): number | null => (v === null || v === undefined || v === "" ? null : Number(v));

export interface EditForm {
  values: ProductFormValues;
  /** Variants switched off: shown apart, still part of the product. */
  inactiveVariantIds: string[];
}

/** The form's values of a loaded product; variants in groups by their type, in the order first met. */
export function fromEditData(data: ProductEditData): EditForm {
  const p = data.product;
  const groups = new Map<string, VariantGroup>();
  const values: ProductFormValues = {
    ...emptyProductForm(),
    name: text(p.name), description: text(p.description), specs: text(p.specs), notes: text(p.notes),
    sellingPrice: FormNumbers.showMoney(num(p.selling_price)), cost: FormNumbers.showCost(num(p.cost_price)),
    taxRate: FormNumbers.showMoney(num(p.tax_rate)), lowStockAlert: p.low_stock_alert == null ? "" : String(p.low_stock_alert),
    taxMode: TAX_MODES.includes(p.tax_mode as TaxMode) ? (p.tax_mode as TaxMode) : "global",
    brandId: typeof p.brand_id === "string" && p.brand_id ? p.brand_id : null,
    barcodes: data.barcodes.map((b) => ({ id: String(b.id), value: text(b.barcode), deleted: false })),
    images: data.images.map((i) => ({ id: String(i.id) })),
    hasVariants: Number(p.has_options) === 1 || data.variants.length > 0,
  };
  for (const v of data.variants) {
    const type = variantGroupOf(text(v.option_type));
    let g = groups.get(type);
    if (!g) groups.set(type, (g = { type, label: VARIANT_GROUP_LABELS[type], optionIds: [] }));
    g.optionIds.push(String(v.id));
    values.variants[String(v.id)] = {
      id: String(v.id), name: text(v.name), type: text(v.option_type) || type, price: FormNumbers.showMoney(num(v.selling_price)), cost: FormNumbers.showCost(num(v.cost_price)),
      barcode: text(v.barcode), stockQty: "", trackExpiry: false, batches: [],
    };
  }
  values.variantGroups = [...groups.values()];
  return { values, inactiveVariantIds: data.variants.filter((v) => Number(v.is_active ?? 1) === 0).map((v) => String(v.id)) };
}

export const ProductDetailRepo = {
  /** The product as an edit starts from; null when it is not the shop's or is deleted. */
  async getProductForEdit(shopId: string, itemId: string): Promise<ProductEditData | null> {
    if (isWebRuntime()) {
      return ApiClient.request<ProductEditData>(`/v1/shops/${encodeURIComponent(shopId)}/inventory/products/${encodeURIComponent(itemId)}/for-edit`);
    }
    return localRead("getProductForEdit", "Error loading product", () => loadLocal(shopId, itemId));
  },
};
