// The till's product list, variants, barcode look-up and price rows, read from the shop database.
// Every value is a bound parameter; sort kinds map to fixed SQL.
import type { Row } from "../native/bridge";
import { buildFts5MatchQuery } from "../db/search";
import { SQLite } from "../db/registry";
import { localFailure, pageOf, type Page } from "../db/repo/conventions";
import { resolveTaxMode } from "./taxAndTotals";
import { SelectorCampaigns, type ItemOffer, type OfferRow } from "./cartOffers";
import { SelectorSortRules, type SelectorSort, type SortKind } from "./cartSort";
import type { CartKind, PricingTier, SelectorItem } from "./cartTypes";

export const PRODUCT_PAGE_SIZE = 20;
const READ_FAILED = "Couldn't read products on this device";
const DAY_MS = 86_400_000;

export interface SalesProductsQuery {
  shopId: string;
  /** The selected location; null reads every location. */
  locationId: string | null;
  kind: CartKind;
  page?: number;
  search?: string | null;
  barcode?: string | null;
  brandId?: string | null;
  categoryIds?: readonly string[];
  /** Only these items (the favourites strip). */
  ids?: readonly string[] | null;
  onSale?: boolean;
  /** null: the cart kind's default. */
  sort?: SelectorSort | null;
}

const num = (v: unknown, d = 0) => (v == null || !Number.isFinite(Number(v)) ? d : Number(v));
const str = (v: unknown) => (v == null ? null : String(v));

// Stock at the location: a variant item counts its live variants, any other item its own balance.
const QTY = `CASE WHEN i.has_options = 1 THEN
    (SELECT COALESCE(SUM(b.quantity), 0) FROM stock_balance_lc b JOIN item_options o ON o.id = b.option_id
      WHERE b.shop_id = :shop AND b.item_id = i.id AND (:loc IS NULL OR b.location_id = :loc) AND o.is_active = 1 AND o.deleted_at IS NULL)
  ELSE (SELECT COALESCE(SUM(b.quantity), 0) FROM stock_balance_lc b
      WHERE b.shop_id = :shop AND b.item_id = i.id AND b.option_id IS NULL AND (:loc IS NULL OR b.location_id = :loc)) END`;

const OWN_BASE = (col: string) => `(SELECT p.${col} FROM item_pricing p
  WHERE p.shop_id = :shop AND p.item_id = i.id AND p.option_id IS NULL AND p.is_base = 1 AND p.deleted_at IS NULL LIMIT 1)`;

const VARIANT_BASE = (agg: string, col: string) => `(SELECT ${agg}(p.${col}) FROM item_pricing p JOIN item_options o ON o.id = p.option_id
  WHERE p.shop_id = :shop AND p.item_id = i.id AND p.is_base = 1 AND p.deleted_at IS NULL AND o.is_active = 1 AND o.deleted_at IS NULL)`;

const PRICE = `COALESCE(CASE WHEN i.has_options = 1 THEN ${VARIANT_BASE("AVG", "selling_price")} ELSE ${OWN_BASE("selling_price")} END, 0)`;

const SOLD_30D = `(SELECT COALESCE(SUM(s.qty_sold), 0) FROM item_daily_summary s
  WHERE s.shop_id = :shop AND s.item_id = i.id AND s.deleted_at IS NULL AND s.date >= :since)`;

const SORT_SQL: Record<SortKind, string> = { name: "i.name", price: PRICE, qty: QTY, best_selling: SOLD_30D };

const RUNNING = `c.deleted_at IS NULL AND c.status IN ('scheduled', 'active')
  AND (c.starts_at IS NULL OR julianday(c.starts_at) <= julianday(:now))
  AND (c.ends_at IS NULL OR julianday(c.ends_at) > julianday(:now))`;

const ON_SALE = `EXISTS (SELECT 1 FROM shop_campaign_items ci JOIN shop_campaigns c ON c.id = ci.campaign_id
  WHERE ci.shop_id = :shop AND ci.item_id = i.id AND ci.deleted_at IS NULL AND ${RUNNING})`;

