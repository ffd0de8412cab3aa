// What a browser reads about stock taken off the shelf: the removed-items log with its key figures and
// category breakdown, the product search of a removal, and the batches that are expiring or expired.
// The same shop rows the tills sync, read only; each route checks the caller's shop and "inventory"
// read right, and the log narrows to the caller's own removals when their role says so.

import type { RestContext, RestRoute } from "../rest.js";
import { queryTime } from "../restArgs.js";
import { readAccess } from "../restRights.js";
import type { Row } from "../store.js";
import { sameBarcode } from "../barcodeForm.js";

type Json = Record<string, unknown>;

const live = (r: Row | null | undefined): r is Row => !!r && r.deleted_at == null;
const num = (v: unknown): number => Number(v) || 0;
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);
const time = (v: unknown): number => Date.parse(String(v ?? "")) || 0;
const DAY_MS = 86_400_000;
const LOG_DAYS = 90;

function pageArgs(q: URLSearchParams, fallback: number): { limit: number; page: number } {
  const limit = Math.min(100, Math.max(1, Math.trunc(num(q.get("limit")) || fallback)));
  const page = Math.max(1, Math.trunc(num(q.get("page")) || 1));
  return { limit, page };
}

const localDay = (t: number): string => {
  const d = new Date(t);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};

const midnightDaysAgo = (days: number, now: number): number => {
  const d = new Date(now);
  d.setHours(0, 0, 0, 0);
  d.setDate(d.getDate() - days);
  return d.getTime();
};

const dayNumber = (day: string): number => Date.UTC(Number(day.slice(0, 4)), Number(day.slice(5, 7)) - 1, Number(day.slice(8, 10))) / DAY_MS;

function ofShop(c: RestContext, table: string, id: unknown, shopId: string): Row | null {
  const r = id ? c.dev.store.getRow(table, String(id)) : null;
  return live(r) && (r.shop_id === shopId || r.shop_id == null) ? r : null;
}

function barcodesOf(c: RestContext, shopId: string, itemId: string): Row[] {
  return c.dev.store
    .allRows("item_barcodes")
    .filter((b) => b.shop_id === shopId && b.item_id === itemId && live(b))
    .sort((a, b) => num(b.is_primary) - num(a.is_primary) || time(a.created_at) - time(b.created_at));
}

/** Every typed word begins some word of the name: the full-text rule of the tills, without its scoring. */
function nameMatches(name: string, words: string[]): boolean {
  const tokens = name.toLowerCase().split(/[^\p{L}\p{N}]+/u).filter(Boolean);
  return words.every((w) => tokens.some((t) => t.startsWith(w)));
}

const wordsOf = (text: string): string[] => text.toLowerCase().split(/[^\p{L}\p{N}]+/u).filter(Boolean);

// --- removed items ----------------------------------------------------------------------------------

interface RemovalScope {
  shopId: string;
  rows: Row[];
  current: Row[];
  previous: Row[] | null;
}

function removals(c: RestContext): RemovalScope {
  const a = readAccess(c, "inventory");
  const q = c.url.searchParams;
  const now = Date.now();
  const floor = Math.max(midnightDaysAgo(LOG_DAYS, now), a.floor ?? 0);
  const from = Math.max(queryTime(q, "date_from") ?? floor, floor);
  const to = queryTime(q, "date_to") ?? now;
  const [removedBy, itemId, categoryId, locationId] = ["removed_by", "item_id", "category_id", "location_id"].map((k) => textOrNull(q.get(k)));
  const by = a.ownOnly ?? removedBy;
  const rows = c.dev.store.allRows("removed_items").filter(
    (r) =>
      r.shop_id === a.shopId && live(r) &&
      (!by || r.removed_by === by) && (!itemId || r.item_id === itemId) &&
      (!categoryId || r.category_id === categoryId) && (!locationId || r.location_id === locationId),
  );
  const within = (f: number, t: number) => rows.filter((r) => time(r.created_at) >= f && time(r.created_at) <= t);
  const [pf, pt] = [queryTime(q, "prev_from"), queryTime(q, "prev_to")];
  return { shopId: a.shopId, rows, current: within(from, to), previous: pf !== null && pt !== null ? within(Math.max(pf, floor), pt) : null };
}

const lossOf = (r: Row): number => num(r.quantity) * num(r.unit_cost);
const affectsPnl = (c: RestContext, r: Row, shopId: string): boolean => num(ofShop(c, "removed_item_categories", r.category_id, shopId)?.affects_pnl ?? 1) === 1;

