// The products screen and the till's product lists as a browser reads them: the list with its filters,
// sorts and pages, the key figures, a product's detail, and the selector's list, barcode look-up,
// variants and fresh cart rows. All read the shop rows the tills sync; stock is the sum of the
// ledger's movements and sales figures come from the sold lines (the rows summaries.ts totals for tills).

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, queryNumber, shopOf } from "../restArgs.js";
import { holdsRight, shopWithRight } from "../restRights.js";
import type { Row } from "../store.js";
import { pickByCode, sameBarcode } from "../barcodeForm.js";

type Json = Record<string, unknown>;

const READ = 1;
const CREATE = 2;
const DAY_MS = 86_400_000;
const SELECTOR_PAGE = 20;

const live = (r: Row | null | undefined): r is Row => !!r && r.deleted_at == null;
const num = (v: unknown): number => Number(v) || 0;
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);
const time = (v: unknown): number => Date.parse(String(v ?? "")) || 0;

/** Every live row of the table in the shop. */
function rowsOf(c: RestContext, table: string, shopId: string): Row[] {
  return c.dev.store.allRows(table).filter((r) => r.shop_id === shopId && live(r));
}

function groupBy(rows: Row[], key: (r: Row) => string): Map<string, Row[]> {
  const m = new Map<string, Row[]>();
  for (const r of rows) {
    const k = key(r);
    const list = m.get(k);
    if (list) list.push(r);
    else m.set(k, [r]);
  }
  return m;
}

interface SoldLine {
  itemId: string;
  optionId: string | null;
  locationId: string | null;
  at: number;
  qty: number;
  revenue: number;
  profit: number;
}

/** The shop's catalogue read once per request: products, variants, barcodes, prices, stock, sales. */
class Shop {
  readonly items: Row[];
  readonly options: Map<string, Row[]>;
  readonly barcodes: Row[];
  readonly prices: Map<string, Row[]>;
  readonly ledger: Row[];
  readonly sold: SoldLine[];
  /** Live category links by product, and the live categories' names. */
  readonly links: Map<string, Row[]>;
  readonly categories: Map<string, string>;
  readonly images: Map<string, Row[]>;
  readonly taxMode: string;
  private readonly movesBy: Map<string, Row[]>;
  private readonly soldBy: Map<string, SoldLine[]>;

  constructor(
    readonly c: RestContext,
    readonly shopId: string,
  ) {
    this.items = rowsOf(c, "inventory", shopId);
    this.options = groupBy(rowsOf(c, "item_options", shopId), (o) => String(o.item_id));
    this.barcodes = rowsOf(c, "item_barcodes", shopId);
    this.prices = groupBy(rowsOf(c, "item_pricing", shopId), (p) => String(p.item_id));
    this.ledger = rowsOf(c, "stock_ledger", shopId);
    this.movesBy = groupBy(this.ledger, (m) => String(m.item_id));
    this.categories = new Map(rowsOf(c, "item_categories", shopId).map((r) => [String(r.id), String(r.name ?? "")]));
    this.links = groupBy(rowsOf(c, "item_category_lists", shopId), (l) => String(l.item_id));
    this.images = groupBy(rowsOf(c, "product_assets", shopId).filter((a) => a.type === "image"), (a) => String(a.item_id));
    this.taxMode = textOrNull(rowsOf(c, "shop_settings", shopId)[0]?.tax_mode) ?? "exclusive";
    const sales = new Map(rowsOf(c, "sales", shopId).map((s) => [String(s.id), s]));
    this.sold = rowsOf(c, "sold_items", shopId).flatMap((l) => {
      const s = sales.get(String(l.sales_id));
      if (!s) return [];
      return [{
        itemId: String(l.item_id), optionId: textOrNull(l.option_id), locationId: textOrNull(s.sales_location_id), at: time(s.created_at),
        qty: num(l.quantity), revenue: num(l.total_price), profit: num(l.total_profit),
      }];
    });
    this.soldBy = new Map();
    for (const l of this.sold) this.soldBy.set(l.itemId, [...(this.soldBy.get(l.itemId) ?? []), l]);
  }

