// The choices the log filters offer: the shop's payment methods and their kinds, read from the till's
// database (a browser offers none yet). Failures leave the choice empty; the list still loads.
import { SQLite } from "../db/registry";
import { isWebRuntime } from "../db/repo/conventions";
import { log } from "../log";

export interface Choice {
  id: string;
  label: string;
}

async function read(sql: string, params: Record<string, unknown>): Promise<Choice[]> {
  if (isWebRuntime()) return [];
  try {
    const db = await SQLite.getDb();
    return (await db.query(sql, params)).map((r) => ({ id: String(r.id), label: String(r.label ?? "") }));
  } catch (e) {
    log.warn("[SalesLogChoices]", e);
    return [];
  }
}

export const SalesLogChoices = {
  paymentMethods: (shopId: string) =>
    read("SELECT id, name AS label FROM shop_payment_methods WHERE shop_id = :shopId AND deleted_at IS NULL ORDER BY name, id", { shopId }),
  paymentMethodTypes: () => read("SELECT id, label FROM payment_method_types WHERE deleted_at IS NULL ORDER BY label, id", {}),
};