function removedRow(c: RestContext, r: Row, shopId: string): Json {
  const item = ofShop(c, "inventory", r.item_id, shopId);
  const option = ofShop(c, "item_options", r.option_id, shopId);
  const category = ofShop(c, "removed_item_categories", r.category_id, shopId);
  return {
    id: r.id, itemId: textOrNull(r.item_id), optionId: textOrNull(r.option_id), itemName: textOrNull(item?.name), variantName: textOrNull(option?.name),
    quantity: num(r.quantity), unitCost: r.unit_cost == null ? null : num(r.unit_cost), lossValue: lossOf(r), reason: textOrNull(r.reason),
    removedBy: textOrNull(r.removed_by), removedByName: textOrNull(c.dev.store.getRow("users", String(r.removed_by ?? ""))?.full_name),
    categoryId: textOrNull(r.category_id), categoryName: textOrNull(category?.name), categoryColor: textOrNull(category?.color),
    affectsPnl: num(category?.affects_pnl ?? 1) === 1, locationId: textOrNull(r.location_id),
    locationName: textOrNull(ofShop(c, "shop_locations", r.location_id, shopId)?.name), createdAt: String(r.created_at ?? ""),
  };
}

// Sort keys map to fixed readers; anything else is the newest first.
const REMOVED_SORTS: Record<string, (r: Json) => number | string | null> = {
  itemName: (r) => (r.itemName as string | null)?.toLowerCase() ?? null,
  quantity: (r) => r.quantity as number,
  lossValue: (r) => r.lossValue as number,
  createdAt: (r) => (r.createdAt as string) || null,
};

function removedList(c: RestContext): Json {
  const s = removals(c);
  const q = c.url.searchParams;
  const { limit, page } = pageArgs(q, 20);
  const key = REMOVED_SORTS[q.get("sort") ?? ""] ?? REMOVED_SORTS.createdAt;
  const dir = q.get("sort_dir") === "asc" ? 1 : -1;
  const newest = (x: Json, y: Json) => time(y.createdAt) - time(x.createdAt) || String(y.id).localeCompare(String(x.id));
  const rows = s.current.map((r) => removedRow(c, r, s.shopId)).sort((x, y) => {
    const [vx, vy] = [key(x), key(y)];
    if (vx === null || vy === null) return vx === vy ? newest(x, y) : vx === null ? 1 : -1;
    return (vx < vy ? -1 : vx > vy ? 1 : 0) * dir || newest(x, y);
  });
  const slice = rows.slice((page - 1) * limit, page * limit + 1);
  const losses = (list: Row[]) => list.filter((r) => affectsPnl(c, r, s.shopId)).reduce((n, r) => n + lossOf(r), 0);
  const previous = s.previous ?? [];
  return {
    data: slice.slice(0, limit),
    has_more: slice.length > limit,
    kpis: {
      current: {
        totalRemovals: s.current.length,
        distinctProducts: new Set(s.current.map((r) => `${r.item_id}/${r.option_id ?? ""}`)).size,
        distinctCategories: new Set(s.current.filter((r) => r.category_id).map((r) => r.category_id)).size,
        totalLosses: losses(s.current),
      },
      previous: { totalRemovals: previous.length, totalLosses: losses(previous) },
    },
  };
}

function removedBreakdown(c: RestContext): Json[] {
  const s = removals(c);
  const groups = new Map<string, Json>();
  for (const r of s.current) {
    const key = String(r.category_id ?? "");
    const category = ofShop(c, "removed_item_categories", r.category_id, s.shopId);
    const g = groups.get(key) ?? {
      categoryId: textOrNull(r.category_id), name: textOrNull(category?.name), color: textOrNull(category?.color),
      affectsPnl: num(category?.affects_pnl ?? 1) === 1, count: 0, quantity: 0, lossValue: 0,
    };
    g.count = num(g.count) + 1;
    g.quantity = num(g.quantity) + num(r.quantity);
    g.lossValue = num(g.lossValue) + lossOf(r);
    groups.set(key, g);
  }
  return [...groups.values()].sort((a, b) => num(b.lossValue) - num(a.lossValue) || String(a.name ?? "").localeCompare(String(b.name ?? "")));
}

function removedSearch(c: RestContext): Json[] {
  const a = readAccess(c, "inventory");
  const q = c.url.searchParams;
  const text = (q.get("search") ?? "").trim();
  const code = (q.get("barcode") ?? "").trim() || text;
  const words = wordsOf(text);
  const products = c.dev.store.allRows("inventory").filter((i) => i.shop_id === a.shopId && live(i));
  const hits = products
    .map((i) => {
      const codes = barcodesOf(c, a.shopId, String(i.id));
      const byCode = code !== "" && codes.some((b) => sameBarcode(b.barcode, code));
      const byText = q.get("barcode") ? false : words.length > 0 && nameMatches(String(i.name ?? ""), words);
      return { i, codes, hit: (text === "" && !q.get("barcode") && num(i.is_active ?? 1) === 1) || byCode || byText, byCode };
    })
    .filter((h) => h.hit)
    .sort((x, y) => Number(y.byCode) - Number(x.byCode) || String(x.i.name).localeCompare(String(y.i.name)))
    .slice(0, 30);
  return hits.map(({ i, codes }) => {
    const base = c.dev.store.allRows("item_pricing").find((p) => p.item_id === i.id && p.option_id == null && num(p.is_base) === 1 && live(p));
    const left = c.dev.store.allRows("stock_batches").filter((b) => b.shop_id === a.shopId && b.item_id === i.id && live(b) && num(b.qty_remaining) > 0);
    return {
      id: i.id, name: String(i.name ?? ""), barcode: textOrNull(codes.find((b) => b.option_id == null && num(b.is_primary) === 1)?.barcode),
      costPrice: num(base?.cost_price), sellingPrice: num(base?.selling_price), qtyLeft: left.reduce((n, b) => n + num(b.qty_remaining), 0),
    };
  });
}

