// A purchase started from an approved request: its items priced for the cart at a location, and the
// supplier it named. The requests live on the server on every runtime, so this is always a REST call;
// the supplier is then taken as this shop lists it.
import { ApiClient } from "../api/client";
import { remoteFailure } from "../db/repo/conventions";
import { SuppliersRepo, type PickerSupplier } from "../suppliers/SuppliersRepo";
import { importIntoPurchaseCart, type CartImportResult } from "./purchaseCartImport";
import type { SelectedItem } from "./WishlistPullRepo";

export interface AskSupplier {
  id: string | null;
  name: string;
  phone: string;
  email: string;
}

export interface AskPurchase {
  items: SelectedItem[];
  supplier: AskSupplier | null;
}

export const AskPurchaseRepo = {
  async items(shopId: string, askId: string, locationId: string): Promise<AskPurchase> {
    try {
      const path = `/v1/shops/${encodeURIComponent(shopId)}/purchases/from-ask/${encodeURIComponent(askId)}/items?location_id=${encodeURIComponent(locationId)}`;
      const a = await ApiClient.request<Partial<AskPurchase> | null>(path);
      return { items: a?.items ?? [], supplier: a?.supplier ?? null };
    } catch (e) {
      throw remoteFailure("Failed to get selected items", e);
    }
  },
};

/** Fills the purchase cart from the request, never adding a product twice nor losing an expiry day set. */
export async function startPurchaseFromAsk(
  shopId: string,
  askId: string,
  locationId: string,
  expiryDays: Record<string, string>,
): Promise<CartImportResult & { supplier: AskSupplier | null }> {
  const a = await AskPurchaseRepo.items(shopId, askId, locationId);
  return { ...importIntoPurchaseCart(a.items, "skip", expiryDays, true), supplier: a.supplier };
}

/**
 * The ask's supplier as the shop lists it, so that the general supplier is known as such and an
 * inactive, removed or merely named one is not picked; null when it is none of the listed ones.
 */
export async function listedAskSupplier(shopId: string, named: AskSupplier | null): Promise<PickerSupplier | null> {
  if (!named?.id) return null;
  const listed = await SuppliersRepo.list({ shopId, search: named.name }).catch(() => null);
  return listed?.data.find((x) => x.id === named.id) ?? null;
}
