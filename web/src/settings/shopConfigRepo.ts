// Saving the shop's tax and currency (`ShopConfigRepo`): checked, sent to the server (which owns them),
// then mirrored on this computer so the till sells with them at once. If the mirror fails the
// server's row still arrives by sync, so that failure is only logged. Page thread only.
import { ApiClient } from "../api/client";
import { AppError } from "../api/errors";
import { localEventBus } from "../db/buses";
import { SQLite } from "../db/registry";
import { isWebRuntime } from "../db/repo/conventions";
import { useShopStore } from "../identity/shopStore";
import { log } from "../log";
import { LoadedShopSettings } from "../receiptDesigner/loadedShopSettings";
import { checkTaxCurrency } from "./taxCurrencyRules";

export const SHOP_CONFIG_TEXTS = {
  taxFailed: "Failed to save tax settings",
  currencyFailed: "Failed to save currency",
  taxSaved: "Tax settings saved",
  currencySaved: "Currency updated",
  noShop: "No shop selected",
} as const;

const COLUMN = /^[a-z_]+$/;

/** Writes the saved fields onto the local settings row, bypassing the outbox: the server has them already. */
async function mirrorLocally(shopId: string, fields: Record<string, string | number>): Promise<void> {
  const columns = Object.keys(fields).filter((k) => COLUMN.test(k));
  if (columns.length === 0) return;
  const db = await SQLite.getDb();
  await db.execute(
    `UPDATE shop_settings SET ${columns.map((c) => `"${c}" = :${c}`).join(", ")}, updated_at = :now WHERE shop_id = :shop AND deleted_at IS NULL`,
    { ...fields, now: new Date().toISOString(), shop: shopId },
  );
  localEventBus.emit("shop_settings");
}

async function save(shopId: string | null, path: "tax" | "currency", change: Record<string, unknown>, failed: string): Promise<Record<string, string | number>> {
  if (!shopId) throw new AppError(SHOP_CONFIG_TEXTS.noShop, "NO_SHOP");
  const fields = checkTaxCurrency(change);
  try {
    await ApiClient.request(`/v1/shops/${encodeURIComponent(shopId)}/settings/${path}`, { method: "PATCH", body: fields });
  } catch (e) {
    throw new AppError(failed, "DB_ERROR", e);
  }
  if (!isWebRuntime()) {
    await mirrorLocally(shopId, fields).catch((e: unknown) => log.warn("[ShopConfigRepo] local mirror failed; the row follows by sync", e));
  }
  LoadedShopSettings.apply(shopId, fields);
  if (typeof fields.currency === "string" && useShopStore.getState().shopId === shopId) useShopStore.getState().setCurrency(fields.currency);
  return fields;
}

export const ShopConfigRepo = {
  saveTax(shopId: string | null, change: { default_tax_rate: unknown; tax_mode: unknown }) {
    return save(shopId, "tax", change, SHOP_CONFIG_TEXTS.taxFailed);
  },
  saveCurrency(shopId: string | null, currency: unknown) {
    return save(shopId, "currency", { currency }, SHOP_CONFIG_TEXTS.currencyFailed);
  },
};
