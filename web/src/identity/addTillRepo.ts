// What the add-till dialog reads from the local database: who may add a till, and where one can go.
import { SQLite } from "../db/registry";
import { PERMISSIONS } from "../db/repo/guards";

export interface TillLocation {
  id: string;
  name: string;
}

/** The shop's owner, or someone whose role may update staff. */
export async function mayAddTills(userId: string, shopId: string): Promise<boolean> {
  const db = await SQLite.getDb();
  const owner = await db.query("SELECT 1 AS yes FROM shops WHERE id = ? AND owner_id = ? AND deleted_at IS NULL", [shopId, userId]);
  if (owner.length > 0) return true;
  const rows = await db.query(
    "SELECT actions_mask FROM effective_role_permissions WHERE user_id = ? AND shop_id = ? AND resource = 'staff' LIMIT 1",
    [userId, shopId],
  );
  return (Number(rows[0]?.actions_mask ?? 0) & PERMISSIONS.UPDATE) !== 0;
}

/** The shop's locations a till can stand in: not deleted, not archived. */
export async function tillLocations(shopId: string): Promise<TillLocation[]> {
  const db = await SQLite.getDb();
  const rows = await db.query(
    "SELECT id, name FROM shop_locations WHERE shop_id = ? AND deleted_at IS NULL AND is_archived = 0 ORDER BY is_default DESC, name",
    [shopId],
  );
  return rows.map((r) => ({ id: String(r.id), name: String(r.name) }));
}