  /** Stock of an item (or one variant), at a location or everywhere: the sum of its movements. */
  stock(itemId: string, optionId: string | null | undefined, loc: string | null): number {
    return (this.movesBy.get(itemId) ?? [])
      .filter((m) => (optionId === undefined || (m.option_id ?? null) === optionId) && (!loc || m.location_id === loc))
      .reduce((n, m) => n + num(m.delta), 0);
  }

  /** Whether the item has any movement at the location (the till's balance row). */
  stockedAt(itemId: string, loc: string | null): boolean {
    return !loc || (this.movesBy.get(itemId) ?? []).some((m) => m.location_id === loc);
  }

  liveOptions(itemId: string): Row[] {
    return this.options.get(itemId) ?? [];
  }

  basePrice(itemId: string, optionId: string | null): Row | null {
    return (this.prices.get(itemId) ?? []).find((p) => (p.option_id ?? null) === optionId && num(p.is_base) === 1) ?? null;
  }

  /** The base price and cost: the item's own, else the average over its variants; none without a price row. */
  priceOf(item: Row): { price: number | null; cost: number | null; min: number | null; max: number | null } {
    if (num(item.has_options) !== 1) {
      const p = this.basePrice(String(item.id), null);
      return { price: p ? num(p.selling_price) : null, cost: p ? num(p.cost_price) : null, min: null, max: null };
    }
    const rows = this.liveOptions(String(item.id)).map((o) => this.basePrice(String(item.id), String(o.id))).filter((p): p is Row => p !== null);
    if (rows.length === 0) return { price: null, cost: null, min: null, max: null };
    const sell = rows.map((p) => num(p.selling_price));
    const avg = (xs: number[]) => xs.reduce((a, b) => a + b, 0) / xs.length;
    return { price: avg(sell), cost: avg(rows.map((p) => num(p.cost_price))), min: Math.min(...sell), max: Math.max(...sell) };
  }

  primaryCode(itemId: string, optionId: string | null): string | null {
    const codes = this.barcodes
      .filter((b) => b.item_id === itemId && (b.option_id ?? null) === optionId)
      .sort((a, b) => num(b.is_primary) - num(a.is_primary) || String(a.created_at).localeCompare(String(b.created_at)));
    return textOrNull(codes[0]?.barcode);
  }

  /** The live barcode rows holding this code, the two compared in the barcode form. */
  codeRows(code: string): Row[] {
    return this.barcodes.filter((b) => sameBarcode(b.barcode, code));
  }

  /** The products holding this code, which a list by the code shows first. */
  codeItems(code: string): Set<string> {
    return new Set(this.codeRows(code).map((b) => String(b.item_id)));
  }

  /**
   * The barcode row a scan of this code names among the active products and variants, the rows the
   * till reads; "shared" when several hold it and none alone as asked.
   */
  byCode(code: string): Row | null | "shared" {
    const held = this.codeRows(code).filter((b) => {
      if (!this.items.some((i) => i.id === b.item_id && num(i.is_active) === 1)) return false;
      return b.option_id == null || this.liveOptions(String(b.item_id)).some((o) => o.id === b.option_id && (o.is_active == null || num(o.is_active) === 1));
    });
    return pickByCode(held, code, (b) => `${String(b.item_id)}/${String(b.option_id ?? "")}`);
  }

  sales(itemId: string, loc: string | null, since: number | null): { qty: number; revenue: number; profit: number; last: string | null } {
    let qty = 0, revenue = 0, profit = 0, last = 0;
    for (const l of this.soldBy.get(itemId) ?? []) {
      if ((loc && l.locationId !== loc) || (since !== null && l.at < since)) continue;
      qty += l.qty;
      revenue += l.revenue;
      profit += l.profit;
      if (l.qty > 0) last = Math.max(last, l.at);
    }
    return { qty, revenue, profit, last: last ? new Date(last).toISOString().slice(0, 10) : null };
  }
}

