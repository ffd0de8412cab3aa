// Why a caller may not use a shop, as the backend words it: a deleted shop is still its owner's to
// restore ("shop_pending_deletion"); to anyone else it is simply gone ("shop_unavailable").

import { ApiFail } from "./http.js";
import type { Store } from "./store.js";

/** Throws the refusal for a caller who may not use the shop. */
export function requireShopAccess(store: Store, userId: string, shopId: string): void {
  if (store.canAccess(userId, shopId)) return;
  const shop = store.getRow("shops", shopId);
  if (shop && shop.deleted_at != null) {
    if (shop.owner_id === userId) throw new ApiFail(403, "shop_pending_deletion", "This shop is being deleted");
    throw new ApiFail(403, "shop_unavailable", "This shop is no longer available");
  }
  throw new ApiFail(403, "forbidden", "No access to this shop");
}
