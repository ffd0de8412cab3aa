// The suppliers a purchase can name, for the purchase screen's own small picker: the shop's live,
// active suppliers from the shop database, the general (default) one first. A browser has no shop
// database; it lists none, and its purchase goes to the general supplier on the server. Page thread
// only; stateless.
import { SQLite } from "../db/registry";
import { isWebRuntime } from "../db/repo/conventions";

export interface PurchaseSupplier {
  id: string;
  name: string;
  isDefault: boolean;
}

const SUPPLIERS_SQL = `SELECT id, name, COALESCE(is_default, 0) AS is_default FROM suppliers
  WHERE shop_id = ? AND deleted_at IS NULL AND is_active = 1
  ORDER BY COALESCE(is_default, 0) DESC, name COLLATE NOCASE, id`;

export async function purchaseSuppliers(shopId: string): Promise<PurchaseSupplier[]> {
  if (isWebRuntime()) return [];
  const rows = await SQLite.getLocalStore().db.query(SUPPLIERS_SQL, [shopId]);
  return rows.map((r) => ({ id: String(r.id), name: String(r.name ?? ""), isDefault: Number(r.is_default) === 1 }));
}
