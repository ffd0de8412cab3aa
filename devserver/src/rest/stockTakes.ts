// Stock counts: the sheet a location is counted from, in pages, and a count's lines applied in one
// write. Each line moves the key's stock by counted minus seen, so sales made while the shelf was
// being counted still count; a shortfall draws batches soonest expiry first as a sale does and is
// logged as removed under the count's category, a surplus comes in as a new batch. Tills get every
// row through the change feed. A take id the server already applied answers its first lines again,
// marked replayed, so a count resent after a lost answer moves nothing twice.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, queryNumber } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import { confirmMovement, drawBatches, fefo, rowsOfKey, type StockKey } from "../saleEffects.js";
import { serverLists } from "../serverLists.js";
import type { DevServer } from "../server.js";
import type { Row, Store } from "../store.js";

type Json = Record<string, unknown>;

const READ = 1;
const UPDATE = 4;
const MAX_LINES = 1000;
const MAX_COUNT = 100000;
const DAY = /^\d{4}-\d{2}-\d{2}$/;

interface AfterLine {
  item_id: string;
  option_id: string | null;
  after: number;
}

interface Take {
  shopId: string;
  id: string;
  lines: AfterLine[];
}

const takes = serverLists<Take>("stock-takes");

export function resetStockTakes(dev: DevServer): void {
  takes.reset(dev);
}

const live = (r: Row | null): r is Row => r != null && r.deleted_at == null;
const num = (v: unknown) => Number(v ?? 0) || 0;
const bad = (message: string) => new ApiFail(400, "bad_request", message);
const text = (v: unknown) => (v == null ? "" : String(v));

function idText(v: unknown, what: string): string {
  if (typeof v !== "string" || v.trim() === "" || v.length > 100) throw bad(`${what} must be an id`);
  return v;
}

function shopRows(store: Store, table: string, shopId: string): Row[] {
  return store.allRows(table).filter((r) => r.shop_id === shopId && live(r));
}

function location(c: RestContext, shopId: string, v: unknown): string {
  const id = idText(v, "location_id");
  const loc = c.dev.store.getRow("shop_locations", id);
  if (!live(loc) || loc.shop_id !== shopId) throw bad("Unknown location");
  return id;
}

interface SheetLine {
  key: string;
  item_id: string;
  option_id: string | null;
  name: string;
  variant_name: string | null;
  barcode: string | null;
  /** Every live code of the line: a scan of any of them finds it. */
  codes: string[];
  system_qty: number;
  img_path: string | null;
  img_blurhash: string | null;
}

const byName = (a: string, b: string) => {
  const x = a.toLowerCase();
  const y = b.toLowerCase();
  return x < y ? -1 : x > y ? 1 : 0;
};

/** Every active product without live variants and every active variant of an active product, as the till lists them. */
function sheet(store: Store, shopId: string, locationId: string): SheetLine[] {
  const items = shopRows(store, "inventory", shopId).filter((i) => num(i.is_active ?? 1) === 1);
  const options = shopRows(store, "item_options", shopId);
  const withVariants = new Set(options.map((o) => text(o.item_id)));
  const codes = shopRows(store, "item_barcodes", shopId).sort(
    (a, b) => num(b.is_primary) - num(a.is_primary) || text(a.created_at).localeCompare(text(b.created_at)) || text(a.id).localeCompare(text(b.id)),
  );
  const codeOf = new Map<string, string>();
  const codesOf = new Map<string, string[]>();
  for (const b of codes) {
    const k = `${text(b.item_id)}/${text(b.option_id)}`;
    if (!codeOf.has(k)) codeOf.set(k, text(b.barcode));
    codesOf.set(k, [...(codesOf.get(k) ?? []), text(b.barcode)]);
  }
  const qty = new Map<string, number>();
  for (const l of shopRows(store, "stock_ledger", shopId)) {
    if (l.location_id !== locationId) continue;
    const k = `${text(l.item_id)}/${text(l.option_id)}`;
    qty.set(k, (qty.get(k) ?? 0) + num(l.delta));
  }
  const images = new Map<string, Row>();
  for (const a of shopRows(store, "product_assets", shopId)
    .filter((a) => a.type === "image")
    .sort((a, b) => num(b.is_primary) - num(a.is_primary) || num(a.position) - num(b.position))) {
    if (!images.has(text(a.item_id))) images.set(text(a.item_id), a);
  }
  const out: SheetLine[] = [];
  const line = (item: Row, option: Row | null): SheetLine => {
    const itemId = text(item.id);
    const optionId = option ? text(option.id) : null;
    const k = `${itemId}/${optionId ?? ""}`;
    const img = images.get(itemId);
    return {
      key: optionId ? `${itemId}/${optionId}` : itemId, item_id: itemId, option_id: optionId, name: text(item.name),
      variant_name: option ? text(option.name) : null,
      barcode: codeOf.get(k) ?? (option ? null : (item.barcode as string | null) ?? null), codes: codesOf.get(k) ?? [], system_qty: qty.get(k) ?? 0,
      img_path: (img?.base_path as string | null) ?? null, img_blurhash: (img?.blurhash as string | null) ?? null,
    };
  };
  const byId = new Map(items.map((i) => [text(i.id), i]));
  for (const i of items) if (!withVariants.has(text(i.id))) out.push(line(i, null));
  for (const o of options) {
    const item = byId.get(text(o.item_id));
    if (item && num(o.is_active ?? 1) === 1) out.push(line(item, o));
  }
  return out.sort(
    (a, b) =>
      byName(a.name, b.name) || byName(a.variant_name ?? "", b.variant_name ?? "") ||
      a.item_id.localeCompare(b.item_id) || (a.option_id ?? "").localeCompare(b.option_id ?? ""),
  );
}

