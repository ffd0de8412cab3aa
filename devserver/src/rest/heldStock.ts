// Stock that online shoppers are checking out, for a till in a browser, which has no shop database to
// read it from: the shop's live holds (units left, not deleted, renewed within the hold's hour, as a
// till reading its own copy counts them) and the shop's public locations, where holds show. A till
// shows them to anyone selling, so any member of the shop may read them.

import type { RestContext, RestRoute } from "../rest.js";
import { shopOf } from "../restArgs.js";
import { live } from "./productRows.js";

export const HOLD_MINUTES = 60;

function held(c: RestContext) {
  const shopId = shopOf(c);
  const item = c.url.searchParams.get("item_id");
  const since = Date.now() - HOLD_MINUTES * 60_000;
  const data = c.dev.store
    .allRows("held_stock")
    .filter((h) => live(h) && h.shop_id === shopId && Number(h.qty ?? 0) > 0 && Date.parse(String(h.updated_at ?? "")) > since)
    .filter((h) => !item || h.item_id === item)
    .map((h) => ({ item_id: h.item_id, option_id: h.option_id ?? null, qty: Number(h.qty), frees_at: h.frees_at ?? null }));
  const publicLocations = c.dev.store
    .allRows("shop_locations")
    .filter((l) => live(l) && l.shop_id === shopId && Number(l.is_public ?? 0) === 1)
    .map((l) => l.id);
  return { data, public_locations: publicLocations };
}

export const HELD_STOCK_ROUTES: RestRoute[] = [{ method: "GET", path: "/v1/shops/{shop}/inventory/held?…", handler: held }];
