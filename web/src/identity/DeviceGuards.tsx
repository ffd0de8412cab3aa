import { useAuthStore } from "../state/auth";
import { AwayLockScreen } from "../staff/AwayLockScreen";
import { useSellingStore } from "../staff/sellingStore";
import { ClockDialog } from "./ClockDialog";
import { useShopStore } from "./shopStore";
import { useClockCheck } from "./useClockCheck";
import { useDeviceActivity } from "./useDeviceActivity";

/** What keeps this device accountable while a shop is open: the clock check, device activity and the away lock. */
export function DeviceGuards() {
  const shopId = useShopStore((s) => s.shopId);
  // On a shared device the seller in their turn is the one using it, else the signed-in person.
  const sellerId = useSellingStore((s) => s.seller?.userId ?? null);
  const accountId = useAuthStore((s) => s.session?.user.id ?? null);
  useClockCheck();
  useDeviceActivity(shopId, sellerId ?? accountId);
  return (
    <>
      <AwayLockScreen />
      <ClockDialog />
    </>
  );
}