const STOCKED = `EXISTS (SELECT 1 FROM stock_balance_lc b WHERE b.shop_id = :shop AND b.item_id = i.id AND (:loc IS NULL OR b.location_id = :loc))`;

const SHOP_MODE = `(SELECT s.tax_mode FROM shop_settings s WHERE s.shop_id = :shop AND s.deleted_at IS NULL LIMIT 1)`;

const ITEM_FIELDS = `i.id, i.name, i.has_options, i.tax_rate, i.tax_mode, i.low_stock_alert, ${SHOP_MODE} AS shop_tax_mode,
  ${OWN_BASE("selling_price")} AS own_price, ${OWN_BASE("cost_price")} AS own_cost,
  ${VARIANT_BASE("AVG", "selling_price")} AS var_price, ${VARIANT_BASE("AVG", "cost_price")} AS var_cost,
  ${VARIANT_BASE("MIN", "selling_price")} AS var_min, ${VARIANT_BASE("MAX", "selling_price")} AS var_max,
  COALESCE((SELECT b.barcode FROM item_barcodes b WHERE b.shop_id = :shop AND b.item_id = i.id AND b.option_id IS NULL
    AND b.is_primary = 1 AND b.deleted_at IS NULL LIMIT 1), i.barcode) AS sku,
  ${QTY} AS qty,
  (SELECT a.base_path FROM product_assets a WHERE a.item_id = i.id AND a.type = 'image' AND a.deleted_at IS NULL
    ORDER BY a.is_primary DESC, a.position ASC LIMIT 1) AS img_path,
  (SELECT a.blurhash FROM product_assets a WHERE a.item_id = i.id AND a.type = 'image' AND a.deleted_at IS NULL
    ORDER BY a.is_primary DESC, a.position ASC LIMIT 1) AS img_blurhash,
  (SELECT l.category_id FROM item_category_lists l WHERE l.shop_id = :shop AND l.item_id = i.id AND l.deleted_at IS NULL
    ORDER BY l.created_at DESC, l.id DESC LIMIT 1) AS category_id,
  EXISTS (SELECT 1 FROM item_pricing p WHERE p.shop_id = :shop AND p.item_id = i.id AND p.option_id IS NULL
    AND p.is_base = 0 AND p.deleted_at IS NULL) AS has_other_prices`;

const VARIANT_FIELDS = `o.id, o.name, o.item_id, o.option_type, i.name AS product_name, i.tax_rate, i.tax_mode, i.low_stock_alert,
  ${SHOP_MODE} AS shop_tax_mode,
  (SELECT p.selling_price FROM item_pricing p WHERE p.shop_id = :shop AND p.option_id = o.id AND p.is_base = 1 AND p.deleted_at IS NULL LIMIT 1) AS own_price,
  (SELECT p.cost_price FROM item_pricing p WHERE p.shop_id = :shop AND p.option_id = o.id AND p.is_base = 1 AND p.deleted_at IS NULL LIMIT 1) AS own_cost,
  (SELECT b.barcode FROM item_barcodes b WHERE b.shop_id = :shop AND b.item_id = o.item_id AND b.option_id = o.id AND b.deleted_at IS NULL
    ORDER BY b.is_primary DESC, b.created_at ASC LIMIT 1) AS sku,
  (SELECT COALESCE(SUM(b.quantity), 0) FROM stock_balance_lc b WHERE b.shop_id = :shop AND b.item_id = o.item_id AND b.option_id = o.id
    AND (:loc IS NULL OR b.location_id = :loc)) AS qty,
  EXISTS (SELECT 1 FROM item_pricing p WHERE p.shop_id = :shop AND p.option_id = o.id AND p.is_base = 0 AND p.deleted_at IS NULL) AS has_other_prices`;

const idsJson = (ids: readonly string[]) => JSON.stringify([...ids]);

async function query(sql: string, params: Record<string, unknown>): Promise<Row[]> {
  const db = await SQLite.getDb();
  return db.query(sql, params);
}

