// Bringing back deleted shops and an account that is being deleted.
import { MeApi } from "../api/endpoints";
import { DeletionApi } from "./deletionApi";
import { OwnershipRules } from "./ownershipRules";
import { useOwnershipStore } from "./ownershipStore";

const set = useOwnershipStore.setState;
const get = useOwnershipStore.getState;

let readingAccount = false;

export const RestoreActions = {
  async loadDeletedShops(): Promise<void> {
    set({ deletedShopsStatus: "loading" });
    try {
      set({ deletedShops: await DeletionApi.deletedShops(), deletedShopsStatus: "ready" });
    } catch {
      set({ deletedShops: [], deletedShopsStatus: "failed" });
    }
  },

  /** Restores one shop at a time; true when it is back. */
  async restoreShop(shopId: string): Promise<boolean> {
    if (get().restoringShopId !== null) return false;
    set({ restoringShopId: shopId, error: null });
    try {
      await DeletionApi.restoreShop(shopId);
      set({ restoringShopId: null, deletedShops: get().deletedShops.filter((s) => s.shop_id !== shopId) });
      return true;
    } catch (e) {
      set({ restoringShopId: null, error: OwnershipRules.errorMessage(e) });
      return false;
    }
  },

  /** A call was refused because the account is being deleted: learn when it goes, once. */
  async notePendingAccount(): Promise<void> {
    if (get().accountPurgeAfter !== null || readingAccount) return;
    readingAccount = true;
    try {
      const me = await MeApi.getMe();
      const purge = (me?.deletion as { purge_after?: unknown } | undefined)?.purge_after;
      if (typeof purge === "string" && purge !== "") RestoreActions.setPendingAccount(purge);
    } catch {
      // The next refused call asks again.
    } finally {
      readingAccount = false;
    }
  },

  setPendingAccount(time: string | null): void {
    set({ accountPurgeAfter: time });
  },

  async restoreAccount(): Promise<boolean> {
    if (get().isRestoringAccount) return false;
    set({ isRestoringAccount: true, error: null });
    try {
      await DeletionApi.restoreAccount();
      set({ isRestoringAccount: false, accountPurgeAfter: null });
      return true;
    } catch (e) {
      set({ isRestoringAccount: false, error: OwnershipRules.errorMessage(e) });
      return false;
    }
  },
};
