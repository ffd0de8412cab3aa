// The away lock's rules: what a key does to the typed entry, whether a stored lock is this person's,
// and the line under the pad. Pure: no React, no storage, no requests.

export const AWAY_LOCK_STORAGE_KEY = "brenvik.awayLock";

export const AWAY_LOCK_COPY = {
  entry: "Lock screen",
  entryHint: "Unlock with your PIN",
  title: "Locked",
  typePin: "Enter your PIN",
  needsPin: "Set your PIN first, then you can lock the screen.",
  offline: "Unlocking needs an internet connection.",
} as const;

export const AWAY_LOCK_CHECKING = "Checking…";

export interface AwayLockState {
  isLocked: boolean;
  /** The digits typed so far. */
  entry: string;
  error: string | null;
  isChecking: boolean;
}

export const AWAY_LOCK_INITIAL_STATE: AwayLockState = { isLocked: false, entry: "", error: null, isChecking: false };

const isDigit = (k: string) => k.length === 1 && k >= "0" && k <= "9";

export const AwayLockRules = {
  /** A key of the pad; the last digit starts the check (`submit`). Anything out of turn is ignored. */
  press(state: AwayLockState, key: string, digits: number): { state: AwayLockState; submit: boolean } {
    if (!state.isLocked || state.isChecking || state.entry.length >= digits || !isDigit(key)) return { state, submit: false };
    const entry = state.entry + key;
    const submit = entry.length === digits;
    return { state: { ...state, entry, error: submit ? null : state.error, isChecking: submit }, submit };
  },

  back(state: AwayLockState): AwayLockState {
    if (!state.isLocked || state.isChecking || state.entry === "") return state;
    return { ...state, entry: state.entry.slice(0, -1) };
  },

  /** Whether the stored lock names this shop and this person. */
  savedFor(text: string | null, shopId: string, userId: string): boolean {
    if (!text) return false;
    try {
      const v = JSON.parse(text) as { shopId?: unknown; userId?: unknown } | null;
      return typeof v === "object" && v !== null && v.shopId === shopId && v.userId === userId;
    } catch {
      return false;
    }
  },

  stored: (shopId: string, userId: string): string => JSON.stringify({ shopId, userId }),

  /** The line under the pad: checking, else the error, else the prompt. */
  line(state: AwayLockState, prompt: string = AWAY_LOCK_COPY.typePin): string {
    if (state.isChecking) return AWAY_LOCK_CHECKING;
    return state.error ?? prompt;
  },
};