function tierOf(r: Row): PricingTier {
  return {
    id: String(r.id),
    multiplier: num(r.multiplier, 1),
    selling_price: num(r.selling_price),
    cost: num(r.cost_price),
    name: String(r.measurement_name ?? ""),
    is_base: num(r.is_base) === 1,
  };
}

/** Every price row of the items, or of the variants, by multiplier ascending, keyed by item or variant id. */
async function tiersOf(shop: string, ids: readonly string[], variants: boolean): Promise<Map<string, PricingTier[]>> {
  const out = new Map<string, PricingTier[]>();
  if (ids.length === 0) return out;
  const key = variants ? "p.option_id" : "p.item_id";
  const rows = await query(
    `SELECT p.id, p.item_id, p.option_id, p.multiplier, p.selling_price, p.cost_price, p.is_base, COALESCE(m.name, '') AS measurement_name
       FROM item_pricing p LEFT JOIN measurements m ON m.id = p.measurement_id
      WHERE p.shop_id = :shop AND ${key} IN (SELECT value FROM json_each(:ids)) AND p.deleted_at IS NULL
        ${variants ? "" : "AND p.option_id IS NULL"}
      ORDER BY p.multiplier ASC, p.is_base DESC, p.id ASC`,
    { shop, ids: idsJson(ids) },
  );
  for (const r of rows) {
    const id = String(variants ? r.option_id : r.item_id);
    const list = out.get(id) ?? [];
    list.push(tierOf(r));
    out.set(id, list);
  }
  return out;
}

