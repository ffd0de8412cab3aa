// Who changes a sale: the seller of a selling turn on this till, else the signed-in account.
import { useAuthStore } from "../state/auth";
import { Seller } from "./sellingStore";

export function actingUserId(): string | null {
  return Seller.orSignedIn(useAuthStore.getState().session?.user.id ?? null);
}
