// The shop's live locations a transfer can name, read from the shop database on the desktop; in a
// browser, the locations of the start-up data. Page thread only; stateless.
import { SQLite } from "../db/registry";
import { isWebRuntime } from "../db/repo/conventions";
import { useStartupStore } from "../app/startupStore";

export interface TransferLocation {
  id: string;
  name: string;
}

const LOCATIONS_SQL = `SELECT id, name FROM shop_locations
  WHERE shop_id = ? AND deleted_at IS NULL AND COALESCE(is_archived, 0) = 0
  ORDER BY COALESCE(is_default, 0) DESC, name COLLATE NOCASE, id`;

export async function transferLocations(shopId: string): Promise<TransferLocation[]> {
  if (isWebRuntime()) return useStartupStore.getState().data?.locations ?? [];
  const rows = await SQLite.getLocalStore().db.query(LOCATIONS_SQL, [shopId]);
  return rows.map((r) => ({ id: String(r.id), name: String(r.name ?? "") }));
}
