import { useAuthStore } from "../state/auth";
import { ClockDialog } from "./ClockDialog";
import { useShopStore } from "./shopStore";
import { useClockCheck } from "./useClockCheck";
import { useDeviceActivity } from "./useDeviceActivity";

/** What keeps this device accountable while a shop is open: the clock check and device activity. */
export function DeviceGuards() {
  const shopId = useShopStore((s) => s.shopId);
  const userId = useAuthStore((s) => s.session?.user.id ?? null);
  useClockCheck();
  useDeviceActivity(shopId, userId);
  return <ClockDialog />;
}
