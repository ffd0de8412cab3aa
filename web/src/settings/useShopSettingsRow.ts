// The shop's settings row for the settings screens: on the desktop the till's own row, read again
// whenever the table changes (a save here or a change that came by sync); in a browser the loaded copy.
import { useEffect, useState } from "react";
import { localEventBus } from "../db/buses";
import { SQLite } from "../db/registry";
import { isWebRuntime } from "../db/repo/conventions";
import { LoadedShopSettings, useFetchedSettingsStore } from "../receiptDesigner/loadedShopSettings";

type Settings = Record<string, unknown>;

/** undefined while loading; null when the shop has no settings row. */
export function useShopSettingsRow(shopId: string | null): Settings | null | undefined {
  const [row, setRow] = useState<{ shopId: string; row: Settings | null } | null>(null);
  const fetched = useFetchedSettingsStore((s) => (shopId ? s.byShop[shopId] : undefined));
  useEffect(() => {
    if (!shopId) return;
    let live = true;
    const read = () => {
      const pending = isWebRuntime()
        ? LoadedShopSettings.get(shopId) !== undefined ? Promise.resolve(LoadedShopSettings.get(shopId) ?? null) : LoadedShopSettings.fetch(shopId)
        : SQLite.getDb().then((db) => db.queryOne("SELECT * FROM shop_settings WHERE shop_id = :shop AND deleted_at IS NULL ORDER BY id = :shop DESC LIMIT 1", { shop: shopId }));
      pending.then((r) => live && setRow({ shopId, row: r }), () => live && setRow({ shopId, row: null }));
    };
    read();
    const off = localEventBus.on("shop_settings", read);
    return () => {
      live = false;
      off();
    };
  }, [shopId, fetched]);
  return row && row.shopId === shopId ? row.row : undefined;
}
