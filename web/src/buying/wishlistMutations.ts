// Saving and deleting restock lists. Page thread only; stateless. On the desktop each is one local
// transaction through the write path; in a browser the REST call. A product already on the list —
// live, or removed earlier — is updated in place (and revived), so a list never holds it twice.
import { ApiClient } from "../api/client";
import { AppError } from "../api/errors";
import { EnsureLocalArgsRepo } from "../db/repo/guards";
import { SQLite } from "../db/registry";
import { isWebRuntime, localFailure, remoteFailure } from "../db/repo/conventions";

export interface WishlistItemInput {
  itemId: string;
  optionId: string | null;
  quantity: number;
  expiryDate: string | null;
}

export interface SaveWishlistInput {
  shopId: string;
  userId: string;
  /** Null for a new list. */
  wishlistId: string | null;
  title: string;
  expectedDate: string | null;
  items: WishlistItemInput[];
}

const SAVE_FAILED = "Failed to save restock list";
const DELETE_FAILED = "Failed to delete restock list";
const base = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/purchases/wishlists`;
const store = () => SQLite.getLocalStore();

interface ItemRow {
  id: string;
  item_id: string;
  option_id: string | null;
  deleted_at: string | null;
}

async function saveLocal(a: SaveWishlistInput): Promise<string> {
  await EnsureLocalArgsRepo.ensurePermissions({ resource: "purchases", action: "UPDATE", shopId: a.shopId, userId: a.userId }, store().db);
  try {
    const id = a.wishlistId ?? crypto.randomUUID();
    // Live rows first, so a product both live and removed updates the live one.
    const rows = a.wishlistId
      ? ((await store().db.query(
          `SELECT id, item_id, option_id, deleted_at FROM purchase_wishlist_items WHERE shop_id = ? AND wishlist_id = ?
            ORDER BY deleted_at IS NOT NULL, deleted_at DESC, rowid`,
          [a.shopId, id],
        )) as unknown as ItemRow[])
      : [];
    const now = new Date().toISOString();
    await store().transaction(async (w) => {
      const head = a.wishlistId
        ? { id, title: a.title, expected_purchase_date: a.expectedDate }
        : { id, shop_id: a.shopId, created_by: a.userId, title: a.title, is_shared: 1, expected_purchase_date: a.expectedDate };
      await w.write({ shopId: a.shopId, tableName: "purchase_wishlist", operation: "upsert", rowId: id, payload: head, isNew: !a.wishlistId });
      for (const it of a.items) {
        const match = rows.find((r) => r.item_id === it.itemId && (r.option_id ?? null) === it.optionId);
        if (match) {
          await w.write({
            shopId: a.shopId, tableName: "purchase_wishlist_items", operation: "upsert", rowId: match.id,
            payload: { id: match.id, quantity: it.quantity, expiry_date: it.expiryDate, deleted_at: null },
          });
          continue;
        }
        const itemRowId = crypto.randomUUID();
        rows.push({ id: itemRowId, item_id: it.itemId, option_id: it.optionId, deleted_at: null });
        await w.write({
          shopId: a.shopId, tableName: "purchase_wishlist_items", operation: "upsert", rowId: itemRowId, isNew: true,
          payload: {
            id: itemRowId, wishlist_id: id, shop_id: a.shopId, item_id: it.itemId, option_id: it.optionId, quantity: it.quantity,
            added_at: now, deleted_at: null, expiry_date: it.expiryDate,
          },
        });
      }
    });
    return id;
  } catch (e) {
    if (e instanceof AppError) throw e;
    throw localFailure("PurchasesMutations.savePurchaseWishlist", SAVE_FAILED, e);
  }
}

async function saveRemote(a: SaveWishlistInput): Promise<string> {
  try {
    const answer = await ApiClient.request<{ wishlist_id: string }>(base(a.shopId), {
      method: "POST",
      body: {
        wishlist_id: a.wishlistId, title: a.title, expected_purchase_date: a.expectedDate,
        items: a.items.map((i) => ({ item_id: i.itemId, option_id: i.optionId, quantity: i.quantity, expiry_date: i.expiryDate })),
      },
    });
    return answer.wishlist_id;
  } catch (e) {
    throw remoteFailure(SAVE_FAILED, e);
  }
}

async function deleteLocal(shopId: string, userId: string, wishlistId: string): Promise<void> {
  await EnsureLocalArgsRepo.ensurePermissions({ resource: "purchases", action: "DELETE", shopId, userId }, store().db);
  try {
    const live = (await store().db.query(
      "SELECT id FROM purchase_wishlist_items WHERE shop_id = ? AND wishlist_id = ? AND deleted_at IS NULL",
      [shopId, wishlistId],
    )) as unknown as Array<{ id: string }>;
    const head = await store().db.query("SELECT id FROM purchase_wishlist WHERE shop_id = ? AND id = ? AND deleted_at IS NULL", [shopId, wishlistId]);
    if (head.length === 0) throw new AppError("List not found", "NOT_FOUND");
    const at = new Date().toISOString();
    await store().transaction(async (w) => {
      for (const r of live) {
        await w.write({ shopId, tableName: "purchase_wishlist_items", operation: "upsert", rowId: r.id, payload: { id: r.id, deleted_at: at } });
      }
      await w.write({ shopId, tableName: "purchase_wishlist", operation: "upsert", rowId: wishlistId, payload: { id: wishlistId, deleted_at: at } });
    });
  } catch (e) {
    if (e instanceof AppError) throw e;
    throw localFailure("PurchasesMutations.deletePurchaseWishlist", DELETE_FAILED, e);
  }
}

async function deleteRemote(shopId: string, wishlistId: string): Promise<void> {
  try {
    await ApiClient.request(`${base(shopId)}/${encodeURIComponent(wishlistId)}`, { method: "DELETE" });
  } catch (e) {
    if ((e as { status?: unknown }).status === 404) throw new AppError("List not found", "NOT_FOUND", e);
    throw remoteFailure(DELETE_FAILED, e);
  }
}

export const PurchasesMutations = {
  /** The list's id. */
  savePurchaseWishlist: (a: SaveWishlistInput): Promise<string> => (isWebRuntime() ? saveRemote(a) : saveLocal(a)),
  deletePurchaseWishlist: (shopId: string, userId: string, wishlistId: string): Promise<void> =>
    isWebRuntime() ? deleteRemote(shopId, wishlistId) : deleteLocal(shopId, userId, wishlistId),
};
