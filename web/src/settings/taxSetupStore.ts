// The tax set-up's category list (`useTaxSetupStore`): loaded when the dialog opens and after each
// apply, emptied on sign-out and shop switch.
import { create } from "zustand";
import { registerStoreReset } from "../state/resets";
import { TaxCategoryFlows } from "./taxCategoryRepo";
import { TAX_SETUP_TEXTS, type CategoryTaxSummary } from "./taxSetup";

interface TaxSetupState {
  categories: CategoryTaxSummary[] | null;
  failure: string | null;
  load(shopId: string): Promise<void>;
}

export const useTaxSetupStore = create<TaxSetupState>((set) => ({
  categories: null,
  failure: null,
  async load(shopId) {
    try {
      set({ categories: await TaxCategoryFlows.categories(shopId), failure: null });
    } catch {
      set({ failure: TAX_SETUP_TEXTS.loadFailed });
    }
  },
}));

registerStoreReset(() => useTaxSetupStore.setState({ categories: null, failure: null }));