/** What a text search matches: every word of the text starts a word of the name. */
function textMatches(name: string, text: string): boolean {
  const words = name.toLowerCase().split(/[^\p{L}\p{N}]+/u).filter(Boolean);
  const asked = text.toLowerCase().split(/[^\p{L}\p{N}]+/u).filter(Boolean);
  return asked.length > 0 && asked.every((a) => words.some((w) => w.startsWith(a)));
}

function pageArgs(q: URLSearchParams, fallback: number): { limit: number; page: number } {
  const limit = Math.min(100, Math.max(1, Math.trunc(queryNumber(q, "limit") ?? fallback)));
  const page = Math.max(1, Math.trunc(queryNumber(q, "page") ?? 1));
  return { limit, page };
}

/** The category of the product's most recently created live link. */
function categoryOf(s: Shop, itemId: string): string | null {
  const link = (s.links.get(itemId) ?? [])
    .filter((l) => s.categories.has(String(l.category_id)))
    .sort((a, b) => String(b.created_at).localeCompare(String(a.created_at)) || String(b.id).localeCompare(String(a.id)))[0];
  return link ? String(link.category_id) : null;
}

function inCategories(s: Shop, itemId: string, ids: string[]): boolean {
  return (s.links.get(itemId) ?? []).some((l) => ids.includes(String(l.category_id)));
}

function imageOf(s: Shop, itemId: string): Row | null {
  return [...(s.images.get(itemId) ?? [])].sort((a, b) => num(b.is_primary) - num(a.is_primary) || num(a.position) - num(b.position))[0] ?? null;
}

const taxMode = (item: Row, shopMode: string) => (!item.tax_mode || item.tax_mode === "global" ? shopMode : String(item.tax_mode));

// ---- the products screen -------------------------------------------------------------------------

const LIST_SORTS: Record<string, (r: Json) => number | string> = {
  name: (r) => String(r.name).toLowerCase(),
  price: (r) => (r.price == null ? -Infinity : num(r.price)),
  stock: (r) => num(r.stock),
  createdAt: (r) => String(r.createdAt),
  lastSoldAt: (r) => String(r.lastSoldAt ?? ""),
  rev30d: (r) => num(r.revenue30d),
  profit30d: (r) => num(r.profit30d),
  sold30d: (r) => num(r.sold30d),
  revAllTime: (r) => num(r.revenueAllTime),
  profitAllTime: (r) => num(r.profitAllTime),
  soldAllTime: (r) => num(r.soldAllTime),
};
const CREATED_DAYS: Record<string, number> = { today: 0, "last-7d": 7, "last-30d": 30 };

function listRow(s: Shop, item: Row, loc: string | null, with30d: boolean, since: number, shopMode: string): Json {
  const id = String(item.id);
  const p = s.priceOf(item);
  const all = s.sales(id, loc, null);
  const recent = with30d ? s.sales(id, loc, since) : { qty: 0, revenue: 0, profit: 0, last: null };
  const img = imageOf(s, id);
  const category = categoryOf(s, id);
  return {
    id, name: String(item.name ?? ""), sku: s.primaryCode(id, null) ?? textOrNull(item.barcode), status: num(item.is_active) === 1 ? "active" : "archived",
    isPublic: num(item.is_public) === 1, brandId: textOrNull(item.brand_id), imgPath: textOrNull(img?.base_path), imgBlurhash: textOrNull(img?.blurhash),
    lowStockAlert: num(item.low_stock_alert), variantCount: s.liveOptions(id).length, stock: s.stock(id, undefined, loc), taxRate: num(item.tax_rate),
    taxMode: taxMode(item, shopMode), categoryName: category ? textOrNull(s.categories.get(category)) : null,
    price: p.price, cost: p.cost, priceMin: p.min, priceMax: p.max, createdAt: String(item.created_at ?? ""),
    soldAllTime: all.qty, revenueAllTime: all.revenue, profitAllTime: all.profit,
    sold30d: recent.qty, revenue30d: recent.revenue, profit30d: recent.profit, lastSoldAt: recent.last,
  };
}

