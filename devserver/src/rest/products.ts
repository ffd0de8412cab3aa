// Products: whether names and barcodes are already the shop's, asked before a product is saved or
// imported. Read from the same shop rows the tills sync; anyone who may see the shop's products asks.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import type { Row } from "../store.js";

const READ = 1;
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

/** Live barcodes of the shop among those asked: product-level ones, or variants' ones. */
function barcodesHeld(c: RestContext, variants: boolean): Array<Record<string, unknown>> {
  const shopId = shopForReaders(c);
  const asked = new Set(texts(c.body, "barcodes"));
  return c.dev.store
    .allRows("item_barcodes")
    .filter((b) => b.shop_id === shopId && live(b) && (b.option_id != null) === variants && asked.has(String(b.barcode)))
    .map((b) => ({ id: b.id, item_id: b.item_id, option_id: b.option_id ?? null, barcode: b.barcode }));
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
