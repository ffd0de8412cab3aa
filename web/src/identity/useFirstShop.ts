import { useEffect, useRef } from "react";
import { useAuthStore } from "../state/auth";
import { resolveFirstShop } from "./firstShop";
import { useShopStore } from "./shopStore";

/** Once per signed-in person and page: with no shop selected, settles on their first shop. */
export function useFirstShop(): void {
  const userId = useAuthStore((s) => s.session?.user.id || null);
  const shopId = useShopStore((s) => s.shopId);
  const triedFor = useRef<string | null>(null);
  useEffect(() => {
    if (!userId || shopId || triedFor.current === userId) return;
    triedFor.current = userId;
    void resolveFirstShop(userId);
  }, [userId, shopId]);
}
