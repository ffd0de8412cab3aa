// The shop's active payment methods, read from the shop database for a refund's choice. Page thread
// only; stateless.
import { SQLite } from "../db/registry";
import type { HostDbAdapter } from "../db/host";

const SQL = `SELECT id, name, type_id FROM shop_payment_methods
  WHERE shop_id = ? AND deleted_at IS NULL AND is_active = 1 ORDER BY name COLLATE NOCASE, id`;

export const RefundMethodsRepo = {
  async active(shopId: string, db: HostDbAdapter = SQLite.getLocalStore().db): Promise<Array<{ id: string; typeId: string; name: string; isActive: boolean }>> {
    const rows = await db.query(SQL, [shopId]);
    return rows.map((r) => ({ id: String(r.id), typeId: String(r.type_id ?? ""), name: String(r.name ?? ""), isActive: true }));
  },
};
