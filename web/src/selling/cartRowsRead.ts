// The till's product rows with their price tiers and running offers, read in one statement: a scan
// at the till waits for one native round trip, not one per kind of row. The statement's parts (the
// rows, their tiers, their offers) share one column list, so a part fills its own columns and leaves
// the others NULL; money comes back as the database's own numbers, never through JSON text. Every
// value is a bound parameter.
import type { Row } from "../native/bridge";
import { SQLite } from "../db/registry";
import { resolveTaxMode } from "./taxAndTotals";
import { SelectorCampaigns, type ItemOffer, type OfferRow } from "./cartOffers";
import type { PricingTier, SelectorItem } from "./cartTypes";

const num = (v: unknown, d = 0) => (v == null || !Number.isFinite(Number(v)) ? d : Number(v));
const str = (v: unknown) => (v == null ? null : String(v));

// Stock at the location: a variant item counts its live variants, any other item its own balance.
export const QTY = `CASE WHEN i.has_options = 1 THEN
    (SELECT COALESCE(SUM(b.quantity), 0) FROM stock_balance_lc b JOIN item_options o ON o.id = b.option_id
      WHERE b.shop_id = :shop AND b.item_id = i.id AND (:loc IS NULL OR b.location_id = :loc) AND o.is_active = 1 AND o.deleted_at IS NULL)
  ELSE (SELECT COALESCE(SUM(b.quantity), 0) FROM stock_balance_lc b
      WHERE b.shop_id = :shop AND b.item_id = i.id AND b.option_id IS NULL AND (:loc IS NULL OR b.location_id = :loc)) END`;

const OWN_BASE = (col: string) => `(SELECT p.${col} FROM item_pricing p
  WHERE p.shop_id = :shop AND p.item_id = i.id AND p.option_id IS NULL AND p.is_base = 1 AND p.deleted_at IS NULL LIMIT 1)`;

const VARIANT_BASE = (agg: string, col: string) => `(SELECT ${agg}(p.${col}) FROM item_pricing p JOIN item_options o ON o.id = p.option_id
  WHERE p.shop_id = :shop AND p.item_id = i.id AND p.is_base = 1 AND p.deleted_at IS NULL AND o.is_active = 1 AND o.deleted_at IS NULL)`;

export const PRICE = `COALESCE(CASE WHEN i.has_options = 1 THEN ${VARIANT_BASE("AVG", "selling_price")} ELSE ${OWN_BASE("selling_price")} END, 0)`;

/** Campaigns running at :now. */
export const RUNNING = `c.deleted_at IS NULL AND c.status IN ('scheduled', 'active')
  AND (c.starts_at IS NULL OR julianday(c.starts_at) <= julianday(:now))
  AND (c.ends_at IS NULL OR julianday(c.ends_at) > julianday(:now))`;

/** The item `i` has a balance row at the location (any location when :loc is NULL). */
export const STOCKED = `EXISTS (SELECT 1 FROM stock_balance_lc b WHERE b.shop_id = :shop AND b.item_id = i.id AND (:loc IS NULL OR b.location_id = :loc))`;

const SHOP_MODE = `(SELECT s.tax_mode FROM shop_settings s WHERE s.shop_id = :shop AND s.deleted_at IS NULL LIMIT 1)`;

const COLUMNS = [
  "part", "ord", "id", "name", "item_id", "option_id", "product_name", "option_type", "has_options", "tax_rate", "tax_mode",
  "low_stock_alert", "shop_tax_mode", "own_price", "own_cost", "var_price", "var_cost", "var_min", "var_max", "sku", "qty",
  "img_path", "img_blurhash", "category_id", "has_other_prices", "multiplier", "selling_price", "cost_price", "is_base",
  "measurement_name", "campaign_id", "discount_type", "discount_value", "item_type", "item_value", "ends_at", "buy_qty",
  "free_qty", "stocked",
] as const;
type Column = (typeof COLUMNS)[number];

/** One part of the compound statement: its own columns, NULL for the rest. */
function part(cols: Partial<Record<Column, string>>, from: string): string {
  return `SELECT ${COLUMNS.map((c) => `${cols[c] ?? "NULL"} AS ${c}`).join(", ")} ${from}`;
}

