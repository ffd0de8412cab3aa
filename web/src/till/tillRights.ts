// Whether the person at the till may do something in the shop: the owner may do everything, anyone
// else what their rights (their own, or a selling turn's) give. Page thread only.
import { isShopOwner } from "../identity/deviceGateStore";
import { ShopRightsActions } from "../staff/shopRights";

/** `bit`: READ 1, CREATE 2, UPDATE 4, DELETE 8. */
export function tillMay(shopId: string | null, resource: string, bit: number): boolean {
  if (!shopId) return false;
  const rights = ShopRightsActions.get(shopId);
  if (rights) return rights.role === "owner" || ((rights.permissions[resource] ?? 0) & bit) !== 0;
  return isShopOwner();
}
