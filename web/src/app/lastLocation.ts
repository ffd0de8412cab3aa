// The location selected in each shop, per person, in local storage. Page thread only.
import { chooseLocation } from "./startupRules";

const key = (userId: string, shopId: string) => `last_location:${userId}:${shopId}`;

/** The selected location for the person in the shop: the remembered one, else the first, which is then remembered. */
export function restoreLocation(
  storage: Pick<globalThis.Storage, "getItem" | "setItem">,
  userId: string,
  shopId: string,
  locations: Array<{ id: string }>,
): string | null {
  const remembered = storage.getItem(key(userId, shopId));
  const chosen = chooseLocation(locations, remembered);
  if (chosen && chosen !== remembered) storage.setItem(key(userId, shopId), chosen);
  return chosen;
}
