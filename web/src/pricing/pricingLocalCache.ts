// The till's own copy of price tiers: reading a product's tiers and the offered measurements from the
// shop database, and copying a tier the server just confirmed into it so the till sells at the new
// price before the sync brings the same row. Page thread only; desktop only, once the local database
// is set up. The copy writes `item_pricing` directly, never through the outbox: the server already
// holds the change. Its failures are logged and ignored, since the server's row arrives by sync anyway.
import { localEventBus } from "../db/buses";
import { HostDbAdapter } from "../db/host";
import { SQLite } from "../db/registry";
import { log } from "../log";
import { isDesktop } from "../native/bridge";
import { orderTiers, readTier, type Measurement } from "./pricingApi";
import type { PriceTier } from "./priceTierRules";

/** A copied row is stamped older than any server row, so the synced row always wins. */
const NEVER = "1970-01-01T00:00:00.000Z";

const available = () => isDesktop() && SQLite.configured;

async function write(what: string, sql: string, values: unknown[]): Promise<void> {
  if (!available()) return;
  try {
    await new HostDbAdapter().execute(sql, values);
    localEventBus.emit("item_pricing");
  } catch (e) {
    log.warn(`Local price cache: ${what} failed`, e);
  }
}

export const PricingLocalCache = {
  available,

  put(shopId: string, tier: PriceTier): Promise<void> {
    return write(
      "put",
      `INSERT INTO item_pricing (id, shop_id, item_id, option_id, measurement_id, multiplier, cost_price, selling_price, is_base, created_at, updated_at, deleted_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL)
       ON CONFLICT(id) DO UPDATE SET multiplier = excluded.multiplier, cost_price = excluded.cost_price,
         selling_price = excluded.selling_price, deleted_at = NULL`,
      [
        tier.id, shopId, tier.itemId, tier.optionId, tier.measurementId, tier.multiplier, tier.costPrice, tier.sellingPrice,
        tier.isBase ? 1 : 0, new Date().toISOString(), NEVER,
      ],
    );
  },

  remove(tierId: string): Promise<void> {
    return write("remove", "UPDATE item_pricing SET deleted_at = ? WHERE id = ? AND deleted_at IS NULL", [new Date().toISOString(), tierId]);
  },

  /** The live tiers of the product, or of exactly that variant (no variant matching no variant). */
  async tiers(shopId: string, itemId: string, optionId: string | null): Promise<PriceTier[]> {
    const rows = await new HostDbAdapter().query(
      `SELECT p.id, p.item_id, p.option_id, p.measurement_id, COALESCE(m.name, '') AS measurement_name,
              p.multiplier, p.cost_price, p.selling_price, p.is_base
         FROM item_pricing p LEFT JOIN measurements m ON m.id = p.measurement_id AND m.deleted_at IS NULL
        WHERE p.shop_id = ? AND p.item_id = ? AND p.option_id IS ? AND p.deleted_at IS NULL`,
      [shopId, itemId, optionId],
    );
    return orderTiers(rows.map(readTier).filter((t): t is PriceTier => t !== null));
  },

  /** The shop's own measurements and the system ones, live; system ones first, then by name. */
  async measurements(shopId: string): Promise<Measurement[]> {
    const rows = await new HostDbAdapter().query(
      `SELECT id, name, is_system FROM measurements
        WHERE deleted_at IS NULL AND (shop_id = ? OR shop_id IS NULL)
        ORDER BY is_system DESC, name COLLATE NOCASE, id`,
      [shopId],
    );
    return rows.map((r) => ({ id: String(r.id), name: String(r.name ?? ""), isSystem: Number(r.is_system) === 1 }));
  },
};