const ITEM: Partial<Record<Column, string>> = {
  part: "'item'", ord: "w.ord", id: "i.id", name: "i.name", item_id: "i.id", has_options: "i.has_options", tax_rate: "i.tax_rate",
  tax_mode: "i.tax_mode", low_stock_alert: "i.low_stock_alert", shop_tax_mode: SHOP_MODE,
  own_price: OWN_BASE("selling_price"), own_cost: OWN_BASE("cost_price"),
  var_price: VARIANT_BASE("AVG", "selling_price"), var_cost: VARIANT_BASE("AVG", "cost_price"),
  var_min: VARIANT_BASE("MIN", "selling_price"), var_max: VARIANT_BASE("MAX", "selling_price"),
  sku: `COALESCE((SELECT b.barcode FROM item_barcodes b WHERE b.shop_id = :shop AND b.item_id = i.id AND b.option_id IS NULL
    AND b.is_primary = 1 AND b.deleted_at IS NULL LIMIT 1), i.barcode)`,
  qty: QTY,
  // By the item's own index: a test on the type alone would read every picture of the shop.
  img_path: `(SELECT a.base_path FROM product_assets a WHERE a.shop_id = :shop AND a.item_id = i.id AND +a.type = 'image' AND a.deleted_at IS NULL
    ORDER BY a.is_primary DESC, a.position ASC LIMIT 1)`,
  img_blurhash: `(SELECT a.blurhash FROM product_assets a WHERE a.shop_id = :shop AND a.item_id = i.id AND +a.type = 'image' AND a.deleted_at IS NULL
    ORDER BY a.is_primary DESC, a.position ASC LIMIT 1)`,
  category_id: `(SELECT l.category_id FROM item_category_lists l WHERE l.shop_id = :shop AND l.item_id = i.id AND l.deleted_at IS NULL
    ORDER BY l.created_at DESC, l.id DESC LIMIT 1)`,
  has_other_prices: `EXISTS (SELECT 1 FROM item_pricing p WHERE p.shop_id = :shop AND p.item_id = i.id AND p.option_id IS NULL
    AND p.is_base = 0 AND p.deleted_at IS NULL)`,
};

const VARIANT: Partial<Record<Column, string>> = {
  part: "'variant'", ord: "w.ord", id: "o.id", name: "o.name", item_id: "o.item_id", option_type: "o.option_type", product_name: "i.name",
  tax_rate: "i.tax_rate", tax_mode: "i.tax_mode", low_stock_alert: "i.low_stock_alert", shop_tax_mode: SHOP_MODE,
  own_price: `(SELECT p.selling_price FROM item_pricing p WHERE p.shop_id = :shop AND p.item_id = o.item_id AND p.option_id = o.id AND p.is_base = 1 AND p.deleted_at IS NULL LIMIT 1)`,
  own_cost: `(SELECT p.cost_price FROM item_pricing p WHERE p.shop_id = :shop AND p.item_id = o.item_id AND p.option_id = o.id AND p.is_base = 1 AND p.deleted_at IS NULL LIMIT 1)`,
  sku: `(SELECT b.barcode FROM item_barcodes b WHERE b.shop_id = :shop AND b.item_id = o.item_id AND b.option_id = o.id AND b.deleted_at IS NULL
    ORDER BY b.is_primary DESC, b.created_at ASC LIMIT 1)`,
  qty: `(SELECT COALESCE(SUM(b.quantity), 0) FROM stock_balance_lc b WHERE b.shop_id = :shop AND b.item_id = o.item_id AND b.option_id = o.id
    AND (:loc IS NULL OR b.location_id = :loc))`,
  has_other_prices: `EXISTS (SELECT 1 FROM item_pricing p WHERE p.shop_id = :shop AND p.item_id = o.item_id AND p.option_id = o.id AND p.is_base = 0 AND p.deleted_at IS NULL)`,
};

// Price rows by multiplier ascending, base first; numbered so that each row's list keeps that order.
const TIER = (owner: "item_id" | "option_id"): Partial<Record<Column, string>> => ({
  part: owner === "item_id" ? "'tier'" : "'variant_tier'",
  ord: "ROW_NUMBER() OVER (ORDER BY p.multiplier ASC, p.is_base DESC, p.id ASC)",
  id: "p.id", item_id: "p.item_id", option_id: "p.option_id", multiplier: "p.multiplier", selling_price: "p.selling_price",
  cost_price: "p.cost_price", is_base: "p.is_base", measurement_name: "COALESCE(m.name, '')",
});