async function offerRowsOf(shop: string, itemIds: readonly string[], now: number): Promise<Map<string, OfferRow[]>> {
  const out = new Map<string, OfferRow[]>();
  if (itemIds.length === 0) return out;
  const rows = await query(
    `SELECT ci.item_id, c.id AS campaign_id, c.discount_type, c.discount_value, ci.discount_type AS item_type,
            ci.discount_value AS item_value, c.ends_at, c.buy_qty, c.free_qty
       FROM shop_campaign_items ci JOIN shop_campaigns c ON c.id = ci.campaign_id
      WHERE ci.shop_id = :shop AND ci.item_id IN (SELECT value FROM json_each(:ids)) AND ci.deleted_at IS NULL AND ${RUNNING}`,
    { shop, ids: idsJson(itemIds), now: new Date(now).toISOString() },
  );
  for (const r of rows) {
    const id = String(r.item_id);
    const list = out.get(id) ?? [];
    list.push({
      itemId: id,
      campaignId: String(r.campaign_id),
      campaignType: str(r.discount_type),
      campaignValue: r.discount_value == null ? null : num(r.discount_value),
      itemType: str(r.item_type),
      itemValue: r.item_value == null ? null : num(r.item_value),
      endsAt: str(r.ends_at),
      buyQty: r.buy_qty == null ? null : num(r.buy_qty),
      freeQty: r.free_qty == null ? null : num(r.free_qty),
    });
    out.set(id, list);
  }
  return out;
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

/** The full rows of these items, in the order given. */
async function itemsByIds(shop: string, loc: string | null, ids: readonly string[], now: number): Promise<SelectorItem[]> {
  if (ids.length === 0) return [];
  const [rows, tiers, offers] = await Promise.all([
    query(`SELECT ${ITEM_FIELDS} FROM inventory i WHERE i.shop_id = :shop AND i.id IN (SELECT value FROM json_each(:ids))`, {
      shop,
      loc,
      ids: idsJson(ids),
    }),
    tiersOf(shop, ids, false),
    offerRowsOf(shop, ids, now),
  ]);
  const byId = new Map(rows.map((r) => [String(r.id), r]));
  return ids.flatMap((id) => {
    const r = byId.get(id);
    if (!r) return [];
    // The campaign's base: the item's own base price, else its cheapest variant's.
    const base = r.own_price != null ? num(r.own_price) : num(r.var_min);
    return [itemOf(r, tiers.get(id) ?? [], SelectorCampaigns.choose(offers.get(id) ?? [], base))];
  });
}

async function variantsWhere(shop: string, loc: string | null, where: string, params: Record<string, unknown>, now: number): Promise<SelectorItem[]> {
  const rows = await query(
    `SELECT ${VARIANT_FIELDS} FROM item_options o JOIN inventory i ON i.id = o.item_id
      WHERE o.shop_id = :shop AND o.deleted_at IS NULL AND o.is_active = 1 AND i.deleted_at IS NULL AND ${where}
      ORDER BY o.name COLLATE NOCASE ASC, o.id ASC`,
    { shop, loc, ...params },
  );
  const ids = rows.map((r) => String(r.id));
  const itemIds = [...new Set(rows.map((r) => String(r.item_id)))];
  const [tiers, offers] = await Promise.all([tiersOf(shop, ids, true), offerRowsOf(shop, itemIds, now)]);
  return rows.map((r) => {
    const id = String(r.id);
    return variantOf(r, tiers.get(id) ?? [], SelectorCampaigns.choose(offers.get(String(r.item_id)) ?? [], num(r.own_price)));
  });
}

export type BarcodeHit =
  | { kind: "item"; row: SelectorItem }
  | { kind: "variant"; row: SelectorItem }
  /** The code is an item's, but the item has no stock row at this location. */
  | { kind: "not_stocked" }
  | { kind: "none" };

async function read<T>(where: string, fn: () => Promise<T>): Promise<T> {
  try {
    return await fn();
  } catch (e) {
    throw localFailure(`ProductSelectorLocalRepo.${where}`, READ_FAILED, e);
  }
}

export const ProductSelectorLocalRepo = {
  /** One page of the till's list (20 rows; one more read tells whether more exist). */
  getSalesProducts(q: SalesProductsQuery, now = Date.now()): Promise<Page<SelectorItem>> {
    return read("getSalesProducts", async () => {
      const params: Record<string, unknown> = { shop: q.shopId, loc: q.locationId };
      const where = ["i.shop_id = :shop", "i.deleted_at IS NULL", "i.is_active = 1"];
      if (q.kind === "SALES") where.push(STOCKED);
      if (q.brandId) (where.push("i.brand_id = :brand"), (params.brand = q.brandId));
      if (q.categoryIds && q.categoryIds.length > 0) {
        where.push(`EXISTS (SELECT 1 FROM item_category_lists l WHERE l.shop_id = :shop AND l.item_id = i.id AND l.deleted_at IS NULL
          AND l.category_id IN (SELECT value FROM json_each(:cats)))`);
        params.cats = idsJson(q.categoryIds);
      }
      if (q.ids) (where.push("i.id IN (SELECT value FROM json_each(:ids))"), (params.ids = idsJson(q.ids)));
      if (q.onSale) (where.push(ON_SALE), (params.now = new Date(now).toISOString()));

      const expression = q.search && q.search.trim() !== "" ? buildFts5MatchQuery(q.search) : "";
      const barcode = q.barcode?.trim() || (q.search?.trim() ? q.search.trim() : "");
      const searching = expression !== "" || (q.barcode?.trim() ?? "") !== "";
      let from = "inventory i";
      let lead = "";
      if (searching) {
        const parts = [`SELECT b.item_id AS id, 1 AS barcode_flag, 0 AS text_score FROM item_barcodes b
          WHERE b.shop_id = :shop AND b.deleted_at IS NULL AND b.barcode = :barcode`];
        if (expression !== "") {
          parts.push(`SELECT inventory_id AS id, 0 AS barcode_flag, cached_bm25(inventory_fts, 'inventory_fts') AS text_score FROM inventory_fts WHERE inventory_fts MATCH :q`);
          params.q = expression;
        }
        params.barcode = barcode;
        from = `(SELECT id, MAX(barcode_flag) AS barcode_flag, MIN(text_score) AS text_score FROM (${parts.join(" UNION ALL ")}) GROUP BY id) h
          JOIN inventory i ON i.id = h.id`;
        lead = "h.barcode_flag DESC, h.text_score ASC, ";
      }
      const sort = SelectorSortRules.effective(q.sort ?? null, q.kind);
      const dir = sort.dir === "desc" ? "DESC" : "ASC";
      if (sort.kind === "best_selling") params.since = new Date(now - 30 * DAY_MS).toISOString().slice(0, 10);
      const ties = sort.kind === "name" ? `i.id ${dir}` : "i.name ASC, i.id ASC";
      const page = Math.max(1, Math.trunc(q.page ?? 1));
      params.lim = PRODUCT_PAGE_SIZE + 1;
      params.off = (page - 1) * PRODUCT_PAGE_SIZE;
      const ids = (
        await query(
          `SELECT i.id FROM ${from} WHERE ${where.join(" AND ")}
           ORDER BY ${lead}${SORT_SQL[sort.kind]} ${dir}, ${ties} LIMIT :lim OFFSET :off`,
          params,
        )
      ).map((r) => String(r.id));
      return pageOf(await itemsByIds(q.shopId, q.locationId, ids, now), PRODUCT_PAGE_SIZE);
    });
  },

  /** An item's live variants by name (ignoring case), each with its own stock, base price and tiers. */
  getProductVariants(shopId: string, itemId: string, locationId: string | null, now = Date.now()): Promise<SelectorItem[]> {
    return read("getProductVariants", () => variantsWhere(shopId, locationId, "o.item_id = :item", { item: itemId }, now));
  },

  /**
   * The row a scanned code names: among active items and variants, at the till only items stocked at
   * the location. A code of an item without stock here says so.
   */
  getProductByBarcode(shopId: string, code: string, locationId: string | null, kind: CartKind, now = Date.now()): Promise<BarcodeHit> {
    return read("getProductByBarcode", async () => {
      const hit = (
        await query(
          `SELECT b.item_id, b.option_id, ${STOCKED} AS stocked FROM item_barcodes b JOIN inventory i ON i.id = b.item_id
             LEFT JOIN item_options o ON o.id = b.option_id
            WHERE b.shop_id = :shop AND b.barcode = :code AND b.deleted_at IS NULL AND i.deleted_at IS NULL AND i.is_active = 1
              AND (b.option_id IS NULL OR (o.deleted_at IS NULL AND o.is_active = 1))
            LIMIT 1`,
          { shop: shopId, code, loc: locationId },
        )
      )[0];
      if (!hit) return { kind: "none" };
      if (kind === "SALES" && num(hit.stocked) !== 1) return { kind: "not_stocked" };
      if (hit.option_id != null) {
        const [row] = await variantsWhere(shopId, locationId, "o.id = :variant", { variant: String(hit.option_id) }, now);
        return row ? { kind: "variant", row } : { kind: "none" };
      }
      const [row] = await itemsByIds(shopId, locationId, [String(hit.item_id)], now);
      return row ? { kind: "item", row } : { kind: "none" };
    });
  },

  /** The non-base price rows of an item (or a variant), for the prices sheet. */
  getNonBasePrices(shopId: string, id: string, isVariant: boolean): Promise<PricingTier[]> {
    return read("getNonBasePrices", async () => ((await tiersOf(shopId, [id], isVariant)).get(id) ?? []).filter((t) => !t.is_base));
  },

  /** Fresh rows for cart lines: items and variants by id, keyed by id. */
  refreshStock(shopId: string, locationId: string | null, itemIds: readonly string[], variantIds: readonly string[], now = Date.now()): Promise<Map<string, SelectorItem>> {
    return read("refreshStock", async () => {
      const [items, variants] = await Promise.all([
        itemsByIds(shopId, locationId, itemIds, now),
        variantIds.length > 0
          ? variantsWhere(shopId, locationId, "o.id IN (SELECT value FROM json_each(:vids))", { vids: idsJson(variantIds) }, now)
          : Promise.resolve([]),
      ]);
      return new Map([...items, ...variants].map((r) => [r.id, r]));
    });
  },
};
