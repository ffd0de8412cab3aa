// Restock lists: the local database on the desktop, the REST API in a browser.
import { ApiClient } from "../api/client";
import { AppError } from "../api/errors";
import { SQLite } from "../db/registry";
import { isWebRuntime, localFailure, remoteFailure } from "../db/repo/conventions";
import { resolveTaxMode } from "../selling/taxAndTotals";

export interface RestockList {
  id: string;
  title: string;
  expectedDate: string | null;
  isShared: boolean;
  itemCount: number;
  updatedAt: string | null;
  createdAt: string | null;
}

export interface RestockLine {
  id: string;
  wishlistId: string;
  itemId: string;
  optionId: string | null;
  quantity: number;
  name: string | null;
  variantName: string | null;
  expiryDate: string | null;
}

export type RestockListDetail = RestockList & { items: RestockLine[] };

/** A line ready to be bought at a location, priced and with its stock there. */
export interface SelectedItem {
  id: string;
  type: "variant" | "product";
  productId: string;
  name: string | null;
  productName: string | null;
  price: number | null;
  cost: number | null;
  sku: string | null;
  availableQty: number;
  selectedQty: number;
  taxRate: number;
  taxMode: string;
  hasOtherPrices: boolean;
  expiryDate: string | null;
}

type Raw = Record<string, unknown>;
const str = (v: unknown): string | null => (typeof v === "string" ? v : v == null ? null : String(v));

function listOf(r: Raw): RestockList {
  return {
    id: String(r.id),
    title: typeof r.title === "string" && r.title !== "" ? r.title : "Untitled List",
    expectedDate: str(r.expected_purchase_date),
    isShared: r.is_shared === true || Number(r.is_shared) === 1,
    itemCount: Number(r.item_count ?? 0),
    updatedAt: str(r.updated_at),
    createdAt: str(r.created_at),
  };
}

function lineOf(r: Raw): RestockLine {
  return {
    id: String(r.id),
    wishlistId: String(r.wishlist_id),
    itemId: String(r.item_id),
    optionId: str(r.option_id),
    quantity: Number(r.quantity ?? 0),
    name: str(r.name),
    variantName: str(r.variant_name),
    expiryDate: str(r.expiry_date),
  };
}

function selectedOf(r: Raw): SelectedItem {
  const variant = r.option_id != null;
  const num = (v: unknown) => (v == null ? null : Number(v));
  return {
    id: String(variant ? r.option_id : r.item_id),
    type: variant ? "variant" : "product",
    productId: String(r.item_id),
    name: str(variant && r.variant_name != null ? r.variant_name : r.product_name),
    productName: str(r.product_name),
    price: num(r.price),
    cost: num(r.cost),
    sku: str(r.sku),
    availableQty: Number(r.available_qty ?? 0),
    selectedQty: Number(r.quantity ?? 0),
    taxRate: Number(r.tax_rate ?? 0),
    taxMode: resolveTaxMode(str(r.tax_mode), str(r.shop_tax_mode)),
    hasOtherPrices: r.has_other_prices === true || Number(r.has_other_prices) === 1,
    expiryDate: str(r.expiry_date),
  };
}

const SAME_ROW = "p.item_id = i.item_id AND p.option_id IS i.option_id AND p.is_base = 1 AND p.deleted_at IS NULL";
const SELECTED_SQL = `SELECT i.item_id, i.option_id, i.quantity, i.expiry_date,
    inv.name AS product_name, inv.tax_rate, inv.tax_mode, o.name AS variant_name,
    (SELECT p.selling_price FROM item_pricing p WHERE ${SAME_ROW} LIMIT 1) AS price,
    (SELECT p.cost_price FROM item_pricing p WHERE ${SAME_ROW} LIMIT 1) AS cost,
    (SELECT b.barcode FROM item_barcodes b WHERE b.item_id = i.item_id AND b.option_id IS i.option_id
       AND b.is_primary = 1 AND b.deleted_at IS NULL LIMIT 1) AS sku,
    COALESCE((SELECT sb.quantity FROM stock_balance_lc sb WHERE sb.shop_id = :shopId AND sb.item_id = i.item_id
       AND sb.option_id IS i.option_id AND sb.location_id = :locationId), 0) AS available_qty,
    EXISTS (SELECT 1 FROM item_pricing p WHERE p.item_id = i.item_id AND p.option_id IS NULL
       AND COALESCE(p.is_base, 0) = 0 AND p.deleted_at IS NULL) AS has_other_prices,
    (SELECT s.tax_mode FROM shop_settings s WHERE s.shop_id = :shopId AND s.deleted_at IS NULL LIMIT 1) AS shop_tax_mode
  FROM purchase_wishlist_items i
  JOIN inventory inv ON inv.id = i.item_id AND inv.deleted_at IS NULL
  LEFT JOIN item_options o ON o.id = i.option_id
  WHERE i.wishlist_id = :wishlistId AND i.shop_id = :shopId AND i.deleted_at IS NULL
  ORDER BY i.added_at, i.rowid`;

