import { useEffect, useState } from "react";
import { isShopOwner } from "../identity/deviceGateStore";
import { useShopStore } from "../identity/shopStore";
import { useAuthStore } from "../state/auth";
import { useShopRightsStore } from "./shopRights";
import { staffMask } from "./staffAccess";

/** The staff resource's mask for the person at the screen in the current shop; null until known. */
export function useStaffMask(): number | null {
  const shopId = useShopStore((s) => s.shopId);
  const ownerId = useShopStore((s) => s.shop?.owner_id ?? null);
  const userId = useAuthStore((s) => s.session?.user.id ?? null);
  const turnRights = useShopRightsStore((s) => (shopId ? (s.byShop[shopId] ?? null) : null));
  const [known, setKnown] = useState<{ key: string; mask: number } | null>(null);
  const key = `${shopId}|${userId}|${String(ownerId)}`;
  useEffect(() => {
    if (!shopId || !userId) return;
    let live = true;
    void staffMask(shopId, userId, isShopOwner()).then((mask) => live && setKnown({ key, mask }));
    return () => {
      live = false;
    };
  }, [shopId, userId, key, turnRights]);
  return known && known.key === key ? known.mask : null;
}
