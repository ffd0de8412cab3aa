// Who sees what products cost the shop and what they earn it: the owner, and anyone whose role may
// read the shop's finances. Every screen that shows a cost, a margin or a profit asks here, so the
// till's item details, the prices panel and the products screen never disagree. Page thread only.
import { useAuthStore } from "../state/auth";
import { useShopStore } from "../identity/shopStore";
import { tillMay } from "../till/tillRights";
import { PERMISSIONS } from "./permissions";
import { useShopRightsStore } from "./shopRights";

/** The right behind costs and profit: read on "finances" (the owner holds every right). */
export const COST_RIGHT = { resource: "finances", bit: PERMISSIONS.READ } as const;

/** Whether the person at the screen (or the seller in a selling turn) may see costs in the shop. */
export function seesCosts(shopId: string | null): boolean {
  return tillMay(shopId, COST_RIGHT.resource, COST_RIGHT.bit);
}

/** `seesCosts` for the current shop, read again when the rights, the shop or the person change. */
export function useSeesCosts(): boolean {
  const shopId = useShopStore((s) => s.shopId);
  // Subscribed only so that a change of rights, owner or person renders the screen again.
  useShopStore((s) => s.shop?.owner_id ?? null);
  useAuthStore((s) => s.session?.user.id ?? null);
  useShopRightsStore((s) => (shopId ? (s.byShop[shopId] ?? null) : null));
  return seesCosts(shopId);
}
