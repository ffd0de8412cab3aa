// The shop switcher's state: the person's shops, whether the sheet is open, and the reload and switch
// marks. Page thread only.
import { create } from "zustand";
import { failureText } from "./failureText";
import { LastShop } from "../identity/lastShop";
import type { Row } from "../native/bridge";
import { log } from "../log";
import { registerAccountReset } from "../state/resets";
import { showToast } from "../ui/toast";
import { SWITCH_MARK_MS, switchToShop } from "./selectShop";
import { SHOPS_COPY, ShopsRepo } from "./shopsRepo";

export interface ShopSwitcherState {
  shopIds: string[];
  shopMap: Record<string, Row>;
  isShopSwitcherOpen: boolean;
  isSwitchingShop: boolean;
  isReloadingShops: boolean;
  /** The shop form: closed, a new shop, or the edit of the current shop. */
  form: "closed" | "create" | "edit";
  /** The picker for a person without a shop opens on this view. */
  view: "list" | "entry" | "createShop" | "invites";
}

const initial = (): ShopSwitcherState => ({
  shopIds: [], shopMap: {}, isShopSwitcherOpen: false, isSwitchingShop: false, isReloadingShops: false, form: "closed", view: "list",
});

export const useShopSwitcherStore = create<ShopSwitcherState>(() => initial());

// The list is the account's, not one shop's: a switch keeps it, a sign-out empties it.
registerAccountReset(() => useShopSwitcherStore.setState(initial()));

let reloadSeq = 0;
let markTimer: ReturnType<typeof setTimeout> | null = null;

export const ShopSwitcherActions = {
  /** Opens the sheet; `fresh` asks the server past its cache (after a shop was lost or deleted). */
  open(view: ShopSwitcherState["view"] = "list", fresh = false): void {
    useShopSwitcherStore.setState({ isShopSwitcherOpen: true, view });
    void ShopSwitcherActions.reload(fresh);
  },
  close(): void {
    useShopSwitcherStore.setState({ isShopSwitcherOpen: false });
  },
  openForm(form: "create" | "edit"): void {
    useShopSwitcherStore.setState({ form });
  },
  closeForm(): void {
    useShopSwitcherStore.setState({ form: "closed" });
  },

  /** Loads the list again; only the newest reload's answer is kept. */
  async reload(fresh: boolean, userId: string | null = null): Promise<void> {
    const mine = ++reloadSeq;
    useShopSwitcherStore.setState({ isReloadingShops: true });
    try {
      const rows = await ShopsRepo.list(userId ?? LastShop.sessionUserId() ?? "", fresh);
      if (mine !== reloadSeq) return;
      useShopSwitcherStore.setState({ shopIds: rows.map((r) => String(r.id)), shopMap: Object.fromEntries(rows.map((r) => [String(r.id), r])) });
    } catch (e) {
      if (mine === reloadSeq) showToast(failureText(e), "error");
    } finally {
      if (mine === reloadSeq) useShopSwitcherStore.setState({ isReloadingShops: false });
    }
  },

  /** Opens a shop the person has just gained (joined or restored) once a fresh list names it. */
  async openListed(shopId: string): Promise<void> {
    await ShopSwitcherActions.reload(true);
    const row = useShopSwitcherStore.getState().shopMap[shopId];
    if (row) await ShopSwitcherActions.selectShop(row);
  },

  /** `selectShop`: switches and closes the sheet; a failure is told and the sheet stays. */
  async selectShop(shop: Row): Promise<boolean> {
    if (markTimer) clearTimeout(markTimer);
    useShopSwitcherStore.setState({ isSwitchingShop: true });
    try {
      await switchToShop(shop);
      useShopSwitcherStore.setState({ isShopSwitcherOpen: false, form: "closed" });
      return true;
    } catch (e) {
      log.error("Switching shop failed", e);
      showToast(SHOPS_COPY.switchFailed, "error");
      return false;
    } finally {
      markTimer = setTimeout(() => useShopSwitcherStore.setState({ isSwitchingShop: false }), SWITCH_MARK_MS);
    }
  },
};
