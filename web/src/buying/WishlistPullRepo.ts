// Restock lists: the local database on the desktop, the REST API in a browser.
import { ApiClient } from "../api/client";
import { AppError } from "../api/errors";
import { SQLite } from "../db/registry";
import { isWebRuntime, localFailure, remoteFailure } from "../db/repo/conventions";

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

const LIST_SQL = `SELECT w.id, w.title, w.expected_purchase_date, w.is_shared, w.updated_at, w.created_at,
  (SELECT count(*) FROM purchase_wishlist_items i WHERE i.wishlist_id = w.id AND i.deleted_at IS NULL) AS item_count
  FROM purchase_wishlist w`;

const notFound = () => new AppError("Restock list not found", "NOT_FOUND");

export const WishlistLocalPullRepo = {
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

const base = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/purchases/wishlists`;

export const WishlistRemotePullRepo = {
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
};