function productList(c: RestContext): Json {
  const shopId = shopWithRight(c, "inventory", READ);
  const q = c.url.searchParams;
  const s = new Shop(c, shopId);
  const { limit, page } = pageArgs(q, 20);
  const [search, barcode, loc, brand, categoryId, status, stockFilter, performance, variants, created] = [
    "search", "barcode", "location_id", "brand_id", "category_id", "status", "stock_filter", "performance", "variants", "created_date",
  ].map((k) => textOrNull(q.get(k)?.trim()));
  const categories = (q.get("categories") ?? "").split(",").filter(Boolean);
  const [min, max] = [queryNumber(q, "price_min"), queryNumber(q, "price_max")];
  const now = Date.now();
  const since = now - 30 * DAY_MS;
  const sortKey = q.get("sort_key") ?? "createdAt";
  const with30d = q.get("has_30d_selected") === "true" || ["lastSoldAt", "rev30d", "profit30d", "sold30d"].includes(sortKey) || performance === "no-sales";
  const shopMode = s.taxMode;
  const codeItems = barcode ? s.codeItems(barcode) : new Set<string>();
  const searching = !!search || !!barcode;
  const createdSince = created && created in CREATED_DAYS
    ? (CREATED_DAYS[created] === 0 ? new Date(new Date(now).setHours(0, 0, 0, 0)).getTime() : now - CREATED_DAYS[created] * DAY_MS)
    : null;

  const rows: Array<{ row: Json; rank: number }> = [];
  for (const item of s.items) {
    const id = String(item.id);
    const rank = codeItems.has(id) ? 1 : 0;
    if (searching && rank === 0 && !(search && textMatches(String(item.name ?? ""), search))) continue;
    if (status === "active" && num(item.is_active) !== 1) continue;
    if (status === "archived" && num(item.is_active) !== 0) continue;
    if (brand && item.brand_id !== brand) continue;
    if (categories.length && !inCategories(s, id, categories)) continue;
    if (categoryId && !inCategories(s, id, [categoryId])) continue;
    if (loc && !s.stockedAt(id, loc)) continue;
    if (variants === "has" && num(item.has_options) !== 1) continue;
    if (variants === "no" && num(item.has_options) === 1) continue;
    if (createdSince !== null && time(item.created_at) < createdSince) continue;
    const row = listRow(s, item, loc, with30d, since, shopMode);
    const stock = num(row.stock);
    if (stockFilter === "in-stock" && !(stock > 0)) continue;
    if (stockFilter === "low-stock" && !(stock > 0 && stock <= num(row.lowStockAlert))) continue;
    if (stockFilter === "out-of-stock" && !(stock <= 0)) continue;
    if (performance === "no-sales" && num(row.sold30d) !== 0) continue;
    if (min && !(row.price != null && num(row.price) >= min)) continue;
    if (max && !(row.price != null && num(row.price) <= max)) continue;
    rows.push({ row, rank });
  }
  const key = LIST_SORTS[sortKey] ?? LIST_SORTS.name;
  const dir = q.get("sort_dir") === "asc" ? 1 : -1;
  rows.sort((a, b) => {
    if (a.rank !== b.rank) return b.rank - a.rank;
    const [x, y] = [key(a.row), key(b.row)];
    const byKey = (x < y ? -1 : x > y ? 1 : 0) * dir;
    return byKey || String(a.row.name).localeCompare(String(b.row.name)) || String(a.row.id).localeCompare(String(b.row.id));
  });
  const slice = rows.slice((page - 1) * limit, page * limit + 1);
  return { data: slice.slice(0, limit).map((r) => r.row), has_more: slice.length > limit };
}