const OFFER: Partial<Record<Column, string>> = {
  part: "'offer'", ord: "0", item_id: "ci.item_id", campaign_id: "c.id", discount_type: "c.discount_type", discount_value: "c.discount_value",
  item_type: "ci.discount_type", item_value: "ci.discount_value", ends_at: "c.ends_at", buy_qty: "c.buy_qty", free_qty: "c.free_qty",
};

/**
 * Which rows to read, as SQL producing `id` and `ord` (the order the rows come back in): `items` over
 * inventory ids, `variants` over option ids. `ctes` are written before them and may be used by both.
 */
export interface WantedRows {
  items?: string;
  variants?: string;
  ctes?: string;
  /** Extra parts of the statement, written with `extraPart`, returned untouched. */
  extra?: string[];
}

/** An extra part of the statement (its own columns, NULL for the rest). */
export const extraPart = part;

/** Live variants of active items; `where` narrows them. Numbered by name ignoring case, then id. */
export function liveVariants(where: string): string {
  return `SELECT o.id, ROW_NUMBER() OVER (ORDER BY o.name COLLATE NOCASE ASC, o.id ASC) AS ord
    FROM item_options o JOIN inventory i ON i.id = o.item_id
    WHERE o.shop_id = :shop AND o.deleted_at IS NULL AND o.is_active = 1 AND i.deleted_at IS NULL AND ${where}`;
}

/** The statement reading the wanted rows with their tiers and offers; :shop, :loc and :now are bound by the caller. */
export function rowsStatement(w: WantedRows): string {
  const ctes = [
    ...(w.ctes ? [w.ctes] : []),
    `want_items AS MATERIALIZED (${w.items ?? "SELECT NULL AS id, NULL AS ord WHERE 0"})`,
    `want_variants AS MATERIALIZED (${w.variants ?? "SELECT NULL AS id, NULL AS ord WHERE 0"})`,
  ];
  // Each part starts from the few wanted rows (CROSS JOIN keeps that order) and reaches the rest by
  // their indexes: the planner cannot tell that a materialised list holds one row or twenty.
  const parts = [
    ...(w.extra ?? []),
    part(ITEM, "FROM want_items w CROSS JOIN inventory i ON i.id = w.id WHERE i.shop_id = :shop"),
    part(VARIANT, `FROM want_variants w CROSS JOIN item_options o ON o.id = w.id CROSS JOIN inventory i ON i.id = o.item_id
      WHERE o.shop_id = :shop AND o.deleted_at IS NULL AND o.is_active = 1 AND i.deleted_at IS NULL`),
    part(TIER("item_id"), `FROM want_items w CROSS JOIN item_pricing p ON p.shop_id = :shop AND p.item_id = w.id LEFT JOIN measurements m ON m.id = p.measurement_id
      WHERE p.option_id IS NULL AND p.deleted_at IS NULL`),
    part(TIER("option_id"), `FROM want_variants w CROSS JOIN item_options o ON o.id = w.id
      CROSS JOIN item_pricing p ON p.shop_id = :shop AND p.item_id = o.item_id AND p.option_id = o.id LEFT JOIN measurements m ON m.id = p.measurement_id
      WHERE p.deleted_at IS NULL`),
    // A variant carries its item's offers.
    part(OFFER, `FROM (SELECT id FROM want_items UNION SELECT o.item_id FROM want_variants v CROSS JOIN item_options o ON o.id = v.id) w
      CROSS JOIN shop_campaign_items ci ON ci.item_id = w.id JOIN shop_campaigns c ON c.id = ci.campaign_id
      WHERE ci.shop_id = :shop AND ci.deleted_at IS NULL AND ${RUNNING}`),
  ];
  return `WITH ${ctes.join(",\n")}\n${parts.join("\nUNION ALL ")}\nORDER BY part, ord`;
}

/** A pack price row as the cart prices it. */
export function tierOf(r: Row): PricingTier {
  return {
    id: String(r.id),
    multiplier: num(r.multiplier, 1),
    selling_price: num(r.selling_price),
    cost: num(r.cost_price),
    name: String(r.measurement_name ?? ""),
    is_base: num(r.is_base) === 1,
  };
}

