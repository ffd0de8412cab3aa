// A recorded sale as the change dialogs show it, read from the till's database; for a sale the till
// does not hold (older than what it keeps) and in a browser, which has none, the server's copy.
// Page thread only; stateless.
import { SQLite } from "../db/registry";
import type { HostDbAdapter } from "../db/host";
import { isWebRuntime } from "../db/repo/conventions";
import { SalesListRemoteRepo } from "../salesLog/salesLogRepo";
import type { EditableLine, StoredSale } from "./saleEditRules";

export interface ChangeableSale extends StoredSale {
  id: string;
  receiptNo: string;
  grandTotal: number;
  amountDue: number;
  lines: Array<EditableLine & { lineNote: string | null }>;
}

const SALE_SQL = `SELECT id, receipt_no, total_price, discount, tax_amount, profit, deposit, grand_total, amount_due
FROM sales WHERE id = ? AND shop_id = ? AND deleted_at IS NULL`;

const LINES_SQL = `SELECT si.id AS id, si.quantity AS quantity, si.free_qty AS free_qty, si.total_price AS total_price,
  si.total_profit AS total_profit, si.tax_rate AS tax_rate, si.tax_mode_used AS tax_mode_used, si.line_note AS line_note,
  COALESCE(inv.name, si.item_details, 'Item') AS name, o.name AS variant
FROM sold_items si
LEFT JOIN inventory inv ON inv.id = si.item_id
LEFT JOIN item_options o ON o.id = si.option_id
WHERE si.sales_id = ? AND si.deleted_at IS NULL
ORDER BY si.created_at, si.id`;

const num = (v: unknown) => Number(v ?? 0) || 0;

export const SaleChangeData = {
  /** The sale and its lines; null when the till has no such sale (deleted, or never here). */
  async load(shopId: string, saleId: string, db?: HostDbAdapter): Promise<ChangeableSale | null> {
    if (isWebRuntime()) return remoteSale(shopId, saleId);
    db ??= SQLite.getLocalStore().db;
    const sale = (await db.query(SALE_SQL, [saleId, shopId]))[0];
    if (!sale) return (await heldHere(db, shopId, saleId)) ? null : remoteSale(shopId, saleId);
    const lines = await db.query(LINES_SQL, [saleId]);
    return {
      id: String(sale.id), receiptNo: String(sale.receipt_no ?? ""), total_price: num(sale.total_price), discount: num(sale.discount),
      tax_amount: num(sale.tax_amount), profit: num(sale.profit), deposit: num(sale.deposit), grandTotal: num(sale.grand_total),
      amountDue: num(sale.amount_due),
      lines: lines.map((l) => ({
        id: String(l.id), quantity: num(l.quantity), free_qty: num(l.free_qty), total_price: num(l.total_price), total_profit: num(l.total_profit),
        tax_rate: num(l.tax_rate), tax_mode_used: (l.tax_mode_used as string | null) ?? null, name: String(l.name), variant: (l.variant as string | null) ?? null,
        lineNote: (l.line_note as string | null) ?? null,
      })),
    };
  },
};

/** Whether the till's database has the sale at all, deleted or not. */
export async function heldHere(db: HostDbAdapter, shopId: string, saleId: string): Promise<boolean> {
  return (await db.query("SELECT 1 AS here FROM sales WHERE id = ? AND shop_id = ?", [saleId, shopId])).length > 0;
}

async function remoteSale(shopId: string, saleId: string): Promise<ChangeableSale | null> {
  const d = await SalesListRemoteRepo.getSaleDetail(shopId, saleId);
  if (!d) return null;
  const s = d.sale;
  return {
    id: s.id, receiptNo: s.receipt_no, total_price: num(s.total_price), discount: num(s.discount), tax_amount: num(s.tax_amount),
    profit: num(s.profit), deposit: num(s.deposit), grandTotal: num(s.grand_total), amountDue: num(s.outstanding),
    lines: d.items.map((l) => ({
      id: l.id, quantity: num(l.quantity), free_qty: num(l.free_qty), total_price: num(l.total_price), total_profit: num(l.total_profit),
      tax_rate: num(l.tax_rate), tax_mode_used: l.tax_mode_used ?? null, name: l.item_name || "Item", variant: l.option_name ?? null,
      lineNote: l.line_note ?? null,
    })),
  };
}