function getSheet(c: RestContext): Json {
  const shopId = shopWithRight(c, "inventory", READ);
  const q = c.url.searchParams;
  const locationId = location(c, shopId, q.get("location_id"));
  const limit = Math.min(MAX_LINES, Math.max(1, Math.trunc(queryNumber(q, "limit") ?? MAX_LINES)));
  const page = Math.max(1, Math.trunc(queryNumber(q, "page") ?? 1));
  const all = sheet(c.dev.store, shopId, locationId);
  const from = (page - 1) * limit;
  return { data: all.slice(from, from + limit), has_more: all.length > from + limit };
}

interface TakeLine {
  itemId: string;
  optionId: string | null;
  seen: number;
  counted: number;
  expiry: string | null;
}

function readLine(v: unknown, i: number): TakeLine {
  const at = `lines[${i}]`;
  const l = obj(v);
  const seen = l.seen_qty;
  const counted = l.counted_qty;
  if (typeof seen !== "number" || !Number.isFinite(seen) || Math.abs(seen) > 1e9) throw bad(`${at}.seen_qty must be a number`);
  if (typeof counted !== "number" || !Number.isInteger(counted) || counted < 0 || counted > MAX_COUNT) {
    throw bad(`${at}.counted_qty must be a whole number from 0 to ${MAX_COUNT}`);
  }
  const expiry = l.expiry_date ?? null;
  if (expiry !== null && (typeof expiry !== "string" || !DAY.test(expiry))) throw bad(`${at}.expiry_date must be a day like 2026-12-31`);
  return {
    itemId: idText(l.item_id, `${at}.item_id`), optionId: l.option_id == null ? null : idText(l.option_id, `${at}.option_id`),
    seen, counted, expiry: expiry as string | null,
  };
}

/** Lines the server cannot apply: a product or variant gone, or a product with variants counted as one. */
function problems(store: Store, shopId: string, lines: TakeLine[]): Json[] {
  const out: Json[] = [];
  const variantsOf = new Set(shopRows(store, "item_options", shopId).map((o) => text(o.item_id)));
  for (const l of lines) {
    const item = store.getRow("inventory", l.itemId);
    const option = l.optionId === null ? null : store.getRow("item_options", l.optionId);
    let problem: string | null = null;
    if (!live(item) || item.shop_id !== shopId) problem = "not_found";
    else if (l.optionId !== null && (!live(option) || option.item_id !== l.itemId)) problem = "not_found";
    else if (l.optionId === null && variantsOf.has(l.itemId)) problem = "needs_variant";
    if (problem) out.push({ item_id: l.itemId, option_id: l.optionId, problem });
  }
  return out;
}

