// Reads of the outbox for the unsent-change counts. The web runtime has no outbox: it answers
// false, 0 and [] without a native call.
import { HostDbAdapter } from "../db/host";
import { isDesktop } from "../native/bridge";
import type { UnsentRow } from "./unsent";

// One row per shop, table and status. A sale's value counts only while the sale itself is stored
// and not deleted; the same sale queued twice (insert, then edit) is counted once.
const UNSENT_SQL = `
SELECT o.shop_id AS shop_id, s.name AS shop_name, o.table_name AS table_name, o.status AS status,
       COUNT(DISTINCT o.row_id) AS n, MIN(o.created_at) AS oldest,
       CASE WHEN o.table_name = 'sales' THEN COALESCE((
         SELECT SUM(sa.grand_total) FROM sales sa
         WHERE sa.deleted_at IS NULL AND sa.id IN (
           SELECT o2.row_id FROM sync_outbox o2
           WHERE o2.shop_id = o.shop_id AND o2.table_name = 'sales' AND o2.status = o.status)
       ), 0) END AS value
FROM sync_outbox o
LEFT JOIN shops s ON s.id = o.shop_id
WHERE o.status IN (?, ?, ?, ?)
GROUP BY o.shop_id, o.table_name, o.status
ORDER BY MIN(o.id)`;

const WAITING_WHERE = "shop_id = ? AND status IN ('pending', 'syncing')";

export const PendingWrites = {
  /** Whether the shop has outbox rows still to send (pending, or being sent). */
  async has(shopId: string): Promise<boolean> {
    if (!isDesktop()) return false;
    const rows = await new HostDbAdapter().query(`SELECT 1 AS found FROM sync_outbox WHERE ${WAITING_WHERE} LIMIT 1`, [shopId]);
    return rows.length > 0;
  },

  /** The number of the shop's outbox rows still to send. */
  async count(shopId: string): Promise<number> {
    if (!isDesktop()) return 0;
    const rows = await new HostDbAdapter().query(`SELECT COUNT(*) AS n FROM sync_outbox WHERE ${WAITING_WHERE}`, [shopId]);
    return Number(rows[0]?.n ?? 0);
  },

  /** Every shop's waiting and refused outbox rows, grouped by shop, table and status. */
  async unsent(): Promise<UnsentRow[]> {
    if (!isDesktop()) return [];
    const rows = await new HostDbAdapter().query(UNSENT_SQL, ["pending", "syncing", "conflict", "failed"]);
    return rows as unknown as UnsentRow[];
  },
};