function productKpis(c: RestContext): Json {
  const shopId = shopWithRight(c, "inventory", READ);
  const q = c.url.searchParams;
  const s = new Shop(c, shopId);
  const [loc, categoryId, brand, status] = ["location_id", "category_id", "brand_id", "status"].map((k) => textOrNull(q.get(k)));
  const items = s.items.filter(
    (i) =>
      (status !== "active" || num(i.is_active) === 1) && (status !== "archived" || num(i.is_active) === 0) && (!brand || i.brand_id === brand) &&
      (!categoryId || inCategories(s, String(i.id), [categoryId])) && s.stockedAt(String(i.id), loc),
  );
  const ids = new Set(items.map((i) => String(i.id)));
  const stock = new Map(items.map((i) => [String(i.id), s.stock(String(i.id), undefined, loc)]));
  const day = (t: number) => new Date(t).toISOString().slice(0, 10);
  const [today, soon] = [day(Date.now()), day(Date.now() + 30 * DAY_MS)];
  const batches = rowsOf(c, "stock_batches", shopId).filter((b) => ids.has(String(b.item_id)) && num(b.qty_remaining) > 0 && b.expiry_date && (!loc || b.location_id === loc));
  const expiry = (b: Row) => String(b.expiry_date).slice(0, 10);
  // Every movement key of a matching product: its quantity (never below 0) at the key's base cost.
  const keys = groupBy(s.ledger.filter((m) => ids.has(String(m.item_id)) && (!loc || m.location_id === loc)), (m) => `${m.item_id}\u0000${m.option_id ?? ""}\u0000${m.location_id}`);
  let value = 0;
  for (const moves of keys.values()) {
    const qty = Math.max(0, moves.reduce((n, m) => n + num(m.delta), 0));
    value += qty * num(s.basePrice(String(moves[0].item_id), textOrNull(moves[0].option_id))?.cost_price);
  }
  const since = Date.now() - 30 * DAY_MS;
  return {
    total_products: items.length,
    total_qty: [...stock.values()].reduce((a, b) => a + b, 0),
    low_stock: items.filter((i) => { const n = stock.get(String(i.id))!; return n > 0 && n <= num(i.low_stock_alert); }).length,
    out_of_stock: [...stock.values()].filter((n) => n <= 0).length,
    expiring_soon: new Set(batches.filter((b) => expiry(b) > today && expiry(b) <= soon).map((b) => b.item_id)).size,
    expired: new Set(batches.filter((b) => expiry(b) <= today).map((b) => b.item_id)).size,
    revenue_30d: s.sold.filter((l) => ids.has(l.itemId) && l.at >= since && (!loc || l.locationId === loc)).reduce((n, l) => n + l.revenue, 0),
    inventory_value: value,
  };
}

function itemIn(s: Shop, itemId: string): Row {
  const item = s.items.find((i) => i.id === itemId);
  if (!item) throw new ApiFail(404, "not_found", "Product not found");
  return item;
}

