import { useEffect } from "react";
import { DeviceActivity } from "./deviceActivity";

/**
 * Records device activity for the shop and person in use while both are known; a change of either
 * ends the running session as a shop switch. Sign-out ends it through stopDeviceActivityForSignOut.
 */
export function useDeviceActivity(shopId: string | null, userId: string | null): void {
  useEffect(() => {
    if (!shopId || !userId) return;
    DeviceActivity.start(shopId, userId);
    return () => {
      if (DeviceActivity.current()) void DeviceActivity.stop("switched_shop");
    };
  }, [shopId, userId]);

  useEffect(() => {
    const onVisibility = () => DeviceActivity.setForeground(document.visibilityState === "visible");
    document.addEventListener("visibilitychange", onVisibility);
    return () => document.removeEventListener("visibilitychange", onVisibility);
  }, []);
}

/** Sign-out's end of the session: call before the session's tokens are dropped. */
export function stopDeviceActivityForSignOut(): Promise<void> {
  return DeviceActivity.stop("signed_out");
}
