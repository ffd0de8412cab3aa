// The figures the setup checklist needs, from the till's own database: active products, the shop's
// payment methods, members, and whether a first sale was made. A browser has no till database and
// asks the server for the payment methods only; the other counts stay unknown there.
import { SQLite } from "../db/registry";
import { isWebRuntime } from "../db/repo/conventions";
import { PaymentMethodsRemoteRepo } from "../payments/paymentMethodsRepo";
import { PrinterPrefs } from "../printing/printerPrefs";
import { FIRST_SALE_WINDOW_MS, type SetupCounts } from "./setupChecklistRules";

async function count(sql: string, shopId: string): Promise<number | null> {
  try {
    const db = await SQLite.getDb();
    const row = await db.queryOne(sql, { shop: shopId });
    return Number(row?.n ?? 0);
  } catch {
    return null;
  }
}

export const SetupCountsRepo = {
  async counts(shopId: string): Promise<SetupCounts> {
    const printer = PrinterPrefs.get() !== null;
    if (isWebRuntime()) {
      const methods = await PaymentMethodsRemoteRepo.list(shopId).then((m) => m.length, () => null);
      return { products: null, paymentMethods: methods, members: null, printer };
    }
    const [products, paymentMethods, members] = await Promise.all([
      count("SELECT COUNT(*) AS n FROM inventory WHERE shop_id = :shop AND deleted_at IS NULL AND is_active = 1", shopId),
      // Every method of the shop: one added here counts before anyone is assigned to it.
      count("SELECT COUNT(*) AS n FROM shop_payment_methods WHERE shop_id = :shop AND deleted_at IS NULL", shopId),
      count("SELECT COUNT(DISTINCT user_id) AS n FROM shop_members WHERE shop_id = :shop AND deleted_at IS NULL", shopId),
    ]);
    return { products, paymentMethods, members, printer };
  },

  /** How many live sales the shop made in the last 31 days, counting no further than 2. */
  async recentSales(shopId: string, now = Date.now()): Promise<number> {
    const db = await SQLite.getDb();
    const rows = await db.query("SELECT id FROM sales WHERE shop_id = :shop AND deleted_at IS NULL AND created_at >= :since LIMIT 2", {
      shop: shopId, since: new Date(now - FIRST_SALE_WINDOW_MS).toISOString(),
    });
    return rows.length;
  },
};