function productDetails(c: RestContext): Json {
  const shopId = shopWithRight(c, "inventory", READ);
  const s = new Shop(c, shopId);
  const item = itemIn(s, c.params.item);
  const id = String(item.id);
  const loc = textOrNull(c.url.searchParams.get("location_id"));
  const brand = textOrNull(item.brand_id) ? c.dev.store.getRow("item_brands", String(item.brand_id)) : null;
  const recent = s.sales(id, loc, Date.now() - 30 * DAY_MS);
  const byLocation = groupBy(s.ledger.filter((m) => m.item_id === id), (m) => String(m.location_id));
  return {
    brand_name: live(brand) ? textOrNull(brand.name) : null,
    created_at: item.created_at ?? null,
    status: num(item.is_active) === 1 ? "active" : "archived",
    is_public: num(item.is_public) === 1,
    variants: s
      .liveOptions(id)
      .map((o) => {
        const p = s.basePrice(id, String(o.id));
        return {
          id: o.id, name: String(o.name ?? ""), sku: s.primaryCode(id, String(o.id)), type: textOrNull(o.option_type) ?? "custom",
          price: num(p?.selling_price), cost: num(p?.cost_price), stock: s.stock(id, String(o.id), loc), is_active: o.is_active == null || num(o.is_active) === 1,
        };
      })
      .sort((a, b) => Number(b.is_active) - Number(a.is_active) || a.name.localeCompare(b.name)),
    stock_by_location: [...byLocation.entries()]
      .map(([locId, moves]) => ({
        location_id: locId, location_name: textOrNull(c.dev.store.getRow("shop_locations", locId)?.name) ?? "",
        quantity: moves.reduce((n, m) => n + num(m.delta), 0),
      }))
      .sort((a, b) => a.location_name.localeCompare(b.location_name)),
    sold_30d: recent.qty, revenue_30d: recent.revenue, profit_30d: recent.profit, last_sold_at: recent.last,
    recent_movements: s.ledger
      .filter((m) => m.item_id === id)
      .sort((a, b) => String(b.occurred_at ?? b.created_at).localeCompare(String(a.occurred_at ?? a.created_at)) || String(b.id).localeCompare(String(a.id)))
      .slice(0, 5)
      .map((m) => ({ type: String(m.reason ?? ""), quantity: num(m.delta), occurred_at: m.occurred_at ?? m.created_at ?? null })),
  };
}

// ---- the till's, purchase and transfer product lists ---------------------------------------------

const KIND_RESOURCE: Record<string, string> = { SALES: "sales", PURCHASES: "purchases", TRANSFERS: "transfers" };

/** The shop and the cart kind, when the caller may fill that kind of cart or read the inventory. */
function selectorShop(c: RestContext): { shopId: string; kind: string } {
  const shopId = shopOf(c);
  const kind = c.url.searchParams.get("type") ?? (typeof (c.body as Json | null)?.type === "string" ? String((c.body as Json).type) : "SALES");
  if (!Object.prototype.hasOwnProperty.call(KIND_RESOURCE, kind)) throw new ApiFail(400, "bad_request", "type must be SALES, PURCHASES or TRANSFERS");
  if (!holdsRight(c, shopId, c.userId, KIND_RESOURCE[kind], CREATE) && !holdsRight(c, shopId, c.userId, "inventory", READ)) {
    throw new ApiFail(403, "forbidden", "Your role may not do this");
  }
  return { shopId, kind };
}

const NO_OFFER = { discountType: null, discountValue: null, discountEndsAt: null, dealBuyQty: null, dealFreeQty: null };

function tiersOf(c: RestContext, s: Shop, itemId: string, optionId: string | null): Json[] {
  return (s.prices.get(itemId) ?? [])
    .filter((p) => (p.option_id ?? null) === optionId)
    .sort((a, b) => num(a.multiplier) - num(b.multiplier) || num(b.is_base) - num(a.is_base) || String(a.id).localeCompare(String(b.id)))
    .map((p) => {
      const m = typeof p.measurement_id === "string" ? c.dev.store.getRow("measurements", p.measurement_id) : null;
      return { id: p.id, multiplier: num(p.multiplier) || 1, selling_price: num(p.selling_price), cost: num(p.cost_price), name: live(m) ? String(m.name ?? "") : "", is_base: num(p.is_base) === 1 };
    });
}

