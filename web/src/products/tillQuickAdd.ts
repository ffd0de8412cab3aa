// Quick add at the till creates products through the product form's flow: the till's own place (its
// shop, its location, the seller of a selling turn or else the signed-in person) read at each call.
// Page thread only; configured once by the dashboard layout.
import { useShopStore } from "../identity/shopStore";
import { actingUserId } from "../staff/actingUser";
import { TillJoins } from "../till/tillJoins";
import { useTillPlaceStore } from "../till/tillPlace";
import { quickAddProducts, type QuickAddSettings } from "./productFlows";

let joined = false;

/** The shop's cost-guess ratio joins through `settings` once the pricing settings provide it. */
export function joinTillQuickAdd(settings: QuickAddSettings = {}): void {
  if (joined) return;
  joined = true;
  TillJoins.configure({
    products: quickAddProducts(
      () => ({
        shopId: useShopStore.getState().shopId,
        locationId: useTillPlaceStore.getState().locationId,
        userId: actingUserId(),
      }),
      settings,
    ),
  });
}