const LIST_SQL = `SELECT w.id, w.title, w.expected_purchase_date, w.is_shared, w.updated_at, w.created_at,
  (SELECT count(*) FROM purchase_wishlist_items i WHERE i.wishlist_id = w.id AND i.deleted_at IS NULL) AS item_count
  FROM purchase_wishlist w`;

const notFound = () => new AppError("Restock list not found", "NOT_FOUND");

export const WishlistLocalPullRepo = {
  getSelectedItems: localSelectedItems,

  async getLists(shopId: string): Promise<RestockList[]> {
    try {
      const db = await SQLite.getDb();
      const rows = await db.query(`${LIST_SQL} WHERE w.shop_id = :shopId AND w.deleted_at IS NULL ORDER BY w.updated_at DESC`, { shopId });
      return rows.map((r) => listOf(r as Raw));
    } catch (e) {
      throw localFailure("RestockListLocalPullRepo.getLists", "Failed to load restock lists", e);
    }
  },

  async getDetail(shopId: string, listId: string): Promise<RestockListDetail> {
    try {
      const db = await SQLite.getDb();
      const head = await db.queryOne(`${LIST_SQL} WHERE w.shop_id = :shopId AND w.id = :listId AND w.deleted_at IS NULL`, { shopId, listId });
      if (!head) throw notFound();
      const items = await db.query(
        `SELECT i.id, i.wishlist_id, i.item_id, i.option_id, i.quantity, i.expiry_date, inv.name AS name, o.name AS variant_name
           FROM purchase_wishlist_items i
           LEFT JOIN inventory inv ON inv.id = i.item_id
           LEFT JOIN item_options o ON o.id = i.option_id
          WHERE i.wishlist_id = :listId AND i.deleted_at IS NULL
          ORDER BY i.added_at, i.rowid`,
        { listId },
      );
      const lines = items.map((r) => lineOf(r as Raw));
      return { ...listOf(head as Raw), itemCount: lines.length, items: lines };
    } catch (e) {
      if (e instanceof AppError) throw e;
      throw localFailure("RestockListLocalPullRepo.getDetail", "Failed to load list details", e);
    }
  },
};

export interface SelectedItemsArgs {
  shopId: string;
  wishlistId: string;
  locationId: string;
}

async function localSelectedItems(a: SelectedItemsArgs): Promise<SelectedItem[]> {
  try {
    const db = await SQLite.getDb();
    const rows = await db.query(SELECTED_SQL, { shopId: a.shopId, wishlistId: a.wishlistId, locationId: a.locationId });
    return rows.map((r) => selectedOf(r as Raw));
  } catch (e) {
    throw localFailure("RestockListLocalPullRepo.getSelectedItems", "Failed to get selected items", e);
  }
}

const base = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/purchases/wishlists`;

export const WishlistRemotePullRepo = {
  async getSelectedItems(a: SelectedItemsArgs): Promise<SelectedItem[]> {
    try {
      const path = `${base(a.shopId)}/${encodeURIComponent(a.wishlistId)}/items?location_id=${encodeURIComponent(a.locationId)}`;
      return (await ApiClient.request<SelectedItem[] | null>(path)) ?? [];
    } catch (e) {
      throw remoteFailure("Failed to get selected items", e);
    }
  },

  async getLists(shopId: string): Promise<RestockList[]> {
    try {
      const a = await ApiClient.request<Raw[] | null>(base(shopId));
      return (a ?? []).map(listOf);
    } catch (e) {
      throw remoteFailure("Failed to load restock lists", e);
    }
  },

  async getDetail(shopId: string, listId: string): Promise<RestockListDetail> {
    let a: (Raw & { items?: Raw[] }) | null;
    try {
      a = await ApiClient.request<(Raw & { items?: Raw[] }) | null>(`${base(shopId)}/${encodeURIComponent(listId)}`);
    } catch (e) {
      if ((e as { status?: unknown }).status === 404) throw notFound();
      throw remoteFailure("Failed to load list details", e);
    }
    if (!a) throw notFound();
    const lines = (a.items ?? []).map(lineOf);
    return { ...listOf(a), itemCount: lines.length, items: lines };
  },
};

export const WishlistPullRepo = {
  getLists: (shopId: string) => (isWebRuntime() ? WishlistRemotePullRepo : WishlistLocalPullRepo).getLists(shopId),
  getDetail: (shopId: string, listId: string) => (isWebRuntime() ? WishlistRemotePullRepo : WishlistLocalPullRepo).getDetail(shopId, listId),
  getSelectedItems: (a: SelectedItemsArgs) => (isWebRuntime() ? WishlistRemotePullRepo : WishlistLocalPullRepo).getSelectedItems(a),
};
