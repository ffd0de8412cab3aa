// Deleting a shop or the whole account: the checks, the fates of owned shops and the calls.
import { DeletionApi } from "./deletionApi";
import { OwnershipRules, type ShopFate } from "./ownershipRules";
import { OwnershipCodeActions, useOwnershipStore } from "./ownershipStore";

const set = useOwnershipStore.setState;
const get = useOwnershipStore.getState;

export const DeletionActions = {
  async loadShopCheck(shopId: string): Promise<void> {
    set({ shopCheckStatus: "loading" });
    try {
      set({ shopCheck: await DeletionApi.checkShop(shopId), shopCheckStatus: "ready" });
    } catch (e) {
      set({ shopCheckStatus: "failed", error: OwnershipRules.errorMessage(e) });
    }
  },

  setConfirmName(text: string): void {
    set({ confirmName: text, error: null });
  },

  canAskForCode(): boolean {
    const { shopCheck, confirmName } = get();
    return shopCheck !== null && shopCheck.can_delete && OwnershipRules.nameMatches(confirmName, shopCheck.name);
  },

  /**
   * Deletes the shop; answers the backend's answer (with `purge_after`) or null when it did not. Once
   * deleted the form stays submitting until the page has moved on from the shop and resets it: the
   * shop's loss, which the backend reports at once, is then this page's own doing, not news.
   */
  async deleteShop(shopId: string): Promise<Record<string, unknown> | null> {
    if (get().isSubmitting) return null;
    const code = OwnershipCodeActions.takeCode();
    if (!code) return null;
    set({ isSubmitting: true, error: null });
    try {
      const answer = await DeletionApi.deleteShop(shopId, get().confirmName, code);
      return answer ?? {};
    } catch (e) {
      const blockers = DeletionApi.blockedDetails(e);
      const check = get().shopCheck;
      if (blockers !== null && check) set({ shopCheck: { ...check, can_delete: false, blockers } });
      OwnershipCodeActions.fail(e);
      return null;
    }
  },

  async loadAccountCheck(): Promise<void> {
    set({ accountCheckStatus: "loading" });
    try {
      const check = await DeletionApi.checkAccount();
      set({ accountCheck: check, shopFates: OwnershipRules.defaultFates(check), accountCheckStatus: "ready" });
    } catch (e) {
      set({ accountCheckStatus: "failed", error: OwnershipRules.errorMessage(e) });
    }
  },

  setShopFate(shopId: string, fate: ShopFate): void {
    const shop = get().accountCheck?.owned_shops.find((s) => s.shop_id === shopId);
    if (!shop || (fate === "transfer" && !OwnershipRules.canHandOver(shop))) return;
    set({ shopFates: { ...get().shopFates, [shopId]: fate } });
  },

  accountReady(): boolean {
    const { accountCheck, shopFates } = get();
    return accountCheck !== null && OwnershipRules.accountBlockers(accountCheck, shopFates).length === 0;
  },

  /** Deletes the account; true when the backend took it. */
  async deleteAccount(): Promise<boolean> {
    const { accountCheck, shopFates, isSubmitting } = get();
    if (!accountCheck || isSubmitting) return false;
    const code = OwnershipCodeActions.takeCode();
    if (!code) return false;
    set({ isSubmitting: true, error: null });
    try {
      const shops = accountCheck.owned_shops.map((s) => ({ shop_id: s.shop_id, action: shopFates[s.shop_id] ?? ("delete" as const) }));
      await DeletionApi.deleteAccount(shops, code);
      set({ isSubmitting: false });
      return true;
    } catch (e) {
      const blocked = DeletionApi.blockedDetails(e) !== null;
      OwnershipCodeActions.fail(e);
      if (blocked) await DeletionActions.loadAccountCheck();
      return false;
    }
  },
};
