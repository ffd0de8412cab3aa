// One writer per table a sale touches. Each goes through the write path inside the caller's
// transaction, so every row gets its outbox row under the seller's turn and none is written alone.
import type { Payload, Writer } from "../sync/localStore";

export type SaleRow = Payload & { id: string; shop_id: string };

function upsert(w: Writer, shopId: string, tableName: string, row: Payload & { id: string }, isNew = false): Promise<void> {
  return w.write({ shopId, tableName, operation: "upsert", rowId: row.id, payload: row, isNew });
}

// A new sale's rows carry ids made for them, so none is read back before it is written.
async function each(w: Writer, shopId: string, tableName: string, rows: readonly (Payload & { id: string })[]): Promise<void> {
  for (const row of rows) await upsert(w, shopId, tableName, row, true);
}

export const SaleWriters = {
  createSale: (w: Writer, row: SaleRow) => upsert(w, row.shop_id, "sales", row, true),
  createSoldItems: (w: Writer, shopId: string, rows: readonly SaleRow[]) => each(w, shopId, "sold_items", rows),
  writeStockMovements: (w: Writer, shopId: string, rows: readonly SaleRow[]) => each(w, shopId, "stock_ledger", rows),
  createTransactions: (w: Writer, shopId: string, rows: readonly SaleRow[]) => each(w, shopId, "transactions", rows),
  createReminder: (w: Writer, row: SaleRow) => upsert(w, row.shop_id, "reminders", row, true),
  /** A later deposit: the sale's new deposit and who changed it; the schema's trigger derives what is due. */
  updateDeposit: (w: Writer, shopId: string, saleId: string, deposit: number, updatedBy: string) =>
    upsert(w, shopId, "sales", { id: saleId, deposit, updated_by: updatedBy }),
};
