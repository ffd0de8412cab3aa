// Products: whether names and barcodes are already the shop's, asked before a product is saved or
// imported. Read from the same shop rows the tills sync; anyone who may see the shop's products asks.
// The conversion of a product to variants is the server's own action, sent out through the change feed
// (the action route itself is in productWrites.ts, beside the other switches).

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import { serverColumns } from "../saleEffects.js";
import type { Row } from "../store.js";
import { normalBarcode } from "../barcodeForm.js";

const READ = 1;
const UPDATE = 4;
const MAX_ASKED = 5000;

const live = (r: Row) => r.deleted_at == null;

/** The shop, when the caller may use it and their role may read the products. */
const shopForReaders = (c: RestContext): string => shopWithRight(c, "inventory", READ);

function texts(body: unknown, key: string): string[] {
  const raw = obj(body)[key];
  if (!Array.isArray(raw) || raw.some((v) => typeof v !== "string")) throw new ApiFail(400, "bad_request", `${key} must be a list of texts`);
  if (raw.length > MAX_ASKED) throw new ApiFail(400, "bad_request", `At most ${MAX_ASKED} ${key} at a time`);
  return (raw as string[]).map((v) => v.trim()).filter((v) => v !== "");
}

/**
 * Live barcodes of the shop among those asked: product-level ones, or variants' ones, each with the
 * name of what holds it ("Product · Variant"), so that a refusal can name it; null for a code left on
 * a removed product or variant.
 */
function barcodesHeld(c: RestContext, variants: boolean): Array<Record<string, unknown>> {
  const shopId = shopForReaders(c);
  const asked = new Set(texts(c.body, "barcodes").map(normalBarcode));
  const store = c.dev.store;
  const nameOf = (b: Row): string | null => {
    const item = store.getRow("inventory", String(b.item_id));
    if (!item || !live(item)) return null;
    if (b.option_id == null) return String(item.name);
    const option = store.getRow("item_options", String(b.option_id));
    return option && live(option) ? `${String(item.name)} · ${String(option.name)}` : null;
  };
  return store
    .allRows("item_barcodes")
    .filter((b) => b.shop_id === shopId && live(b) && (b.option_id != null) === variants && asked.has(normalBarcode(b.barcode)))
    .map((b) => ({ id: b.id, item_id: b.item_id, option_id: b.option_id ?? null, barcode: b.barcode, name: nameOf(b) }));
}

/**
 * The product becomes one with variants; its own stock goes to zero at every location through ledger
 * entries (which draw its batches), so the stock history keeps what it held.
 */
export function convertToVariants(c: RestContext): { ok: true } {
  const shopId = shopWithRight(c, "inventory", UPDATE);
  const store = c.dev.store;
  const item = store.getRow("inventory", c.params.item!);
  if (!item || item.shop_id !== shopId || !live(item)) throw new ApiFail(404, "not_found", "Item not found");
  if (obj(c.body).action !== "convert_to_variants") throw new ApiFail(501, "not_implemented", "Only the conversion to variants is served here");
  if (Number(item.has_options) === 1) throw new ApiFail(409, "conflict", "This item already has variants");
  const held = new Map<string, number>();
  for (const r of store.allRows("stock_ledger")) {
    if (r.item_id !== item.id || r.option_id != null || !live(r)) continue;
    held.set(String(r.location_id), (held.get(String(r.location_id)) ?? 0) + Number(r.delta ?? 0));
  }
  store.write(shopId, (w) => {
    w.upsert("inventory", { id: item.id, has_options: 1, updated_by: c.userId });
    for (const [locationId, qty] of held) {
      if (qty === 0) continue;
      const values: Row = {
        id: randomUUID(), shop_id: shopId, item_id: item.id, option_id: null, location_id: locationId, delta: -qty, reason: "convert_to_variants",
        ref_type: null, ref_id: null, created_by: c.userId, occurred_at: store.nowIso(),
      };
      w.upsert("stock_ledger", { ...values, ...serverColumns(store, w, "stock_ledger", values, null) });
    }
  });
  return { ok: true };
}

export const PRODUCT_ROUTES: RestRoute[] = [
  {
    // Names compare trimmed and ignoring case; the answer lists each live product that has one.
    method: "POST",
    path: "/v1/shops/{shop}/inventory/products/check-names",
    handler: (c) => {
      const shopId = shopForReaders(c);
      const asked = new Set(texts(c.body, "names").map((n) => n.toLowerCase()));
      return c.dev.store
        .allRows("inventory")
        .filter((i) => i.shop_id === shopId && live(i) && asked.has(String(i.name ?? "").trim().toLowerCase()))
        .map((i) => ({ id: i.id, name: i.name }));
    },
  },
  { method: "POST", path: "/v1/shops/{shop}/inventory/products/check-barcodes", handler: (c) => barcodesHeld(c, false) },
  { method: "POST", path: "/v1/shops/{shop}/inventory/variants/check-barcodes", handler: (c) => barcodesHeld(c, true) },
];
