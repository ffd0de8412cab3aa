// The unsent-change state the header button and the sign-out dialog read; written only by UnsentActions.
import { create } from "zustand";
import { registerStoreReset } from "../state/resets";
import { EMPTY_UNSENT, type UnsentResult, type UnsentSummary } from "./unsent";
import type { SignOutStep } from "./unsentText";

export interface SignOutCheck {
  step: SignOutStep;
  /** Name of the shop being sent at "sending", else null. */
  sendingShop: string | null;
  /** Shops whose last send answered that the person no longer has access. */
  blockedShops: string[];
}

export interface UnsentState {
  summary: UnsentSummary;
  sending: boolean;
  /** Worst result of the last send, or null when it went through (or nothing is waiting). */
  lastResult: UnsentResult | null;
  /** The open sign-out check, or null. */
  check: SignOutCheck | null;
}

export const INITIAL_UNSENT_STATE: UnsentState = { summary: EMPTY_UNSENT, sending: false, lastResult: null, check: null };

export const useUnsentStore = create<UnsentState>(() => ({ ...INITIAL_UNSENT_STATE }));

registerStoreReset(() => useUnsentStore.setState({ ...INITIAL_UNSENT_STATE }));
