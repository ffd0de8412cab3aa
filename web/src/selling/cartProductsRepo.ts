// The till's product list, variants, barcode look-up and price rows, read from the shop database.
// Every value is a bound parameter; sort kinds map to fixed SQL.
import type { Row } from "../native/bridge";
import { buildFts5MatchQuery } from "../db/search";
import { SQLite } from "../db/registry";
import { localFailure, pageOf, type Page } from "../db/repo/conventions";
import { SelectorSortRules, type SelectorSort, type SortKind } from "./cartSort";
import { extraPart, liveVariants, PRICE, QTY, readRows, RUNNING, STOCKED, tierOf } from "./cartRowsRead";
import type { CartKind, PricingTier, SelectorItem } from "./cartTypes";
import { BarcodeForm } from "../products/barcodeForm";
import { pickHolder } from "../products/codeHolders";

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

const SOLD_30D = `(SELECT COALESCE(SUM(s.qty_sold), 0) FROM item_daily_summary s
  WHERE s.shop_id = :shop AND s.item_id = i.id AND s.deleted_at IS NULL AND s.date >= :since)`;

const SORT_SQL: Record<SortKind, string> = { name: "i.name", price: PRICE, qty: QTY, best_selling: SOLD_30D };

const ON_SALE = `EXISTS (SELECT 1 FROM shop_campaign_items ci JOIN shop_campaigns c ON c.id = ci.campaign_id
  WHERE ci.shop_id = :shop AND ci.item_id = i.id AND ci.deleted_at IS NULL AND ${RUNNING})`;

const idsJson = (ids: readonly string[]) => JSON.stringify([...ids]);
const BY_IDS = (param: string) => `SELECT value AS id, key AS ord FROM json_each(:${param})`;

async function query(sql: string, params: Record<string, unknown>): Promise<Row[]> {
  const db = await SQLite.getDb();
  return db.query(sql, params);
}

/** Every price row of an item, or of a variant, by multiplier ascending. */
async function tiersOf(shop: string, id: string, variant: boolean): Promise<PricingTier[]> {
  const rows = await query(
    `SELECT p.id, p.multiplier, p.selling_price, p.cost_price, p.is_base, COALESCE(m.name, '') AS measurement_name
       FROM item_pricing p LEFT JOIN measurements m ON m.id = p.measurement_id
      WHERE p.shop_id = :shop AND ${variant ? "p.option_id = :id" : "p.item_id = :id AND p.option_id IS NULL"} AND p.deleted_at IS NULL
      ORDER BY p.multiplier ASC, p.is_base DESC, p.id ASC`,
    { shop, id },
  );
  return rows.map(tierOf);
}

/** The full rows of these items, in the order given. */
async function itemsByIds(shop: string, loc: string | null, ids: readonly string[], now: number): Promise<SelectorItem[]> {
  if (ids.length === 0) return [];
  return (await readRows({ items: BY_IDS("ids") }, { shop, loc, ids: idsJson(ids) }, now)).items;
}

async function variantsWhere(shop: string, loc: string | null, where: string, params: Record<string, unknown>, now: number): Promise<SelectorItem[]> {
  return (await readRows({ variants: liveVariants(where) }, { shop, loc, ...params }, now)).variants;
}

// A scanned code: every live barcode row of an active item (and live variant) holding its form, with
// its spelling as stored and whether the item is stocked at the location. One code names one product
// but for rows kept before codes were compared by their form, which the pick below tells apart.
const BARCODE_HIT = `hit AS MATERIALIZED (SELECT b.item_id, b.option_id, b.barcode, ${STOCKED} AS stocked
    FROM item_barcodes b JOIN inventory i ON i.id = b.item_id LEFT JOIN item_options o ON o.id = b.option_id
   WHERE b.shop_id = :shop AND ${BarcodeForm.matches("b.barcode", ":code")} AND b.deleted_at IS NULL AND i.deleted_at IS NULL AND i.is_active = 1
     AND (b.option_id IS NULL OR (o.deleted_at IS NULL AND o.is_active = 1)))`;

/** One product a shared code may name, for the person to choose. */
export interface CodeChoice {
  row: SelectorItem;
  /** Stocked at the till's location (always true away from the till). */
  stocked: boolean;
}