function postTake(c: RestContext): Json {
  const shopId = shopWithRight(c, "inventory", UPDATE);
  const b = obj(c.body);
  const takeId = idText(b.id, "id");
  const known = takes.of(c.dev).find((t) => t.id === takeId);
  if (known) {
    if (known.shopId !== shopId) throw new ApiFail(409, "id_conflict", "This take id is already in use");
    return { replayed: true, lines: known.lines };
  }
  const locationId = location(c, shopId, b.location_id);
  if (!Array.isArray(b.lines) || b.lines.length === 0) throw bad("lines must be a non-empty list");
  if (b.lines.length > MAX_LINES) throw bad(`At most ${MAX_LINES} lines at a time`);
  const lines = b.lines.map(readLine);
  const keys = new Set(lines.map((l) => `${l.itemId}/${l.optionId ?? ""}`));
  if (keys.size !== lines.length) throw bad("Each product or variant may be counted once per take");
  const refused = problems(c.dev.store, shopId, lines);
  if (refused.length > 0) throw new ApiFail(400, "stock_take_bad_lines", "Some lines can't be saved", { lines: refused });

  const short = lines.some((l) => l.counted < l.seen);
  const categoryId = b.category_id == null ? null : idText(b.category_id, "category_id");
  if (short) {
    const cat = categoryId === null ? null : c.dev.store.getRow("removed_item_categories", categoryId);
    if (!live(cat) || (cat.shop_id != null && cat.shop_id !== shopId)) throw bad("A removal category is required for stock that is short");
  }
  const reason = typeof b.reason === "string" && b.reason.trim() ? b.reason.trim().slice(0, 200) : "Count stock";
  const store = c.dev.store;
  const now = store.nowIso();
  const newId = () => crypto.randomUUID();

  // One commit for the whole take: the ledger, batches and removals of every line agree or none exist.
  const { value } = store.write(shopId, (w) =>
    lines.map((l): AfterLine => {
      const k: StockKey = { shop_id: shopId, item_id: l.itemId, option_id: l.optionId, location_id: locationId };
      const delta = l.counted - l.seen;
      if (delta === 0) {
        const balance = rowsOfKey(store, "stock_ledger", k).reduce((n, r) => n + num(r.delta), 0);
        return { item_id: l.itemId, option_id: l.optionId, after: balance };
      }
      const onShelf = rowsOfKey(store, "stock_batches", k).filter((x) => num(x.qty_remaining) > 0).sort(fefo);
      const ledgerId = newId();
      const entry: Row = {
        id: ledgerId, shop_id: shopId, item_id: l.itemId, option_id: l.optionId, location_id: locationId, delta,
        reason: "adjustment", ref_type: "stock_takes", ref_id: takeId, occurred_at: now, created_by: c.userId,
      };
      const confirmed = w.upsert("stock_ledger", { ...entry, ...confirmMovement(store, w, entry) });
      if (delta < 0) {
        drawBatches(store, w, k, -delta, ledgerId);
        w.upsert("removed_items", {
          id: newId(), shop_id: shopId, location_id: locationId, item_id: l.itemId, option_id: l.optionId, is_option: l.optionId ? 1 : 0,
          quantity: -delta, reason, removed_by: c.userId, unit_cost: onShelf[0]?.cost ?? null, category_id: categoryId,
        });
      } else {
        const soonest = onShelf.find((x) => x.expiry_date != null);
        w.upsert("stock_batches", {
          id: newId(), shop_id: shopId, item_id: l.itemId, option_id: l.optionId, location_id: locationId, batch_source: "stock_take",
          qty_initial: delta, qty_remaining: delta, cost: (soonest ?? onShelf[0])?.cost ?? null,
          expiry_date: l.expiry ?? soonest?.expiry_date ?? null, source_ledger_id: ledgerId, reason, created_by: c.userId,
        });
      }
      return { item_id: l.itemId, option_id: l.optionId, after: num(confirmed.balance_after) };
    }),
  );
  takes.of(c.dev).push({ shopId, id: takeId, lines: value });
  return { replayed: false, lines: value };
}

export const STOCK_TAKE_ROUTES: RestRoute[] = [
  { method: "GET", path: "/v1/shops/{shop}/inventory/stock-takes/sheet", handler: getSheet },
  { method: "POST", path: "/v1/shops/{shop}/inventory/stock-takes", handler: postTake },
];
