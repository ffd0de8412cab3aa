// The shop of a paired till at start-up: its own database, then the shop from it or, before the first
// download, from the backend. Page thread only.
import { TillsApi } from "../api/endpoints";
import { SQLite } from "../db/registry";
import { invoke, type Row } from "../native/bridge";
import { DesktopSync } from "../sync/desktopSync";
import { log } from "../log";
import { useShopStore } from "./shopStore";
import { TillBoot, TillNavigation } from "./tillBoot";
import { TillLogin } from "./tillLogin";

/** What the dashboard knows on a till: the shop and nobody in particular. */
export interface TillShopData {
  userId: string;
  shop: Row;
  settings: Row | null;
  locations: Row[];
  receiptConfig: unknown;
  user: null;
  role: null;
  permissions: Record<string, never>;
  deviceTrusted: true;
  staffAccess: { kind: "shop_scoped"; hours: 24 };
}

let data: TillShopData | null = null;

function parseJson(text: unknown): unknown {
  if (typeof text !== "string") return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

export const TillShop = {
  /** The shop id, or null; null too when the database was switched and the page is loading again. */
  async load(): Promise<string | null> {
    const session = TillLogin.session();
    const fileId = TillBoot.fileId();
    if (!session || !fileId) return null;
    try {
      if (await invoke("db_use_user", { userId: fileId })) {
        TillNavigation.reload();
        return null;
      }
      const db = await SQLite.getDb();
      const shop = (await db.query("SELECT * FROM shops WHERE id = ? AND deleted_at IS NULL", [session.shopId]))[0] ?? null;
      if (shop) {
        const settings = (await db.query("SELECT * FROM shop_settings WHERE shop_id = ? AND deleted_at IS NULL", [session.shopId]))[0] ?? null;
        const locations = await db.query(
          "SELECT * FROM shop_locations WHERE shop_id = ? AND deleted_at IS NULL AND is_archived = 0 AND (? IS NULL OR id = ?) ORDER BY name",
          [session.shopId, session.locationId, session.locationId],
        );
        data = {
          userId: fileId, shop, settings, locations, receiptConfig: parseJson(settings?.receipt_config),
          user: null, role: null, permissions: {}, deviceTrusted: true, staffAccess: { kind: "shop_scoped", hours: 24 },
        };
        useShopStore.getState().setShop(shop);
        if (typeof settings?.currency === "string") useShopStore.getState().setCurrency(settings.currency);
        return session.shopId;
      }
      const answer = (await TillsApi.initialData()) as { shop?: unknown } | null;
      const fromServer = answer?.shop;
      if (typeof fromServer !== "object" || fromServer === null || typeof (fromServer as Row).id !== "string") return null;
      useShopStore.getState().setShop(fromServer as Row);
      void DesktopSync.reconcileNow();
      return (fromServer as Row).id as string;
    } catch (e) {
      log.error("Loading the till's shop failed", e);
      return null;
    }
  },

  /** The dashboard's data for the till, once its shop has been read from the local database. */
  data: (): TillShopData | null => data,

  /** Saved settings fields, taken into the loaded copy so that the next receipt uses them. */
  patchSettings(fields: Row): void {
    if (!data) return;
    const settings = { ...(data.settings ?? { shop_id: data.shop.id }), ...fields } as Row;
    data = { ...data, settings, receiptConfig: parseJson(settings.receipt_config) };
  },
};
