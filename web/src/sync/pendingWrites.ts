// Reads of the outbox for the unsent-change counts. The web runtime has no outbox: it answers
// false, 0 and [] without a native call.
import { HostDbAdapter } from "../db/host";
import { isDesktop } from "../native/bridge";
import type { RefusedCodeRow, UnsentRow } from "./unsent";

// One row per shop, table and status, counting records rather than outbox rows: a record queued
// several times (its first write being sent while an edit of it waits, say) is one change. Each
// record counts once among the waiting ones (pending before syncing) and once among the refused ones
// (conflict before failed); a record with a change waiting and another refused shows in both, since
// each says something true of it. A sale's value counts only while the sale itself is stored and not
// deleted, once per sale: its whole total while the server has never had it, else only the payments
// on it still to send (a deposit taken on a sale sent earlier), which is the money not yet sent.
const UNSENT_SQL = `
WITH records AS (
  SELECT shop_id, table_name, row_id, refused,
         CASE WHEN refused = 0
              THEN CASE WHEN MAX(status = 'pending') = 1 THEN 'pending' ELSE 'syncing' END
              ELSE CASE WHEN MAX(status = 'conflict') = 1 THEN 'conflict' ELSE 'failed' END END AS status,
         MIN(created_at) AS oldest, MIN(id) AS first_id
  FROM (SELECT o.*, o.status NOT IN ('pending', 'syncing') AS refused FROM sync_outbox o WHERE o.status IN (?, ?, ?, ?))
  GROUP BY shop_id, table_name, row_id, refused
)
SELECT r.shop_id AS shop_id, s.name AS shop_name, r.table_name AS table_name, r.status AS status,
       COUNT(*) AS n, MIN(r.oldest) AS oldest,
       CASE WHEN r.table_name = 'sales' THEN COALESCE(SUM(
         CASE WHEN sa.sync_seq > 0 OR EXISTS (SELECT 1 FROM sync_outbox so WHERE so.table_name = 'sales' AND so.row_id = sa.id AND so.status = 'synced')
              THEN (SELECT SUM(t.amount) FROM transactions t
                    WHERE t.shop_id = sa.shop_id AND t.sales_id = sa.id AND t.deleted_at IS NULL AND EXISTS (
                      SELECT 1 FROM sync_outbox tx WHERE tx.table_name = 'transactions' AND tx.row_id = t.id AND tx.status IN ('pending', 'syncing')))
              ELSE sa.grand_total END), 0) END AS value
FROM records r
LEFT JOIN shops s ON s.id = r.shop_id
LEFT JOIN sales sa ON r.table_name = 'sales' AND sa.id = r.row_id AND sa.deleted_at IS NULL
GROUP BY r.shop_id, r.table_name, r.status
ORDER BY MIN(r.first_id)`;

// The codes the shop refused because another product holds them (the engine takes such a code back
// off this computer, so only its outbox row still says which product it was given to): one per code
// row, its latest refusal, newest first. The shop's sentence is kept as the row's error; an error that
// is only the refusal's code says nothing more.
const REFUSED_CODES_SQL = `
SELECT o.shop_id AS shop_id, json_extract(o.payload, '$.barcode') AS code,
       i.name || COALESCE(' · ' || v.name, '') AS product,
       CASE WHEN o.last_error IS o.issue_type THEN NULL ELSE o.last_error END AS why
FROM sync_outbox o
LEFT JOIN item_barcodes b ON b.id = o.row_id
LEFT JOIN inventory i ON i.id = COALESCE(json_extract(o.payload, '$.item_id'), b.item_id)
LEFT JOIN item_options v ON v.id = COALESCE(json_extract(o.payload, '$.option_id'), b.option_id)
WHERE o.id IN (SELECT MAX(id) FROM sync_outbox WHERE table_name = 'item_barcodes' AND status = 'failed' AND issue_type = ? AND json_valid(payload)
               GROUP BY row_id)
ORDER BY o.id DESC`;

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

  /** The codes the shop refused because another product holds them, with the product each was given to. */
  async refusedCodes(): Promise<RefusedCodeRow[]> {
    if (!isDesktop()) return [];
    const rows = await new HostDbAdapter().query(REFUSED_CODES_SQL, ["duplicate_barcode"]);
    return rows as unknown as RefusedCodeRow[];
  },
};