export type BarcodeHit =
  /** `shared`: other products hold the code too; the spelling as read named this one. */
  | { kind: "item"; row: SelectorItem; shared?: boolean }
  | { kind: "variant"; row: SelectorItem; shared?: boolean }
  /** The code is an item's, but the item has no stock row at this location. */
  | { kind: "not_stocked" }
  | { kind: "none" }
  /** Several products hold the code and none alone holds it as read: the person chooses. */
  | { kind: "shared"; code: string; choices: CodeChoice[] };

/** The hit a chosen (or picked) product makes: at the till, one not stocked here is not sold. */
export function hitOf(choice: CodeChoice, kind: CartKind, shared: boolean): BarcodeHit {
  if (kind === "SALES" && !choice.stocked) return { kind: "not_stocked" };
  const kindOf = choice.row.productId ? "variant" : "item";
  return shared ? { kind: kindOf, row: choice.row, shared } : { kind: kindOf, row: choice.row };
}

/** A choice as the chooser names it: a variant by its product's name first. */
export const choiceName = (r: SelectorItem): string => (r.productId ? `${r.productName ?? ""} · ${r.name}` : r.name);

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
          WHERE b.shop_id = :shop AND b.deleted_at IS NULL AND ${BarcodeForm.matches("b.barcode", ":barcode")}`];
        if (expression !== "") {
          parts.push(`SELECT inventory_id AS id, 0 AS barcode_flag, cached_bm25(inventory_fts, 'inventory_fts') AS text_score FROM inventory_fts WHERE inventory_fts MATCH :q`);
          params.q = expression;
        }
        params.barcode = BarcodeForm.normal(barcode);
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
      const got = await readRows(
        {
          ctes: BARCODE_HIT,
          items: "SELECT DISTINCT h.item_id AS id, 0 AS ord FROM hit h WHERE h.option_id IS NULL",
          variants: "SELECT DISTINCT h.option_id AS id, 0 AS ord FROM hit h WHERE h.option_id IS NOT NULL",
          extra: [extraPart({ part: "'hit'", ord: "0", item_id: "h.item_id", option_id: "h.option_id", sku: "h.barcode", stocked: "h.stocked" }, "FROM hit h")],
        },
        { shop: shopId, code: BarcodeForm.normal(code), loc: locationId },
        now,
      );
      const rows = new Map([...got.items, ...got.variants].map((r) => [r.id, r]));
      const holders = (got.extra.get("hit") ?? []).flatMap((h) => {
        const row = rows.get(String(h.option_id ?? h.item_id));
        return row ? [{ stored: String(h.sku ?? ""), key: row.id, target: { row, stocked: kind !== "SALES" || num(h.stocked) === 1 } }] : [];
      });
      // Choices in name order, so that every till lists them alike.
      holders.sort((a, b) => choiceName(a.target.row).localeCompare(choiceName(b.target.row)) || a.key.localeCompare(b.key));
      const pick = pickHolder(holders, code);
      if (pick.kind === "none") return { kind: "none" };
      if (pick.kind === "one") return hitOf(pick.target, kind, pick.shared);
      return { kind: "shared", code: BarcodeForm.normal(code), choices: pick.targets };
    });
  },

  /** The non-base price rows of an item (or a variant), for the prices sheet. */
  getNonBasePrices(shopId: string, id: string, isVariant: boolean): Promise<PricingTier[]> {
    return read("getNonBasePrices", async () => (await tiersOf(shopId, id, isVariant)).filter((t) => !t.is_base));
  },

  /** Fresh rows for cart lines: items and variants by id, keyed by id. */
  refreshStock(shopId: string, locationId: string | null, itemIds: readonly string[], variantIds: readonly string[], now = Date.now()): Promise<Map<string, SelectorItem>> {
    return read("refreshStock", async () => {
      if (itemIds.length === 0 && variantIds.length === 0) return new Map();
      const { items, variants } = await readRows(
        {
          items: itemIds.length > 0 ? BY_IDS("ids") : undefined,
          variants: variantIds.length > 0 ? liveVariants("o.id IN (SELECT value FROM json_each(:vids))") : undefined,
        },
        { shop: shopId, loc: locationId, ids: idsJson(itemIds), vids: idsJson(variantIds) },
        now,
      );
      return new Map([...items, ...variants].map((r) => [r.id, r]));
    });
  },
};
