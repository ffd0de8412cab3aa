// The selected shop's pricing settings as the page holds them. Page thread only; every change is
// sanitised and written to this device's storage at once, before the state changes.
import { create } from "zustand";
import { registerStoreReset } from "../state/resets";
import { localKeyValue, type KeyValue } from "../staff/webStorage";
import {
  DEFAULT_PRICING_SETTINGS,
  PricingSettingsRules as Rules,
  loadPricingSettings,
  savePricingSettings,
  type AddMarkupResult,
  type PricingSettings,
} from "./pricingSettings";

export interface PricingSettingsState {
  shopId: string | null;
  settings: PricingSettings;
  loaded: boolean;
}

export const usePricingSettingsStore = create<PricingSettingsState>(() => ({
  shopId: null,
  settings: DEFAULT_PRICING_SETTINGS,
  loaded: false,
}));

registerStoreReset(() => usePricingSettingsStore.setState({ shopId: null, settings: DEFAULT_PRICING_SETTINGS, loaded: false }));

let storage: KeyValue = localKeyValue;

function commit(settings: PricingSettings): void {
  const { shopId } = usePricingSettingsStore.getState();
  if (shopId) savePricingSettings(storage, shopId, settings);
  usePricingSettingsStore.setState({ settings });
}

const current = () => usePricingSettingsStore.getState().settings;

export const PricingSettingsActions = {
  /** Tests hand in their own storage. */
  useStorage(kv: KeyValue): void {
    storage = kv;
  },
  load(shopId: string): PricingSettings {
    const settings = loadPricingSettings(storage, shopId);
    usePricingSettingsStore.setState({ shopId, settings, loaded: true });
    return settings;
  },
  addMarkup(text: string, nowMs = Date.now()): AddMarkupResult {
    const { result, settings } = Rules.addMarkup(current(), text, nowMs);
    if (result === "added") commit(settings);
    return result;
  },
  removeMarkup(id: string): void {
    commit(Rules.removeMarkup(current(), id));
  },
  tieMarkup(id: string, supplier: { id: string; name: string } | null): void {
    commit(Rules.tieMarkup(current(), id, supplier));
  },
  setRoundStep(step: string): void {
    commit(Rules.setRoundStep(current(), step));
  },
  /** False when the percent is not a whole number from 1 to 99; nothing changes then. */
  setCostGuessPercent(percent: number): boolean {
    const next = Rules.setCostGuessPercent(current(), percent);
    if (next) commit(next);
    return next !== null;
  },
  rememberMarkup(value: number): void {
    commit(Rules.rememberMarkup(current(), value));
  },
};
