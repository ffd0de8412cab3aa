// Hooks for the screens that behave differently on a paired till. Page thread only.
import { useEffect, useRef } from "react";
import { useShopStore } from "./shopStore";
import { TillShop } from "./tillShop";
import { useTillStore } from "./tillStore";

/** Whether this computer is a paired till (a till's session counts as signed in). */
export function useHasTillSession(): boolean {
  return useTillStore((s) => s.session !== null);
}

/** On a paired till with no shop selected yet, opens the till's shop once per page. */
export function useTillShop(): void {
  const deviceId = useTillStore((s) => s.session?.deviceId ?? null);
  const shopId = useShopStore((s) => s.shopId);
  const triedFor = useRef<string | null>(null);
  useEffect(() => {
    if (!deviceId || shopId || triedFor.current === deviceId) return;
    triedFor.current = deviceId;
    void TillShop.load();
  }, [deviceId, shopId]);
}
