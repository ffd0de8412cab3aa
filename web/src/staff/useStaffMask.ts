import { useEffect, useState } from "react";
import { isShopOwner } from "../identity/deviceGateStore";
import { useShopStore } from "../identity/shopStore";
import { useAuthStore } from "../state/auth";
import { useShopRightsStore } from "./shopRights";
import { resourceMask } from "./staffAccess";

/** The staff resource's mask for the person at the screen in the current shop; null until known. */
export function useStaffMask(): number | null {
  return useResourceMask("staff");
}

/** A resource's mask for the person at the screen in the current shop; null until known. */
export function useResourceMask(resource: string): number | null {
  const shopId = useShopStore((s) => s.shopId);
  const ownerId = useShopStore((s) => s.shop?.owner_id ?? null);
  const userId = useAuthStore((s) => s.session?.user.id ?? null);
  const turnRights = useShopRightsStore((s) => (shopId ? (s.byShop[shopId] ?? null) : null));
  const [known, setKnown] = useState<{ key: string; mask: number } | null>(null);
  const key = `${resource}|${shopId}|${userId}|${String(ownerId)}`;
  useEffect(() => {
    if (!shopId || !userId) return;
    let live = true;
    void resourceMask(resource, shopId, userId, isShopOwner()).then((mask) => live && setKnown({ key, mask }));
    return () => {
      live = false;
    };
  }, [resource, shopId, userId, key, turnRights]);
  return known && known.key === key ? known.mask : null;
}

/** Several resources' masks at once (by resource); null until all are known. */
export function useResourceMasks(resources: readonly string[]): Record<string, number> | null {
  const shopId = useShopStore((s) => s.shopId);
  const ownerId = useShopStore((s) => s.shop?.owner_id ?? null);
  const userId = useAuthStore((s) => s.session?.user.id ?? null);
  const turnRights = useShopRightsStore((s) => (shopId ? (s.byShop[shopId] ?? null) : null));
  const [known, setKnown] = useState<{ key: string; masks: Record<string, number> } | null>(null);
  const key = `${resources.join(",")}|${shopId}|${userId}|${String(ownerId)}`;
  useEffect(() => {
    if (!shopId || !userId) return;
    let live = true;
    const owner = isShopOwner();
    void Promise.all(resources.map((r) => resourceMask(r, shopId, userId, owner))).then(
      (masks) => live && setKnown({ key, masks: Object.fromEntries(resources.map((r, i) => [r, masks[i]!])) }),
    );
    return () => {
      live = false;
    };
    // `key` names the resources; the array itself may be new on every render.
  }, [shopId, userId, key, turnRights]);
  return known && known.key === key ? known.masks : null;
}
