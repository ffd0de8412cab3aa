// The away lock: a signed-in person covers the screen and only their own PIN lifts it, across
// restarts. Page thread only; one holder per page, emptied (and the stored lock removed) on sign-out
// and shop loss. The typed PIN lives only in the holder and goes only to the backend: only the
// backend can say the PIN is still this person's, so offline the lock stays until it answers.
import { create } from "zustand";
import { PinsApi } from "../api/endpoints";
import { ApiError, PlainError } from "../api/errors";
import { useShopStore } from "../identity/shopStore";
import { registerStoreReset } from "../state/resets";
import { PinRules } from "./pinRules";
import { PinActions, pinUserId, usePinsStore } from "./pinsStore";
import { AWAY_LOCK_COPY, AWAY_LOCK_INITIAL_STATE, AWAY_LOCK_STORAGE_KEY, AwayLockRules, type AwayLockState } from "./awayLockRules";
import { localKeyValue, type KeyValue } from "./webStorage";

export const useAwayLockStore = create<AwayLockState>(() => ({ ...AWAY_LOCK_INITIAL_STATE }));

let kv: KeyValue = localKeyValue;

registerStoreReset(() => AwayLockActions.forget());

/** The locked person as the PIN status knows them. */
export function lockedPerson() {
  return PinRules.me(usePinsStore.getState().status, pinUserId());
}

export type LockAnswer = "ok" | "needsPin" | "failed";

export const AwayLockActions = {
  /** Tests hand in a map; the application keeps the window's local storage. */
  configure(storage: KeyValue): void {
    kv = storage;
  },

  /** After a restart or a change of shop or person: the stored lock of this shop and person locks again. */
  restore(): void {
    const shopId = useShopStore.getState().shopId;
    const userId = pinUserId();
    if (!shopId || !userId || useAwayLockStore.getState().isLocked) return;
    if (!AwayLockRules.savedFor(kv.getItem(AWAY_LOCK_STORAGE_KEY), shopId, userId)) return;
    useAwayLockStore.setState({ ...AWAY_LOCK_INITIAL_STATE, isLocked: true });
    void PinActions.load();
  },

  /** "Lock screen": only for a person with a PIN of their own, who would otherwise be locked out. */
  async lock(): Promise<LockAnswer> {
    const shopId = useShopStore.getState().shopId;
    const userId = pinUserId();
    if (!shopId || !userId) return "failed";
    const status = (await PinActions.load()) ?? usePinsStore.getState().status;
    if (!status) return "failed";
    if (!PinRules.me(status, userId)?.hasPin) return "needsPin";
    kv.setItem(AWAY_LOCK_STORAGE_KEY, AwayLockRules.stored(shopId, userId));
    useAwayLockStore.setState({ ...AWAY_LOCK_INITIAL_STATE, isLocked: true });
    return "ok";
  },

  forget(): void {
    kv.removeItem(AWAY_LOCK_STORAGE_KEY);
    useAwayLockStore.setState({ ...AWAY_LOCK_INITIAL_STATE });
  },

  press(key: string): void {
    if (key === "back") return AwayLockActions.back();
    const { state, submit } = AwayLockRules.press(useAwayLockStore.getState(), key, PinRules.digits(lockedPerson()));
    useAwayLockStore.setState(state);
    if (submit) void AwayLockActions.submit();
  },

  back(): void {
    useAwayLockStore.setState(AwayLockRules.back(useAwayLockStore.getState()));
  },

  async submit(): Promise<void> {
    const shopId = useShopStore.getState().shopId;
    const userId = pinUserId();
    const { entry } = useAwayLockStore.getState();
    const refuse = (error: string) => useAwayLockStore.setState({ entry: "", error, isChecking: false });
    if (!shopId || !userId) return refuse(AWAY_LOCK_COPY.offline);
    useAwayLockStore.setState({ isChecking: true, error: null });
    try {
      await PinsApi.check(shopId, userId, entry);
      AwayLockActions.forget();
    } catch (e) {
      // A refusal says why; no answer at all means no internet, and the lock stays until there is.
      refuse(ApiError.is(e) ? PlainError.say(e, AWAY_LOCK_COPY.offline) : AWAY_LOCK_COPY.offline);
    }
  },
};
