import { useEffect } from "react";
import { PriceCheckerMode } from "../selling/priceCheckerMode";
import { useAuthStore } from "../state/auth";
import { CustomerDisplayHost } from "./customerDisplayHost";

/** Runs the second screen's host while the signed-in dashboard is mounted, except on a price checker. */
export function useCustomerDisplayHost(): void {
  const userId = useAuthStore((s) => s.session?.user.id ?? null);
  const priceChecker = userId !== null && PriceCheckerMode.isKnown(userId);
  useEffect(() => (priceChecker ? undefined : CustomerDisplayHost.start()), [priceChecker]);
}
