// Saving the receipt designer's form: the shop's `shop_settings` row through the local write path on
// the desktop, the server's receipt settings call in a browser. On success the loaded settings and
// this till's mirrored default method follow at once. Page thread only; stateless.
import { ApiClient } from "../api/client";
import { AppError, PlainError } from "../api/errors";
import { SQLite } from "../db/registry";
import { EnsureLocalArgsRepo } from "../db/repo/guards";
import { isWebRuntime } from "../db/repo/conventions";
import { log } from "../log";
import { ReceiptPrefsRepo } from "../selling/checkoutReceipt";
import { actingUserId } from "../staff/actingUser";
import { localKeyValue, type KeyValue } from "../staff/webStorage";
import { LoadedShopSettings } from "./loadedShopSettings";
import { receiptSettingsFields, type ReceiptForm } from "./receiptForm";

export const RECEIPT_SAVE_TEXTS = {
  saved: "Receipt settings saved",
  failed: "Failed to save settings",
  serverFailed: "Failed to save receipt settings",
  noShop: "No shop selected",
} as const;

async function writeLocally(shopId: string, fields: ReturnType<typeof receiptSettingsFields>): Promise<void> {
  const store = SQLite.getLocalStore();
  const userId = actingUserId();
  if (!userId) throw new AppError("No user signed in", "NO_USER");
  await EnsureLocalArgsRepo.ensurePermissions({ resource: "store_settings", action: "UPDATE", shopId, userId }, store.db);
  // The row is the shop's id for a shop made on this side; a shop that came down from the server
  // keeps the id it has there, and a second row would leave it unclear which one counts.
  const db = await SQLite.getDb();
  const existing = await db.queryOne("SELECT id FROM shop_settings WHERE shop_id = :shop AND deleted_at IS NULL ORDER BY id = :shop DESC LIMIT 1", { shop: shopId });
  const rowId = existing ? String(existing.id) : shopId;
  await store.write({
    shopId, tableName: "shop_settings", operation: "upsert", rowId,
    payload: { id: rowId, shop_id: shopId, ...fields, updated_at: new Date().toISOString() },
  });
}

async function sendToServer(shopId: string, fields: ReturnType<typeof receiptSettingsFields>): Promise<void> {
  try {
    await ApiClient.request(`/v1/shops/${encodeURIComponent(shopId)}/settings/receipt`, { method: "PATCH", body: fields });
  } catch (e) {
    throw new AppError(RECEIPT_SAVE_TEXTS.serverFailed, "DB_ERROR", e);
  }
}

export const ShopSettingsHandler = {
  async saveReceiptConfig(shopId: string | null, form: ReceiptForm, kv: KeyValue = localKeyValue): Promise<void> {
    if (!shopId) throw new AppError(RECEIPT_SAVE_TEXTS.noShop, "NO_SHOP");
    const fields = receiptSettingsFields(form);
    if (isWebRuntime()) await sendToServer(shopId, fields);
    else await writeLocally(shopId, fields);
    LoadedShopSettings.apply(shopId, fields);
    if (form.default_receipt_method) ReceiptPrefsRepo.setMethod(form.default_receipt_method, kv);
    else ReceiptPrefsRepo.clearMethod(kv);
  },

  /** The toast for a failed save: an application error says its own words. */
  failureText(error: unknown): string {
    log.error("[ShopSettingsHandler.saveReceiptConfig]", error);
    return error instanceof AppError ? PlainError.own(error, RECEIPT_SAVE_TEXTS.failed) : RECEIPT_SAVE_TEXTS.failed;
  },
};
