// "End shift" from the account menu: the handover panel for the seller at the till, with the number of
// their held sales where the till sells. Page thread only.
import { useShopStore } from "../identity/shopStore";
import { heldSalesKey } from "../selling/heldSalesRules";
import { SellingActions, useSellingStore } from "../staff/sellingStore";
import { localKeyValue, readJson, type KeyValue } from "../staff/webStorage";
import { HandoverFlow } from "./handoverStore";

/** Where the till sells; the till screen names its location here, until then none is chosen. */
let tillLocation: () => string | null = () => null;
let kv: KeyValue = localKeyValue;

export const EndShiftPorts = {
  configure(o: { location?: () => string | null; storage?: KeyValue }): void {
    if (o.location) tillLocation = o.location;
    if (o.storage) kv = o.storage;
  },
};

/** How many sales a seller has held at a location on this till. */
export function heldCartsOf(userId: string, shopId: string, locationId: string | null): number {
  const list = readJson<unknown>(kv, heldSalesKey(userId, shopId, locationId));
  return Array.isArray(list) ? list.length : 0;
}

export async function endShiftFromMenu(): Promise<void> {
  const shopId = useShopStore.getState().shopId;
  const seller = useSellingStore.getState().seller;
  // Nobody's turn is running: there is no shift to hand over, only the screen to lock.
  if (!shopId || !seller) return SellingActions.endShift();
  await HandoverFlow.open(shopId, seller.userId, heldCartsOf(seller.userId, shopId, tillLocation()));
}
