// The trusted-devices screen's state: the shop's devices, which one is being changed, and the
// changes themselves. Page thread only; the realtime watch's timer is owned by its stop function.
import { create } from "zustand";
import { PlainError } from "../api/errors";
import { localEventBus } from "../db/buses";
import { LocalServerPatch } from "../db/repo/localServerPatch";
import { isDesktop } from "../native/bridge";
import { registerStoreReset } from "../state/resets";
import { showToast } from "../ui/toast";
import { applyDeviceChange, type DeviceChange, type ShopDevice } from "./deviceRules";
import { ShopConfigRemoteRepo } from "./shopDevicesRepo";

export interface ShopDevicesUiState {
  devices: ShopDevice[];
  isLoading: boolean;
  isTrustingDevice: string | null;
  isRevokingDevice: string | null;
  isDeletingDevice: string | null;
  isUntrustedExpanded: boolean;
  selectedDeviceId: string | null;
}

const initial = (): ShopDevicesUiState => ({
  devices: [],
  isLoading: false,
  isTrustingDevice: null,
  isRevokingDevice: null,
  isDeletingDevice: null,
  isUntrustedExpanded: false,
  selectedDeviceId: null,
});

export const useShopDevicesUiStore = create<ShopDevicesUiState>(() => initial());
registerStoreReset(() => useShopDevicesUiStore.setState(initial()));

const set = (p: Partial<ShopDevicesUiState>) => useShopDevicesUiStore.setState(p);
const get = () => useShopDevicesUiStore.getState();

export const ShopDeviceLoads = {
  async list(shopId: string, silent = false): Promise<void> {
    if (!silent) set({ isLoading: true });
    try {
      set({ devices: await ShopConfigRemoteRepo.getShopDevices(shopId) });
    } catch (e) {
      if (!silent) showToast(PlainError.say(e, "Failed to get shop devices"), "error");
    } finally {
      if (!silent) set({ isLoading: false });
    }
  },
  clear: () => useShopDevicesUiStore.setState(initial()),
};

const FLAG: Record<DeviceChange, keyof ShopDevicesUiState> = { trust: "isTrustingDevice", revoke: "isRevokingDevice", remove: "isDeletingDevice" };
const TOAST: Record<DeviceChange, string> = { trust: "Device trusted", revoke: "Device revoked", remove: "Device removed" };
const CALL: Record<DeviceChange, (shopId: string, id: string) => Promise<unknown>> = {
  trust: ShopConfigRemoteRepo.trustDevice,
  revoke: ShopConfigRemoteRepo.revokeDevice,
  remove: ShopConfigRemoteRepo.deleteDevice,
};

async function changeDevice(change: DeviceChange, shopId: string, deviceId: string, now = () => new Date()): Promise<boolean> {
  set({ [FLAG[change]]: deviceId } as Partial<ShopDevicesUiState>);
  try {
    await CALL[change](shopId, deviceId);
    const at = now().toISOString();
    const devices = applyDeviceChange(get().devices, change, deviceId, at);
    set({ devices, ...(change === "remove" && get().selectedDeviceId === deviceId ? { selectedDeviceId: null } : {}) });
    if (isDesktop()) {
      const local =
        change === "remove" ? { id: deviceId, deleted_at: at, updated_at: at }
        : change === "trust" ? { id: deviceId, trusted_at: at, revoked_at: null, updated_at: at }
        : { id: deviceId, revoked_at: at, trusted_at: null, updated_at: at };
      await LocalServerPatch.apply("shop_devices", [local]).catch(() => {});
    }
    showToast(TOAST[change]);
    return true;
  } catch (e) {
    showToast(PlainError.say(e), "error");
    return false;
  } finally {
    set({ [FLAG[change]]: null } as Partial<ShopDevicesUiState>);
  }
}

export const ShopDeviceMutations = {
  trust: (shopId: string, deviceId: string) => changeDevice("trust", shopId, deviceId),
  revoke: (shopId: string, deviceId: string) => changeDevice("revoke", shopId, deviceId),
  remove: (shopId: string, deviceId: string) => changeDevice("remove", shopId, deviceId),
};

export const DevicesActions = {
  toggleUntrustedExpanded: () => set({ isUntrustedExpanded: !get().isUntrustedExpanded }),
  select: (deviceId: string | null) => set({ selectedDeviceId: deviceId }),
};

export const DEVICE_WATCH_DELAY_MS = 400;

export const ShopDeviceRealtime = {
  /** On the desktop, local changes of the device rows call back once they settle. */
  watch(shopId: string, callback: (shopId: string) => void): () => void {
    if (!isDesktop()) return () => {};
    let timer: ReturnType<typeof setTimeout> | undefined;
    const off = localEventBus.on("shop_devices", () => {
      clearTimeout(timer);
      timer = setTimeout(() => callback(shopId), DEVICE_WATCH_DELAY_MS);
    });
    return () => {
      clearTimeout(timer);
      off();
    };
  },
};
