// A shop's locations: read from this computer's database on the desktop (live, not archived), from
// the server in a browser; added and renamed through the write path on the desktop.
import { AppError } from "../api/errors";
import { SQLite } from "../db/registry";
import { isDesktop } from "../native/bridge";
import { ShopsRestApi } from "./shopsApi";
import { LOCATIONS_COPY, checkLocationName, failureMessage } from "./locationRules";

export interface ShopLocation {
  id: string;
  name: string;
  is_default: boolean;
  is_archived: boolean;
}

function toLocation(r: Record<string, unknown>): ShopLocation | null {
  if (typeof r.id !== "string" || r.id === "") return null;
  const flag = (v: unknown) => v === true || v === 1 || v === "1" || v === "true";
  return { id: r.id, name: typeof r.name === "string" ? r.name : "", is_default: flag(r.is_default), is_archived: flag(r.is_archived) };
}

const listOf = (v: unknown): ShopLocation[] => {
  const rows = Array.isArray(v) ? v : Array.isArray((v as { data?: unknown })?.data) ? (v as { data: unknown[] }).data : [];
  return rows.flatMap((r) => (typeof r === "object" && r !== null ? [toLocation(r as Record<string, unknown>)].filter((x): x is ShopLocation => x !== null) : []));
};

export const LocationsRepo = {
  async list(shopId: string): Promise<ShopLocation[]> {
    try {
      if (!isDesktop()) return listOf(await ShopsRestApi.locations(shopId));
      const db = await SQLite.getDb();
      const rows = await db.query(
        `SELECT id, name, is_default, is_archived FROM shop_locations
          WHERE shop_id = :shop AND deleted_at IS NULL AND is_archived = 0
          ORDER BY is_default DESC, name COLLATE NOCASE, id`,
        { shop: shopId },
      );
      return listOf(rows);
    } catch (e) {
      throw new AppError(`${LOCATIONS_COPY.reloadFailed}${failureMessage(e)}`, "DB_ERROR", e);
    }
  },

  async add(shopId: string, rawName: string): Promise<ShopLocation> {
    const name = checkLocationName(rawName);
    try {
      if (!isDesktop()) {
        const made = toLocation((await ShopsRestApi.addLocation(shopId, name)) as Record<string, unknown>);
        if (!made) throw new Error("Failed to add location: no data returned");
        return made;
      }
      const id = crypto.randomUUID();
      await SQLite.getLocalStore().write({
        shopId, tableName: "shop_locations", operation: "upsert", rowId: id, isNew: true,
        payload: { id, shop_id: shopId, name, is_default: 0, is_archived: 0 },
      });
      return { id, name, is_default: false, is_archived: false };
    } catch (e) {
      throw new AppError(`${LOCATIONS_COPY.addFailed}${failureMessage(e)}`, "DB_ERROR", e);
    }
  },

  async rename(shopId: string | null, location: ShopLocation, rawName: string): Promise<ShopLocation> {
    if (!shopId) throw new AppError(LOCATIONS_COPY.noShop, "MISSING_SHOP");
    const name = checkLocationName(rawName);
    try {
      if (!isDesktop()) {
        const made = toLocation((await ShopsRestApi.renameLocation(shopId, location.id, name)) as Record<string, unknown>);
        if (!made) throw new Error("Failed to edit location: no data returned");
        return made;
      }
      await SQLite.getLocalStore().write({
        shopId, tableName: "shop_locations", operation: "upsert", rowId: location.id, payload: { id: location.id, name },
      });
      return { ...location, name };
    } catch (e) {
      throw new AppError(`${LOCATIONS_COPY.editFailed}${failureMessage(e)}`, "DB_ERROR", e);
    }
  },
};
