// Whether the signed-in person owns the open shop, from the shop's row.
import { useShopStore } from "../identity/shopStore";
import { useAuthStore } from "../state/auth";

export function useOwnsOpenShop(): boolean {
  const ownerId = useShopStore((s) => s.shop?.owner_id);
  const userId = useAuthStore((s) => s.session?.user.id);
  return typeof ownerId === "string" && ownerId !== "" && ownerId === userId;
}
