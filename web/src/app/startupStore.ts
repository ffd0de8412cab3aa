// The dashboard's start-up data for the current shop, once the shop has been downloaded, with the
// selected location and whether the person may use the shop now. Page thread only; `StartupActions`
// is its one writer.
import { create } from "zustand";
import { HostDbAdapter } from "../db/host";
import { ShopDevicesActions } from "../identity/shopDevices";
import { LastShop } from "../identity/lastShop";
import { log } from "../log";
import { registerStoreReset } from "../state/resets";
import { useAuthStore } from "../state/auth";
import type { SyncStatus } from "../sync/syncStatus";
import { useSyncStatusStore } from "../sync/syncStatusStore";
import { restoreLocation } from "./lastLocation";
import { DashboardDataRepo, staffAccessOf, type DashboardData } from "./startupData";
import { mayUseShopNow } from "./startupRules";

export interface StartupState {
  data: DashboardData | null;
  selectedLocationId: string | null;
}

export const useStartupStore = create<StartupState>(() => ({ data: null, selectedLocationId: null }));

registerStoreReset(() => useStartupStore.setState({ data: null, selectedLocationId: null }));

/** Local data counts only for the shop the sync engine serves, once it holds more than nothing. */
export function localDataUsable(lastShop: string | null, status: SyncStatus | null): boolean {
  return !!lastShop && !!status && status.shopId === lastShop && status.readiness !== "none";
}

export const StartupActions = {
  /** Reads the start-up data for the signed-in person's last shop; empties it when local data cannot be used. */
  async load(now: Date = new Date()): Promise<DashboardData | null> {
    const signedInId = useAuthStore.getState().session?.user.id ?? null;
    const lastShop = signedInId ? await LastShop.get(signedInId) : null;
    if (!signedInId || !localDataUsable(lastShop, useSyncStatusStore.getState().status)) {
      useStartupStore.setState({ data: null, selectedLocationId: null });
      return null;
    }
    const shopId = lastShop!;
    try {
      const deviceToken = await ShopDevicesActions.getShopDevice(shopId);
      const data = await DashboardDataRepo.getDashboardData(new HostDbAdapter(), { signedInId, shopId, deviceToken, now });
      const selectedLocationId = data?.shop ? restoreLocation(globalThis.localStorage, data.userId, shopId, data.locations) : null;
      useStartupStore.setState({ data, selectedLocationId });
      return data;
    } catch (e) {
      log.error("Reading the dashboard's start-up data failed", e);
      return null;
    }
  },

  /** The signed-in person's own row changed (their profile was saved): the menus show it at once. */
  accountSaved(userId: string, fields: { full_name: string; email: string }): void {
    const data = useStartupStore.getState().data;
    if (!data || data.user.id !== userId) return;
    useStartupStore.setState({ data: { ...data, user: { ...data.user, full_name: fields.full_name, email: fields.email } } });
  },

  /** Reads the person's access hours again and recomputes whether they may use the shop now. */
  async refreshAccess(now: Date = new Date()): Promise<{ ok: true } | { ok: false; code: "REQUEST_ERROR" }> {
    const data = useStartupStore.getState().data;
    if (!data?.shop) return { ok: true };
    try {
      const shopId = String(data.shop.id);
      const isOwner = data.shop.owner_id === data.userId;
      const access = await staffAccessOf(new HostDbAdapter(), shopId, data.userId, isOwner, now);
      useStartupStore.setState({ data: { ...data, staff_access: access, may_use_shop: mayUseShopNow(isOwner, access, now) } });
      return { ok: true };
    } catch (e) {
      log.error("Refreshing the access hours failed", e);
      return { ok: false, code: "REQUEST_ERROR" };
    }
  },
};
