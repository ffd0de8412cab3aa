// A product's switches: on and off (with every variant), one variant on and off, listed online or not,
// and the conversion to variants. Each is one commit, out to tills through the change feed.

import { ApiFail } from "../http.js";
import type { Answer, RestContext, RestRoute } from "../rest.js";
import { obj } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import type { Row } from "../store.js";
import { bad, id } from "./productBody.js";
import { itemOf, live } from "./productRows.js";
import { convertToVariants } from "./products.js";

const UPDATE = 4;

/** The product and every live variant of it, switched together: a variant never sells on its own. */
function setActive(c: RestContext, shopId: string, item: Row, active: boolean): void {
  const flag = active ? 1 : 0;
  const options = c.dev.store.allRows("item_options").filter((o) => o.item_id === item.id && live(o));
  c.dev.store.write(shopId, (w) => {
    w.upsert("inventory", { id: item.id, is_active: flag, updated_by: c.userId });
    for (const o of options) w.upsert("item_options", { id: o.id, is_active: flag, updated_by: c.userId });
  });
}

function setVariantActive(c: RestContext, shopId: string, item: Row, active: boolean): void {
  const optionId = id(obj(c.body).option_id, "option_id");
  const o = c.dev.store.getRow("item_options", optionId);
  if (!live(o) || o.item_id !== item.id) throw new ApiFail(404, "not_found", "Variant not found");
  c.dev.store.write(shopId, (w) => w.upsert("item_options", { id: optionId, is_active: active ? 1 : 0, updated_by: c.userId }));
}

function productAction(c: RestContext): Answer {
  const action = obj(c.body).action;
  if (action === "convert_to_variants") return convertToVariants(c);
  // Being listed online is the shop's storefront, which its settings right governs.
  const online = action === "set_public" || action === "set_private";
  const shopId = online ? shopWithRight(c, "store_settings", UPDATE) : shopWithRight(c, "inventory", UPDATE);
  const item = itemOf(c, shopId);
  if (action === "deactivate" || action === "reactivate") setActive(c, shopId, item, action === "reactivate");
  else if (action === "deactivate_option" || action === "reactivate_option") setVariantActive(c, shopId, item, action === "reactivate_option");
  else if (online) c.dev.store.write(shopId, (w) => w.upsert("inventory", { id: item.id, is_public: action === "set_public" ? 1 : 0, updated_by: c.userId }));
  else throw bad("Unknown action");
  return { ok: true };
}

/** The shop's stock locations for pickers: the default first, archived ones left out. */

export const PRODUCT_SWITCH_ROUTES: RestRoute[] = [{ method: "POST", path: "/v1/shops/{shop}/inventory/products/{item}/action", handler: productAction }];
