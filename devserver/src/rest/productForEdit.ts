// A product as its edit starts from: the product with its base price, its own barcodes (primary first),
// its variants by name with their barcode and base price, up to five photos and the first video.
// Anyone who may read the shop's products asks.

import type { RestContext, RestRoute } from "../rest.js";
import { shopWithRight } from "../restRights.js";
import type { Row } from "../store.js";
import type { Json } from "./productBody.js";
import { itemOf, live } from "./productRows.js";

const READ = 1;
const MAX_PHOTOS = 5;

const byCreation = (a: Row, b: Row) => String(a.created_at ?? "").localeCompare(String(b.created_at ?? "")) || String(a.id).localeCompare(String(b.id));

function forEdit(c: RestContext): Json {
  const shopId = shopWithRight(c, "inventory", READ);
  const store = c.dev.store;
  const item = itemOf(c, shopId);
  const prices = store.allRows("item_pricing").filter((p) => live(p) && p.item_id === item.id && Number(p.is_base) === 1).sort(byCreation);
  const priceOf = (optionId: string | null) => prices.find((p) => (p.option_id ?? null) === optionId);
  const barcodes = store.allRows("item_barcodes").filter((b) => live(b) && b.item_id === item.id);
  const codeOf = (optionId: string) =>
    barcodes.filter((b) => b.option_id === optionId).sort((a, b) => Number(b.is_primary) - Number(a.is_primary) || byCreation(a, b))[0]?.barcode ?? null;
  const base = priceOf(null);
  const assets = store.allRows("product_assets").filter((a) => live(a) && a.item_id === item.id);
  const ofType = (t: string) => assets.filter((a) => (a.type ?? "image") === t).sort((a, b) => Number(a.position ?? 0) - Number(b.position ?? 0) || byCreation(a, b));
  return {
    product: { ...item, selling_price: base?.selling_price ?? null, cost_price: base?.cost_price ?? null },
    barcodes: barcodes
      .filter((b) => b.option_id == null)
      .sort((a, b) => Number(b.is_primary) - Number(a.is_primary) || byCreation(a, b))
      .map((b) => ({ id: b.id, barcode: b.barcode, is_primary: Number(b.is_primary) })),
    variants: store
      .allRows("item_options")
      .filter((o) => live(o) && o.item_id === item.id)
      .sort((a, b) => String(a.name ?? "").localeCompare(String(b.name ?? "")) || String(a.id).localeCompare(String(b.id)))
      .map((o) => ({
        id: o.id, name: o.name, option_type: o.option_type ?? null, is_active: Number(o.is_active ?? 1), barcode: codeOf(String(o.id)),
        selling_price: priceOf(String(o.id))?.selling_price ?? null, cost_price: priceOf(String(o.id))?.cost_price ?? null,
      })),
    images: ofType("image").slice(0, MAX_PHOTOS),
    video: ofType("video")[0] ?? null,
  };
}

export const FOR_EDIT_ROUTES: RestRoute[] = [{ method: "GET", path: "/v1/shops/{shop}/inventory/products/{item}/for-edit", handler: forEdit }];
