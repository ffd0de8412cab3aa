// How many of a shop's outbox rows are still waiting to be sent. Page thread only; no state.
import { SQLite } from "../db/registry";

export async function countUnsentRows(shopId: string): Promise<number> {
  const db = await SQLite.getDb();
  const row = await db.queryOne("SELECT COUNT(*) AS n FROM sync_outbox WHERE shop_id = ? AND status IN ('pending', 'syncing')", [
    shopId,
  ]);
  return Number(row?.n ?? 0);
}
