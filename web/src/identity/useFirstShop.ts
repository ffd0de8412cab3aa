import { useEffect, useRef } from "react";
import { AccessLostActions } from "../ownership/accessActions";
import { ShopList } from "../ownership/shopList";
import { useAuthStore } from "../state/auth";
import { resolveFirstShop, type RememberedShopGone } from "./firstShop";
import { useShopStore } from "./shopStore";

/** At start-up a remembered shop the fresh shop list no longer names is forgotten, with the lost notice. */
export const START_SHOP_GONE: RememberedShopGone = {
  async confirm(shopId) {
    const shops = await ShopList.fresh();
    return shops !== null && !shops.some((s) => s.id === shopId);
  },
  forget: (userId) => AccessLostActions.lastShopGone(userId),
};

/** The start-up's choice of shop for a signed-in person with none selected. */
export const startFirstShop = (userId: string): Promise<string | null> => resolveFirstShop(userId, START_SHOP_GONE);

/** Once per signed-in person and page: with no shop selected, settles on their first shop. */
export function useFirstShop(): void {
  const userId = useAuthStore((s) => s.session?.user.id || null);
  const shopId = useShopStore((s) => s.shopId);
  const triedFor = useRef<string | null>(null);
  useEffect(() => {
    if (!userId || shopId || triedFor.current === userId) return;
    triedFor.current = userId;
    void startFirstShop(userId);
  }, [userId, shopId]);
}
