// The choices the log filters offer: the shop's payment methods and their kinds, its sellers and
// locations, items by name, and a customer's name, read from the till's database (a browser offers
// none yet). Failures leave the choice empty; the list still loads.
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
  /** Everyone who holds a role in the shop. */
  sellers: (shopId: string) =>
    read(
      `SELECT DISTINCT u.id, u.full_name AS label FROM user_shop_roles r JOIN users u ON u.id = r.user_id
        WHERE r.shop_id = :shopId AND r.deleted_at IS NULL ORDER BY u.full_name, u.id`,
      { shopId },
    ),
  locations: (shopId: string) =>
    read("SELECT id, name AS label FROM shop_locations WHERE shop_id = :shopId AND deleted_at IS NULL ORDER BY name, id", { shopId }),
  /** Up to eight items whose name holds the text, ignoring case. */
  items: (shopId: string, text: string) =>
    read(
      `SELECT id, name AS label FROM inventory WHERE shop_id = :shopId AND deleted_at IS NULL AND instr(lower(name), :text) > 0
        ORDER BY name, id LIMIT 8`,
      { shopId, text: text.trim().toLowerCase() },
    ),
  /** The customer's name, or null when this till does not know them. */
  customerName: async (shopId: string, customerId: string): Promise<string | null> =>
    (await read("SELECT id, name AS label FROM customers WHERE shop_id = :shopId AND id = :customerId", { shopId, customerId }))[0]?.label ?? null,
};