function selectorItem(s: Shop, item: Row, loc: string | null, shopMode: string): Json {
  const id = String(item.id);
  const hasVariants = num(item.has_options) === 1;
  const p = s.priceOf(item);
  const img = imageOf(s, id);
  const tiers = tiersOf(s.c, s, id, null);
  const activeOptions = s.liveOptions(id).filter((o) => o.is_active == null || num(o.is_active) === 1);
  return {
    id, name: String(item.name ?? ""), price: num(p.price), cost: num(p.cost), priceMin: hasVariants ? p.min : null, priceMax: hasVariants ? p.max : null,
    sku: s.primaryCode(id, null) ?? textOrNull(item.barcode), hasVariants,
    qty: hasVariants ? activeOptions.reduce((n, o) => n + s.stock(id, String(o.id), loc), 0) : s.stock(id, null, loc),
    taxRate: num(item.tax_rate), taxMode: taxMode(item, shopMode), img_path: textOrNull(img?.base_path), img_blurhash: textOrNull(img?.blurhash),
    categoryId: categoryOf(s, id), stockAlert: num(item.low_stock_alert), hasOtherPrices: tiers.some((t) => !t.is_base), pricingTiers: tiers,
    ...NO_OFFER,
  };
}

function selectorVariant(s: Shop, item: Row, o: Row, loc: string | null, shopMode: string): Json {
  const id = String(item.id);
  const p = s.basePrice(id, String(o.id));
  const tiers = tiersOf(s.c, s, id, String(o.id));
  return {
    id: o.id, name: String(o.name ?? ""), price: num(p?.selling_price), cost: num(p?.cost_price), priceMin: null, priceMax: null,
    sku: s.primaryCode(id, String(o.id)), hasVariants: false, qty: s.stock(id, String(o.id), loc), taxRate: num(item.tax_rate), taxMode: taxMode(item, shopMode),
    img_path: null, img_blurhash: null, categoryId: null, stockAlert: num(item.low_stock_alert), hasOtherPrices: tiers.some((t) => !t.is_base), pricingTiers: tiers,
    ...NO_OFFER, productId: id, productName: String(item.name ?? ""), variantType: textOrNull(o.option_type) ?? "custom",
  };
}

const SELECTOR_SORTS: Record<string, (r: Json) => number | string> = {
  name: (r) => String(r.name).toLowerCase(),
  price: (r) => num(r.price),
  qty: (r) => num(r.qty),
};

function selectorList(c: RestContext): Json {
  const { shopId, kind } = selectorShop(c);
  const q = c.url.searchParams;
  const s = new Shop(c, shopId);
  const { limit, page } = pageArgs(q, SELECTOR_PAGE);
  const [search, barcode, brand, loc] = ["search", "barcode", "brand", "location_id"].map((k) => textOrNull(q.get(k)?.trim()));
  const categories = (q.get("categories") ?? "").split(",").filter(Boolean);
  const ids = q.has("ids") ? (q.get("ids") ?? "").split(",").filter(Boolean) : null;
  const code = barcode ?? search;
  const codeItems = code ? s.codeItems(code) : new Set<string>();
  const shopMode = s.taxMode;
  const since = Date.now() - 30 * DAY_MS;
  const picked = s.items.filter((i) => {
    const id = String(i.id);
    if (num(i.is_active) !== 1) return false;
    if (kind === "SALES" && !s.stockedAt(id, loc)) return false;
    if (brand && i.brand_id !== brand) return false;
    if (categories.length && !inCategories(s, id, categories)) return false;
    if (ids && !ids.includes(id)) return false;
    if (q.get("on_sale") === "true") return false;
    if ((search || barcode) && !codeItems.has(id) && !(search && textMatches(String(i.name ?? ""), search))) return false;
    return true;
  });
  const sortType = q.get("sort_type") ?? "name";
  const sortOf = SELECTOR_SORTS[sortType] ?? SELECTOR_SORTS.name;
  const rows = picked.map((i) => {
    const row = selectorItem(s, i, loc, shopMode);
    const value = sortType === "best_selling" ? s.sales(String(i.id), null, since).qty : sortOf(row);
    return { row, rank: codeItems.has(String(i.id)) ? 1 : 0, value };
  });
  const dir = q.get("sort_dir") === "desc" ? -1 : 1;
  rows.sort((a, b) => {
    if (a.rank !== b.rank) return b.rank - a.rank;
    const [x, y] = [a.value, b.value];
    return (x < y ? -1 : x > y ? 1 : 0) * dir || String(a.row.name).localeCompare(String(b.row.name)) || String(a.row.id).localeCompare(String(b.row.id));
  });
  const slice = rows.slice((page - 1) * limit, page * limit + 1);
  return { data: slice.slice(0, limit).map((r) => r.row), has_more: slice.length > limit };
}

