// The device gate: whether this computer may open the current shop, and the staff member's request
// for access. Page thread only. Timers (the "approved" pause and the check cool-down) belong to the
// store and are cancelled whenever the gate begins again for a shop.
import { create } from "zustand";
import { PlainError } from "../api/errors";
import { localEventBus } from "../db/buses";
import { isDesktop } from "../native/bridge";
import { useAuthStore } from "../state/auth";
import { registerAccountReset, registerStoreReset } from "../state/resets";
import { DesktopSync } from "../sync/desktopSync";
import { showToast } from "../ui/toast";
import { gateStatusOf, type GateStatus } from "./deviceRules";
import { LocalDeviceTrust } from "./localDeviceTrust";
import { ShopDevicesActions, type DeviceData } from "./shopDevices";
import { ShopConfigRemoteRepo } from "./shopDevicesRepo";
import { useShopStore } from "./shopStore";

export const APPROVED_PAUSE_MS = 2500;
export const CHECK_COOLDOWN_S = 15;

export interface DeviceGateState {
  status: GateStatus;
  shopId: string | null;
  requesting: boolean;
  requestedShopId: string | null;
  checking: boolean;
  cooldownRemaining: number;
  currentDevice: DeviceData | null;
  ownerConfirmed: boolean;
  ownerSkippedShopId: string | null;
  /** The shop-wide flag the back office reads: this computer may work in the shop. */
  deviceTrusted: boolean;
}

const initial = (): DeviceGateState => ({
  status: "checking",
  shopId: null,
  requesting: false,
  requestedShopId: null,
  checking: false,
  cooldownRemaining: 0,
  currentDevice: null,
  ownerConfirmed: false,
  ownerSkippedShopId: null,
  deviceTrusted: false,
});

export const useDeviceGateStore = create<DeviceGateState>(() => initial());

type Timer = ReturnType<typeof setTimeout>;

/** The gate's timers; tests put a hand-driven clock in their place. */
export const GateTimers = {
  after: (fn: () => void, ms: number): Timer => setTimeout(fn, ms),
  every: (fn: () => void, ms: number): Timer => setInterval(fn, ms),
  cancel: (t: Timer | undefined): void => {
    clearTimeout(t);
    clearInterval(t);
  },
};

let approvedTimer: Timer | undefined;
let cooldownTimer: Timer | undefined;

function stopTimers(): void {
  GateTimers.cancel(approvedTimer);
  GateTimers.cancel(cooldownTimer);
  approvedTimer = cooldownTimer = undefined;
}

registerStoreReset(() => {
  stopTimers();
  useDeviceGateStore.setState(initial());
});

const get = () => useDeviceGateStore.getState();
const set = (p: Partial<DeviceGateState>) => useDeviceGateStore.setState(p);

/** Whether the signed-in person owns the selected shop. */
export function isShopOwner(): boolean {
  const userId = useAuthStore.getState().session?.user.id;
  const owner = useShopStore.getState().shop?.owner_id;
  return !!userId && owner === userId;
}

async function pullLatest(): Promise<void> {
  if (!isDesktop()) return;
  try {
    await DesktopSync.syncNow();
  } catch {
    // The next check reads the server directly.
  }
}

const OPEN: ReadonlySet<GateStatus> = new Set(["unregistered", "pending", "revoked"]);

const SKIPS_KEY = "brenvik.deviceGate.ownerSkips";

function sessionStore(): globalThis.Storage | null {
  try {
    return typeof sessionStorage === "undefined" ? null : sessionStorage;
  } catch {
    return null;
  }
}

/**
 * The owner's skips, as "user/shop", for this run of the program and this sign-in. The page reloads
 * itself within a run (onto the person's database after sign-in, after making a shop), which empties
 * page memory; the web view's session storage outlives those reloads and starts empty with every
 * start. A sign-out forgets them: whoever signs in next is asked anew.
 */
export const OwnerSkips = {
  holds(userId: string | null, shopId: string): boolean {
    if (!userId) return false;
    try {
      const list = JSON.parse(sessionStore()?.getItem(SKIPS_KEY) ?? "[]") as unknown;
      return Array.isArray(list) && list.includes(`${userId}/${shopId}`);
    } catch {
      return false;
    }
  },
  note(userId: string | null, shopId: string): void {
    const store = sessionStore();
    if (!userId || !store || OwnerSkips.holds(userId, shopId)) return;
    let list: unknown = [];
    try {
      list = JSON.parse(store.getItem(SKIPS_KEY) ?? "[]");
    } catch {
      // A damaged entry is replaced.
    }
    const kept = Array.isArray(list) ? list.filter((v): v is string => typeof v === "string") : [];
    try {
      store.setItem(SKIPS_KEY, JSON.stringify([...kept, `${userId}/${shopId}`]));
    } catch {
      // Without session storage the skip lasts as long as the page.
    }
  },
  forget(): void {
    try {
      sessionStore()?.removeItem(SKIPS_KEY);
    } catch {
      // Nothing kept.
    }
  },
};

registerAccountReset(() => OwnerSkips.forget());

const currentUserId = () => useAuthStore.getState().session?.user.id ?? null;

