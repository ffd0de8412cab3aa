// The setup checklist's state for the shop on screen: its counts, and whether the owner hid it.
// Entering another shop starts it afresh; the hidden flag and the first-sale mark live in storage.
import { create } from "zustand";
import { Storage } from "../db/storage";
import { registerStoreReset } from "../state/resets";
import { SetupCountsRepo } from "./setupCountsRepo";
import { FIRST_SALE_KEY, HIDDEN_KEY, isFirstSale, type SetupCounts } from "./setupChecklistRules";

export interface SetupChecklistState {
  shopId: string | null;
  counts: SetupCounts | null;
  hidden: boolean;
  hiddenLoaded: boolean;
  /** The first sale was just made: "First sale done" shows. */
  celebrate: boolean;
}

const initial = (): SetupChecklistState => ({ shopId: null, counts: null, hidden: false, hiddenLoaded: false, celebrate: false });

export const useSetupChecklistStore = create<SetupChecklistState>(() => initial());
registerStoreReset(() => useSetupChecklistStore.setState(initial()));

const get = () => useSetupChecklistStore.getState();
const set = (p: Partial<SetupChecklistState>) => useSetupChecklistStore.setState(p);

export const SetupChecklistActions = {
  async enter(shopId: string): Promise<void> {
    if (get().shopId === shopId && get().hiddenLoaded) return;
    set({ ...initial(), shopId });
    const hidden = (await Storage.getItem(`${HIDDEN_KEY}:${shopId}`)) === "1";
    if (get().shopId === shopId) set({ hidden, hiddenLoaded: true });
  },

  async loadCounts(shopId: string): Promise<void> {
    const counts = await SetupCountsRepo.counts(shopId);
    if (get().shopId === shopId) set({ counts });
  },

  async hide(shopId: string): Promise<void> {
    await Storage.setItem(`${HIDDEN_KEY}:${shopId}`, "1");
    if (get().shopId === shopId) set({ hidden: true });
  },

  /**
   * Once per shop: exactly one sale in the last 31 days is the first sale. The mark is set once a sale
   * has been seen, not at a look that found none, or a shop opened before its first sale would never
   * see it celebrated.
   */
  async checkFirstSale(shopId: string, now = Date.now()): Promise<void> {
    const key = `${FIRST_SALE_KEY}:${shopId}`;
    if ((await Storage.getItem(key)) === "1") return;
    const n = await SetupCountsRepo.recentSales(shopId, now).catch(() => 0);
    if (n === 0) return;
    await Storage.setItem(key, "1");
    if (get().shopId === shopId && isFirstSale(n)) set({ celebrate: true });
  },

  dismissCelebration: () => set({ celebrate: false }),
};