function selectorBarcode(c: RestContext): Json {
  const { shopId, kind } = selectorShop(c);
  const s = new Shop(c, shopId);
  const loc = textOrNull(c.url.searchParams.get("location_id"));
  const code = s.byCode(c.params.barcode.trim());
  if (code === "shared") throw new ApiFail(409, "barcode_shared", "This code is on more than one product");
  const item = code ? s.items.find((i) => i.id === code.item_id && num(i.is_active) === 1) : null;
  const option = code?.option_id ? s.liveOptions(String(code.item_id)).find((o) => o.id === code.option_id && (o.is_active == null || num(o.is_active) === 1)) : null;
  if (!item || (code?.option_id && !option)) throw new ApiFail(404, "not_found", "No product with this barcode");
  if (kind === "SALES" && !s.stockedAt(String(item.id), loc)) throw new ApiFail(404, "not_stocked", "That item is out of stock here");
  const shopMode = s.taxMode;
  return option ? selectorVariant(s, item, option, loc, shopMode) : selectorItem(s, item, loc, shopMode);
}

function selectorVariants(c: RestContext): Json[] {
  const { shopId } = selectorShop(c);
  const s = new Shop(c, shopId);
  const item = itemIn(s, c.params.item);
  const loc = textOrNull(c.url.searchParams.get("location_id"));
  const shopMode = s.taxMode;
  return s
    .liveOptions(String(item.id))
    .filter((o) => o.is_active == null || num(o.is_active) === 1)
    .sort((a, b) => String(a.name).toLowerCase().localeCompare(String(b.name).toLowerCase()) || String(a.id).localeCompare(String(b.id)))
    .map((o) => selectorVariant(s, item, o, loc, shopMode));
}

/** Fresh rows for cart lines: `items` is [{id, is_variant}]; answers the rows found. */
function selectorRefresh(c: RestContext): Json {
  const { shopId } = selectorShop(c);
  const b = obj(c.body);
  if (!Array.isArray(b.items)) throw new ApiFail(400, "bad_request", "items must be a list");
  const s = new Shop(c, shopId);
  const loc = textOrNull(b.location_id);
  const shopMode = s.taxMode;
  const data: Json[] = [];
  for (const raw of b.items as unknown[]) {
    const want = raw && typeof raw === "object" ? (raw as Json) : {};
    const id = String(want.id ?? "");
    if (want.is_variant === true) {
      for (const item of s.items) {
        const o = s.liveOptions(String(item.id)).find((x) => x.id === id);
        if (o) data.push(selectorVariant(s, item, o, loc, shopMode));
      }
    } else {
      const item = s.items.find((i) => i.id === id);
      if (item) data.push(selectorItem(s, item, loc, shopMode));
    }
  }
  return { data };
}

export const PRODUCT_LIST_ROUTES: RestRoute[] = [
  { method: "GET", path: "/v1/shops/{shop}/inventory/products?…", handler: productList },
  { method: "GET", path: "/v1/shops/{shop}/inventory/products/kpis?…", handler: productKpis },
  { method: "GET", path: "/v1/shops/{shop}/inventory/products/{item}/details?…", handler: productDetails },
  { method: "GET", path: "/v1/shops/{shop}/inventory/products/selector?…", handler: selectorList },
  { method: "GET", path: "/v1/shops/{shop}/inventory/products/barcode/{barcode}?…", handler: selectorBarcode },
  { method: "GET", path: "/v1/shops/{shop}/inventory/products/{item}/variants?…", handler: selectorVariants },
  { method: "POST", path: "/v1/shops/{shop}/inventory/selector/refresh", handler: selectorRefresh },
];
