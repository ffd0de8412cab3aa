// The pole display's state in the page: the saved settings the feed writes with, and until when a
// sale's thank-you owns the display. Page thread only. Loaded afresh on sign-out or a shop change.
import { create } from "zustand";
import { registerStoreReset } from "../state/resets";
import { PoleDisplayPrefs, type PoleDisplayConfig } from "./poleDisplayConfig";

export interface PoleDisplayState {
  config: PoleDisplayConfig;
  /** Milliseconds since the epoch; 0 when no thank-you runs. */
  thankYouActiveUntil: number;
  reset(): void;
}

export const usePoleDisplayStore = create<PoleDisplayState>((set) => ({
  config: PoleDisplayPrefs.load(),
  thankYouActiveUntil: 0,
  reset: () => set({ config: PoleDisplayPrefs.load(), thankYouActiveUntil: 0 }),
}));

registerStoreReset(() => usePoleDisplayStore.getState().reset());
