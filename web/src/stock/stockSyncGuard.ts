// Before a batch is corrected: this computer's own sales from it must have reached the server, or
// the server's figure the correction starts from is not final. A batch waits for them while its local
// remaining quantity (unsent sales applied) is below the server's. Page thread only.
import { SQLite } from "../db/registry";
import { isWebRuntime, localRead } from "../db/repo/conventions";
import { ServerFirst } from "../db/repo/serverFirst";
import { qtyText, sameQty, STOCK_LIMITS } from "./stockRules";

export type SyncGuardOutcome =
  | { ok: true; remaining: number }
  | { ok: false; title: string; message: string; remaining: number | null };

interface LocalBatch {
  remaining: number;
  serverRemaining: number;
}

async function readBatch(batchId: string): Promise<LocalBatch | null> {
  return localRead("StockSyncGuard.readBatch", "Error getting item stock batches", async () => {
    const db = await SQLite.getDb();
    const rows = await db.query("SELECT qty_remaining, server_qty_remaining FROM stock_batches_effective WHERE id = ? AND deleted_at IS NULL", [batchId]);
    const r = rows[0];
    return r ? { remaining: Number(r.qty_remaining ?? 0), serverRemaining: Number(r.server_qty_remaining ?? 0) } : null;
  });
}

const waits = (b: LocalBatch) => b.remaining < b.serverRemaining - STOCK_LIMITS.qtyEpsilon;

export const StockSyncGuard = {
  /** Whether the batch `seen` (the quantity the person worked from) may be corrected now. */
  async check(shopId: string, batchId: string, seen: number): Promise<SyncGuardOutcome> {
    // A browser keeps no sales of its own; the server judges what it saw when the change is sent.
    if (isWebRuntime()) return { ok: true, remaining: seen };
    let batch = await readBatch(batchId);
    if (batch && waits(batch)) {
      // Sync at once, then look again.
      await ServerFirst.before(shopId);
      batch = await readBatch(batchId);
      if (batch && waits(batch)) {
        return {
          ok: false,
          title: "Sales still syncing",
          message: "Some sales on this computer haven't reached Brenvik yet, so this batch's number isn't final. Connect to the internet, then try again.",
          remaining: batch.remaining,
        };
      }
    }
    // A batch this computer never had is for the server to judge.
    if (!batch) return { ok: true, remaining: seen };
    if (!sameQty(batch.remaining, seen)) {
      return {
        ok: false,
        title: "This batch just changed",
        message: `It now has ${qtyText(batch.remaining)} left (you saw ${qtyText(seen)}), probably from a sale. Check your number and save again.`,
        remaining: batch.remaining,
      };
    }
    return { ok: true, remaining: batch.remaining };
  },
};