// --- expiring batches -------------------------------------------------------------------------------

const EXPIRY_SORTS: Record<string, (r: Json) => number | string> = {
  expiry_date: (r) => String(r.expiryDate),
  cost: (r) => num(r.cost),
  qty_remaining: (r) => num(r.qtyRemaining),
};

function urgencyOf(days: number): string {
  return days < 0 ? "expired" : days <= 7 ? "critical" : days <= 30 ? "warning" : "upcoming";
}

function expiryList(c: RestContext): Json {
  const a = readAccess(c, "inventory");
  const q = c.url.searchParams;
  const { limit, page } = pageArgs(q, 25);
  const today = /^\d{4}-\d{2}-\d{2}$/.test(q.get("today") ?? "") ? String(q.get("today")) : localDay(Date.now());
  const location = textOrNull(q.get("location_id"));
  const expiredOnly = q.get("expired_only") === "true";
  const inStockOnly = q.get("in_stock_only") !== "false";
  const search = (q.get("search") ?? "").trim();
  const words = wordsOf(search);
  const rows: Array<Json & { barcodeHit: boolean }> = [];
  for (const b of c.dev.store.allRows("stock_batches")) {
    if (b.shop_id !== a.shopId || !live(b) || !textOrNull(b.expiry_date)) continue;
    if (location && b.location_id !== location) continue;
    if (inStockOnly && !(num(b.qty_remaining) > 0)) continue;
    const days = dayNumber(String(b.expiry_date)) - dayNumber(today);
    if (expiredOnly ? days >= 0 : days > 30) continue;
    const item = ofShop(c, "inventory", b.item_id, a.shopId);
    if (!item) continue;
    const option = ofShop(c, "item_options", b.option_id, a.shopId);
    const codes = barcodesOf(c, a.shopId, String(b.item_id));
    const barcodeHit = search !== "" && codes.some((x) => sameBarcode(x.barcode, search) && (x.option_id == null || x.option_id === b.option_id));
    if (search !== "" && !barcodeHit && !(words.length > 0 && nameMatches(String(item.name ?? ""), words))) continue;
    rows.push({
      batchId: b.id, itemId: b.item_id, optionId: textOrNull(b.option_id), itemName: String(item.name ?? ""), variantName: textOrNull(option?.name),
      locationId: b.location_id, locationName: textOrNull(ofShop(c, "shop_locations", b.location_id, a.shopId)?.name),
      barcode: textOrNull(codes.find((x) => x.option_id == null && num(x.is_primary) === 1)?.barcode),
      variantBarcode: b.option_id ? textOrNull(codes.find((x) => x.option_id === b.option_id && num(x.is_primary) !== 1)?.barcode) : null,
      expiryDate: String(b.expiry_date).slice(0, 10), daysToExpiry: days, urgency: urgencyOf(days),
      qtyRemaining: num(b.qty_remaining), qtyInitial: num(b.qty_initial), cost: b.cost == null ? null : num(b.cost), barcodeHit,
    });
  }
  const key = EXPIRY_SORTS[q.get("sort_col") ?? ""] ?? EXPIRY_SORTS.expiry_date;
  const dir = q.get("sort_dir") === "desc" ? -1 : 1;
  rows.sort((x, y) => {
    const [vx, vy] = [key(x), key(y)];
    return (
      Number(y.barcodeHit) - Number(x.barcodeHit) ||
      (vx < vy ? -1 : vx > vy ? 1 : 0) * dir ||
      String(x.expiryDate).localeCompare(String(y.expiryDate)) ||
      String(x.batchId).localeCompare(String(y.batchId))
    );
  });
  const slice = rows.slice((page - 1) * limit, page * limit + 1);
  return { data: slice.slice(0, limit).map(({ barcodeHit: _, ...r }) => r), has_more: slice.length > limit };
}

export const STOCK_REMOVAL_ROUTES: RestRoute[] = [
  { method: "GET", path: "/v1/shops/{shop}/inventory/removed[?…]", handler: removedList },
  { method: "GET", path: "/v1/shops/{shop}/inventory/removed/breakdown[?…]", handler: removedBreakdown },
  { method: "GET", path: "/v1/shops/{shop}/inventory/removed/search[?…]", handler: removedSearch },
  { method: "GET", path: "/v1/shops/{shop}/inventory/expiry[?…]", handler: expiryList },
];
