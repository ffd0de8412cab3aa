// Losing access to the open shop or to the account: refusals of the REST client and the sync
// engine, the realtime frames "revoked" and "access_changed", and what the page then does. A shop is
// left only when a fresh shop list agrees it is gone (a removed device is believed at once), so a
// passing refusal never throws a seller out of a working shop.
import { LastShop } from "../identity/lastShop";
import { useShopStore } from "../identity/shopStore";
import { useAuthStore } from "../state/auth";
import { resetAllStores } from "../state/resets";
import { showToast } from "../ui/toast";
import { ACCESS_CHANGED_COPY, DELETION_COPY, LOST_SHOP_NAME_UNKNOWN } from "./ownershipCopy";
import { OwnershipRules } from "./ownershipRules";
import { useOwnershipStore, type ShopLoss } from "./ownershipStore";
import { ShopList, useShopListStore } from "./shopList";

const set = useOwnershipStore.setState;
const get = useOwnershipStore.getState;

type Navigate = (path: string) => void;

/** What leaving the account sets off; the session lifecycle hands in its own when it loads. */
export interface AccessLossSteps {
  /** Signs out at once, without the unsent-changes check. */
  signOutNow(navigate?: Navigate): Promise<unknown>;
  /** Whether a sign-out is under way. */
  signingOut(): boolean;
}

let steps: AccessLossSteps = {
  signOutNow: () => Promise.reject(new Error("[Access] sign-out is not configured")),
  signingOut: () => false,
};

const currentShopId = () => useShopStore.getState().shopId;
const userId = () => useAuthStore.getState().session?.user.id || null;

function record(loss: ShopLoss): void {
  if (get().lostShop?.shopId === loss.shopId) return;
  set({ lostShop: loss });
}

export const AccessActions = {
  /** The realtime channel's "revoked": the whole account, or one shop. */
  revoked(message: { scope?: string; shop_id?: string; reason?: string }): void {
    if (message.scope === "user") {
      set({ accountLost: true });
      return;
    }
    if (message.shop_id) record({ shopId: message.shop_id, reason: message.reason || "shop_unavailable" });
  },

  shopUnavailable(shopId: string, reason: string): void {
    record({ shopId, reason });
  },

  fromApiError(code: string | null, path: string, shopId: string | null = currentShopId()): void {
    const reason = OwnershipRules.shopRefusal(code, path, shopId);
    if (reason && shopId) AccessActions.shopUnavailable(shopId, reason);
  },

  fromSyncError(shopId: string, error: string | null): void {
    const reason = OwnershipRules.syncRefusal(error);
    if (reason && shopId === currentShopId()) AccessActions.shopUnavailable(shopId, reason);
  },

  accessChanged(message: { shop_id?: string; reason?: string }): void {
    if (message.shop_id) set({ changedShop: { shopId: message.shop_id, reason: message.reason ?? "" } });
  },

  showLostNotice(shopName: string, reason: string): void {
    set({ lostNotice: { shopName, reason } });
  },

  clearLostShop: () => set({ lostShop: null }),
  clearChangedShop: () => set({ changedShop: null }),
  clearAccountLost: () => set({ accountLost: false }),
  clearLostNotice: () => set({ lostNotice: null }),
};

let checking = false;

export const AccessLostActions = {
  configure(given: AccessLossSteps): void {
    steps = given;
  },

  /** Confirms a recorded loss of the open shop and leaves it; one check at a time. */
  async checkShop(): Promise<void> {
    const lost = get().lostShop;
    if (checking || !lost) return;
    checking = true;
    try {
      // This page's own deletion is under way: it moves on to another shop itself.
      if (lost.shopId !== currentShopId() || get().isSubmitting) return;
      if (OwnershipRules.confirmWithShopList(lost.reason)) {
        const shops = await ShopList.fresh();
        // Unreachable, or the shop is still listed: stay and keep working.
        if (shops === null || shops.some((s) => s.id === lost.shopId)) return;
        if (get().lostShop !== lost || lost.shopId !== currentShopId() || get().isSubmitting) return;
      }
      await AccessLostActions.leave(lost.reason);
    } finally {
      checking = false;
      AccessActions.clearLostShop();
    }
  },

  /** Leaves the open shop: forgotten as the last one, every holder emptied but the session and the shop list. */
  async leave(reason: string): Promise<void> {
    const shop = useShopStore.getState().shop;
    const name = shop && typeof shop.name === "string" && shop.name !== "" ? shop.name : "This shop";
    const user = userId();
    if (user) await LastShop.clear(user).catch(() => undefined);
    const { session, hasSession, databaseUserId } = useAuthStore.getState();
    const { shops } = useShopListStore.getState();
    const { accountPurgeAfter } = get();
    resetAllStores();
    useAuthStore.setState({ session, hasSession, databaseUserId });
    useShopListStore.setState({ shops });
    set({ accountPurgeAfter });
    AccessActions.showLostNotice(name, reason);
  },

  /** At start-up the remembered shop no longer exists. */
  async lastShopGone(user: string): Promise<void> {
    await LastShop.clear(user).catch(() => undefined);
    AccessActions.showLostNotice(LOST_SHOP_NAME_UNKNOWN, "shop_unavailable");
  },

  /** The open shop's access changed (a handover): read it again and start over from the dashboard. */
  async reloadShop(navigate: Navigate): Promise<void> {
    const changed = get().changedShop;
    AccessActions.clearChangedShop();
    const user = userId();
    if (!changed || !user || changed.shopId !== currentShopId()) return;
    const shops = await ShopList.fresh();
    const shop = shops?.find((s) => s.id === changed.shopId);
    if (!shop) return;
    showToast(shop.is_owner ? ACCESS_CHANGED_COPY.nowOwner : ACCESS_CHANGED_COPY.noLongerOwner);
    await ShopList.open(user, shop.id);
    navigate("/dashboard");
  },

  async signOut(navigate?: Navigate): Promise<void> {
    // This page's own account deletion signs out by itself.
    if (!get().accountLost || get().isSubmitting) return;
    AccessActions.clearAccountLost();
    // The deletion's own sign-out is under way or done (its frame can come after the answer): it
    // already told the person, and a second sign-out would tell them twice.
    if (steps.signingOut() || !userId()) return;
    showToast(DELETION_COPY.accountGone);
    await steps.signOutNow(navigate);
  },
};