function offerOf(r: Row): OfferRow {
  return {
    itemId: String(r.item_id),
    campaignId: String(r.campaign_id),
    campaignType: str(r.discount_type),
    campaignValue: r.discount_value == null ? null : num(r.discount_value),
    itemType: str(r.item_type),
    itemValue: r.item_value == null ? null : num(r.item_value),
    endsAt: str(r.ends_at),
    buyQty: r.buy_qty == null ? null : num(r.buy_qty),
    freeQty: r.free_qty == null ? null : num(r.free_qty),
  };
}

function itemOf(r: Row, tiers: PricingTier[], offer: ItemOffer): SelectorItem {
  const hasVariants = num(r.has_options) === 1;
  return {
    id: String(r.id),
    name: String(r.name ?? ""),
    price: num(hasVariants ? r.var_price : r.own_price),
    cost: num(hasVariants ? r.var_cost : r.own_cost),
    priceMin: hasVariants && r.var_min != null ? num(r.var_min) : null,
    priceMax: hasVariants && r.var_max != null ? num(r.var_max) : null,
    sku: str(r.sku),
    hasVariants,
    qty: num(r.qty),
    taxRate: num(r.tax_rate),
    taxMode: resolveTaxMode(str(r.tax_mode), str(r.shop_tax_mode)),
    img_path: str(r.img_path),
    img_blurhash: str(r.img_blurhash),
    categoryId: str(r.category_id),
    stockAlert: num(r.low_stock_alert),
    hasOtherPrices: num(r.has_other_prices) === 1,
    pricingTiers: tiers,
    ...offer,
  };
}

function variantOf(r: Row, tiers: PricingTier[], offer: ItemOffer): SelectorItem {
  return {
    id: String(r.id),
    name: String(r.name ?? ""),
    price: num(r.own_price),
    cost: num(r.own_cost),
    priceMin: null,
    priceMax: null,
    sku: str(r.sku),
    hasVariants: false,
    qty: num(r.qty),
    taxRate: num(r.tax_rate),
    taxMode: resolveTaxMode(str(r.tax_mode), str(r.shop_tax_mode)),
    img_path: null,
    img_blurhash: null,
    categoryId: null,
    stockAlert: num(r.low_stock_alert),
    hasOtherPrices: num(r.has_other_prices) === 1,
    pricingTiers: tiers,
    ...offer,
    productId: String(r.item_id),
    productName: String(r.product_name ?? ""),
    variantType: str(r.option_type) || "custom",
  };
}

export interface ReadRows {
  items: SelectorItem[];
  variants: SelectorItem[];
  /** The extra parts' rows, by their `part`. */
  extra: Map<string, Row[]>;
}

const push = <K, V>(m: Map<K, V[]>, k: K, v: V) => {
  const list = m.get(k);
  if (list) list.push(v);
  else m.set(k, [v]);
};

/** Runs `rowsStatement(w)` and builds the rows, each in its `ord` order, with its tiers and offer. */
export async function readRows(w: WantedRows, params: Record<string, unknown>, now: number): Promise<ReadRows> {
  const db = await SQLite.getDb();
  const rows = await db.query(rowsStatement(w), { ...params, now: new Date(now).toISOString() });
  const items: Row[] = [];
  const variants: Row[] = [];
  const tiers = new Map<string, PricingTier[]>();
  const variantTiers = new Map<string, PricingTier[]>();
  const offers = new Map<string, OfferRow[]>();
  const extra = new Map<string, Row[]>();
  for (const r of rows) {
    if (r.part === "item") items.push(r);
    else if (r.part === "variant") variants.push(r);
    else if (r.part === "tier") push(tiers, String(r.item_id), tierOf(r));
    else if (r.part === "variant_tier") push(variantTiers, String(r.option_id), tierOf(r));
    else if (r.part === "offer") push(offers, String(r.item_id), offerOf(r));
    else push(extra, String(r.part), r);
  }
  return {
    items: items.map((r) => {
      const id = String(r.id);
      // The campaign's base: the item's own base price, else its cheapest variant's.
      const base = r.own_price != null ? num(r.own_price) : num(r.var_min);
      return itemOf(r, tiers.get(id) ?? [], SelectorCampaigns.choose(offers.get(id) ?? [], base));
    }),
    variants: variants.map((r) =>
      variantOf(r, variantTiers.get(String(r.id)) ?? [], SelectorCampaigns.choose(offers.get(String(r.item_id)) ?? [], num(r.own_price))),
    ),
    extra,
  };
}
