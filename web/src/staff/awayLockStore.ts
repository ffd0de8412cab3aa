// The away lock: a signed-in person covers the screen and only their own PIN lifts it, across
// restarts. Page thread only; one holder per page, emptied (and the stored lock removed) on sign-out
// and shop loss. The typed PIN lives only in the holder and goes only to the backend, or offline to
// the salted hash kept after an online unlock.
import { create } from "zustand";
import { PinsApi } from "../api/endpoints";
import { ApiError, PlainError } from "../api/errors";
import { useShopStore } from "../identity/shopStore";
import { log } from "../log";
import { registerStoreReset } from "../state/resets";
import { OfflinePins } from "./offlinePin";
import { PinRules } from "./pinRules";
import { PinActions, pinUserId, usePinsStore } from "./pinsStore";
import { PIN_FAILURES } from "./pinWords";
import { AWAY_LOCK_COPY, AWAY_LOCK_INITIAL_STATE, AWAY_LOCK_STORAGE_KEY, AwayLockRules, type AwayLockState } from "./awayLockRules";
import { localKeyValue, type KeyValue } from "./webStorage";

export const useAwayLockStore = create<AwayLockState>(() => ({ ...AWAY_LOCK_INITIAL_STATE }));

let kv: KeyValue = localKeyValue;

registerStoreReset(() => AwayLockActions.forget());

/** The locked person as the PIN status knows them. */
export function lockedPerson() {
  return PinRules.me(usePinsStore.getState().status, pinUserId());
}

const isApiError = ApiError.is;

/** After an online unlock: the PIN's salted hash, so that the next unlock works without the backend. */
function rememberOffline(shopId: string, userId: string, pin: string): void {
  const person = lockedPerson();
  const kept = OfflinePins.turnOf(shopId, userId);
  // A turn saved by a PIN sign-in stays as it was; only the hash is renewed.
  const turn = kept ?? { userId, name: person?.name ?? "", isOwner: person?.isOwner ?? false, role: "", permissions: [] };
  void OfflinePins.remember(shopId, { ...turn, token: "", turnId: "", expiresAt: "" }, pin).catch((e) =>
    log.warn("keeping the offline unlock failed", e),
  );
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
      rememberOffline(shopId, userId, entry);
    } catch (e) {
      if (isApiError(e)) {
        refuse(PlainError.say(e, AWAY_LOCK_COPY.offline));
        return;
      }
      // No answer from the backend: the hash kept after an online unlock decides, if there is one.
      const verdict = await OfflinePins.check(shopId, userId, entry).catch(() => "unknown" as const);
      if (verdict === "ok") AwayLockActions.forget();
      else refuse(verdict === "wrong" ? PIN_FAILURES.check : AWAY_LOCK_COPY.offline);
    }
  },
};