export const DeviceGateActions = {
  async begin(shopId: string): Promise<void> {
    stopTimers();
    const { currentDevice } = get();
    const skipped = get().ownerSkippedShopId === shopId || OwnerSkips.holds(currentUserId(), shopId);
    useDeviceGateStore.setState({ ...initial(), shopId, currentDevice, ownerSkippedShopId: skipped ? shopId : null, status: "checking" });
    if (!currentDevice) {
      void ShopDevicesActions.getDeviceData().then((d) => set({ currentDevice: d }));
    }
    // On the desktop the local rows say at once whether this computer was trusted, so a start
    // without a connection is not held at the gate.
    if (isDesktop()) {
      const trusted = await LocalDeviceTrust.isTrusted(shopId).catch(() => false);
      if (get().shopId !== shopId) return;
      if (trusted) set({ deviceTrusted: true });
    }
    await DeviceGateActions.check(shopId);
  },

  async check(shopId: string): Promise<void> {
    const owner = isShopOwner();
    set({ checking: true });
    try {
      const token = await ShopDevicesActions.getShopDevice(shopId);
      const device = token ? await ShopConfigRemoteRepo.hydrateDevice(shopId, token) : null;
      if (get().shopId !== shopId) return;
      const next = gateStatusOf(device, get().requestedShopId === shopId);
      const prev = get().status;
      if (next === "trusted" && OPEN.has(prev) && !owner) {
        GateTimers.cancel(approvedTimer);
        set({ status: "approved", deviceTrusted: true });
        approvedTimer = GateTimers.after(() => {
          if (get().shopId === shopId && get().status === "approved") set({ status: "trusted" });
        }, APPROVED_PAUSE_MS);
      } else {
        if (next !== "trusted" && get().status === "approved") GateTimers.cancel(approvedTimer);
        set({ status: next, deviceTrusted: next === "trusted" || owner || get().ownerSkippedShopId === shopId });
      }
    } catch {
      if (get().shopId !== shopId) return;
      if (get().status === "checking") set({ status: get().deviceTrusted || owner ? "trusted" : "unregistered", deviceTrusted: get().deviceTrusted || owner });
    } finally {
      if (get().shopId === shopId) set({ checking: false });
    }
  },

  async request(shopId: string, owner: boolean): Promise<void> {
    if (get().requesting) return;
    set({ requesting: true });
    try {
      await ShopDevicesActions.requestDeviceToBeAddedToTrusted(owner ? "approve" : "request");
      if (get().shopId !== shopId) return;
      if (owner) set({ ownerConfirmed: true, deviceTrusted: true });
      else set({ status: "pending", requestedShopId: shopId });
      await pullLatest();
    } catch (e) {
      showToast(PlainError.say(e), "error");
    } finally {
      set({ requesting: false });
    }
  },

  async refresh(shopId: string): Promise<void> {
    const s = get();
    if (s.checking || s.cooldownRemaining > 0) return;
    set({ checking: true });
    await pullLatest();
    await DeviceGateActions.check(shopId);
    if (get().shopId !== shopId) return;
    GateTimers.cancel(cooldownTimer);
    set({ cooldownRemaining: CHECK_COOLDOWN_S });
    cooldownTimer = GateTimers.every(() => {
      const left = get().cooldownRemaining - 1;
      set({ cooldownRemaining: Math.max(0, left) });
      if (left <= 0) GateTimers.cancel(cooldownTimer);
    }, 1000);
  },

  /** The owner's "Skip for now" or "Continue": trusted for this run of the application. */
  dismissOwner(shopId: string): void {
    OwnerSkips.note(currentUserId(), shopId);
    set({ ownerSkippedShopId: shopId, ownerConfirmed: false, deviceTrusted: true });
  },

  /** On the desktop, a change of the local device rows checks again for the current shop. */
  watchLocalChanges(): () => void {
    if (!isDesktop()) return () => {};
    return localEventBus.on("shop_devices", () => {
      const shopId = get().shopId;
      if (shopId) void DeviceGateActions.check(shopId);
    });
  },
};

export type GateView =
  | { kind: "none" }
  | { kind: "loading" }
  | { kind: "owner-confirmed" }
  | { kind: "owner-prompt" }
  | { kind: "approved" }
  | { kind: "pending" }
  | { kind: "request" };

/** What the gate shows for its state. */
export function gateView(s: DeviceGateState, owner: boolean): GateView {
  if (!s.shopId) return { kind: "none" };
  if (owner) {
    if (s.ownerConfirmed) return s.currentDevice ? { kind: "owner-confirmed" } : { kind: "loading" };
    if (OPEN.has(s.status) && s.ownerSkippedShopId !== s.shopId) return s.currentDevice ? { kind: "owner-prompt" } : { kind: "loading" };
    return { kind: "none" };
  }
  if (s.status === "trusted") return { kind: "none" };
  if (s.status === "checking") return s.deviceTrusted ? { kind: "none" } : { kind: "loading" };
  if (!s.currentDevice) return { kind: "loading" };
  if (s.status === "approved") return { kind: "approved" };
  if (s.status === "pending") return { kind: "pending" };
  return { kind: "request" };
}
