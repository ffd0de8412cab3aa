// The PIN status of the current shop and the PIN dialog. Page thread only; one holder for the page,
// emptied on sign-out and shop switch. The PIN typed into the dialog lives only in the holder and
// goes only to the backend.
import { create } from "zustand";
import { AuthApi, PinsApi } from "../api/endpoints";
import { ApiError, PlainError } from "../api/errors";
import { useShopStore } from "../identity/shopStore";
import { useAuthStore } from "../state/auth";
import { registerStoreReset } from "../state/resets";
import { OfflinePins } from "./offlinePin";
import { PIN_DIALOG_INITIAL, PIN_SAVED_MS, PinRules, readPinStatus, type PinDialogState, type PinPerson, type PinStatus } from "./pinRules";
import { PIN_FAILURES, PinWords } from "./pinWords";
import { useSellingStore } from "./sellingStore";

export interface PinsState {
  shopId: string | null;
  status: PinStatus | null;
  isLoading: boolean;
  loadError: string | null;
  /** Offline: the ids whose offline sign-in data is usable; null online. */
  offlineReady: string[] | null;
  dialog: PinDialogState;
  clearingId: string | null;
  isSavingKeypad: boolean;
  keypadError: string | null;
}

const INITIAL: Omit<PinsState, "dialog"> = {
  shopId: null,
  status: null,
  isLoading: false,
  loadError: null,
  offlineReady: null,
  clearingId: null,
  isSavingKeypad: false,
  keypadError: null,
};

export const usePinsStore = create<PinsState>(() => ({ ...INITIAL, dialog: PIN_DIALOG_INITIAL }));

let afterSave: (() => void) | null = null;
let savedTimer: ReturnType<typeof setTimeout> | undefined;
let loadSeq = 0;

registerStoreReset(() => {
  clearTimeout(savedTimer);
  afterSave = null;
  loadSeq += 1;
  usePinsStore.setState({ ...INITIAL, dialog: PIN_DIALOG_INITIAL });
});

const codeOf = ApiError.codeOf;

/** The person at the pad: the seller signed in with a PIN, else the account holder. */
export function pinUserId(): string | null {
  return useSellingStore.getState().seller?.userId ?? useAuthStore.getState().session?.user.id ?? null;
}

const dialog = () => usePinsStore.getState().dialog;
const setDialog = (d: PinDialogState) => usePinsStore.setState({ dialog: d });

function storeStatus(raw: unknown): PinStatus | null {
  const status = readPinStatus(raw);
  if (status) usePinsStore.setState({ status, offlineReady: null, loadError: null });
  return status;
}

export const PinActions = {
  async load(): Promise<PinStatus | null> {
    const shopId = useShopStore.getState().shopId;
    if (!shopId) return null;
    if (usePinsStore.getState().shopId !== shopId) usePinsStore.setState({ shopId, status: null, offlineReady: null, loadError: null });
    const seq = ++loadSeq;
    usePinsStore.setState({ isLoading: true });
    try {
      const raw = await PinsApi.status(shopId);
      if (seq !== loadSeq) return usePinsStore.getState().status;
      const status = storeStatus(raw);
      const selling = useSellingStore.getState();
      if (status && selling.isOn && selling.seller === null && selling.shopId === shopId) OfflinePins.saveStatus(shopId, status);
      return status;
    } catch (e) {
      if (seq !== loadSeq) return usePinsStore.getState().status;
      const saved = PlainError.isOffline(e) && useSellingStore.getState().isOn ? OfflinePins.savedStatus(shopId) : null;
      if (saved) usePinsStore.setState({ status: saved, offlineReady: OfflinePins.readyIds(shopId), loadError: null });
      else usePinsStore.setState({ loadError: PlainError.say(e, PIN_FAILURES.load) });
      return saved;
    } finally {
      if (seq === loadSeq) usePinsStore.setState({ isLoading: false });
    }
  },

  /** "My PIN": a person who has a PIN proves it first. `then` runs after my PIN is saved. */
  openMine(then?: () => void): void {
    afterSave = then ?? null;
    const { status } = usePinsStore.getState();
    const me = PinRules.me(status, pinUserId());
    setDialog({
      ...PIN_DIALOG_INITIAL,
      isOpen: true,
      hadPin: me?.hasPin ?? false,
      currentDigits: PinRules.digits(me),
      digits: PinRules.digits(me),
      step: PinRules.firstStep(null, me),
    });
    if (!status) void PinActions.load().then(() => PinActions.syncFirstStep());
  },

  openFor(person: PinPerson): void {
    afterSave = null;
    setDialog({ ...PIN_DIALOG_INITIAL, isOpen: true, person, hadPin: person.hasPin, digits: PinRules.digits(person) });
  },

  /** After a late status: moves an untouched dialog for my own PIN to the right first step. */
  syncFirstStep(): void {
    const d = dialog();
    if (!d.isOpen || d.person !== null || d.entry !== "" || d.step !== "new" || d.pin !== "") return;
    const me = PinRules.me(usePinsStore.getState().status, pinUserId());
    setDialog({ ...d, hadPin: me?.hasPin ?? false, currentDigits: PinRules.digits(me), digits: PinRules.digits(me), step: PinRules.firstStep(null, me) });
  },

  close(): void {
    if (dialog().isSaving) return;
    clearTimeout(savedTimer);
    afterSave = null;
    setDialog(PIN_DIALOG_INITIAL);
  },

  press(key: string): void {
    const d = dialog();
    if (!d.isOpen || d.step === "saved") return;
    if (key === "back") return setDialog(PinRules.back(d));
    const { dialog: next, effect } = PinRules.type(d, key);
    if (next === d) return;
    setDialog(next);
    if (effect === "check") void PinActions.checkCurrent();
    if (effect === "save") void PinActions.save();
  },

  back(): void {
    setDialog(PinRules.back(dialog()));
  },

  switchDigits(): void {
    const d = dialog();
    if (PinRules.canSwitchDigits(d)) setDialog(PinRules.switchDigits(d));
  },

  async checkCurrent(): Promise<void> {
    const shopId = useShopStore.getState().shopId;
    const userId = pinUserId();
    const d = dialog();
    try {
      if (!shopId || !userId) throw new Error(PIN_FAILURES.check);
      await PinsApi.check(shopId, userId, d.entry);
      if (dialog() === d) setDialog(PinRules.proved(d));
    } catch (e) {
      if (dialog() !== d) return;
      setDialog(PinRules.refused(d, codeOf(e) ?? "wrong_pin", PlainError.say(e, PIN_FAILURES.check)));
      if (codeOf(e) === "pin_locked") void PinActions.load();
    }
  },

  async forgot(): Promise<void> {
    const d = dialog();
    const signedIn = useAuthStore.getState().session?.user.id ?? null;
    if (!PinRules.canForget(d, PinRules.me(usePinsStore.getState().status, pinUserId()), signedIn)) return;
    setDialog({ ...d, isSending: true, entry: "", error: null });
    try {
      await AuthApi.reauthRequest();
      setDialog({ ...dialog(), isSending: false, step: "code", current: "", code: "", entry: "" });
    } catch (e) {
      setDialog({ ...dialog(), isSending: false, error: PlainError.say(e, PIN_FAILURES.send) });
    }
  },

  async save(): Promise<void> {
    const shopId = useShopStore.getState().shopId;
    const d = dialog();
    const userId = d.person?.id ?? pinUserId();
    try {
      if (!shopId || !userId) throw new Error(PIN_FAILURES.save);
      const raw = d.person
        ? await PinsApi.setFor(shopId, d.person.id, d.pin)
        : d.code !== ""
          ? await PinsApi.resetMine(shopId, d.pin, d.code)
          : await PinsApi.setMine(shopId, d.pin, d.current);
      storeStatus(raw);
      // The offline copy was made from the old PIN.
      OfflinePins.forget(shopId, userId);
      setDialog({ ...dialog(), step: "saved", isSaving: false, entry: "", pin: "", current: "", code: "", error: null });
      const then = d.person ? null : afterSave;
      clearTimeout(savedTimer);
      savedTimer = setTimeout(() => {
        if (dialog().step !== "saved") return;
        afterSave = null;
        setDialog(PIN_DIALOG_INITIAL);
        then?.();
      }, PIN_SAVED_MS);
    } catch (e) {
      setDialog(PinRules.refused(dialog(), codeOf(e) ?? "", PlainError.say(e, PIN_FAILURES.save)));
    }
  },

  /** A manager's "Remove PIN"; answers the sentence the screen shows. */
  async clear(person: PinPerson): Promise<string> {
    const shopId = useShopStore.getState().shopId;
    if (!shopId || usePinsStore.getState().clearingId !== null) return "";
    usePinsStore.setState({ clearingId: person.id });
    try {
      storeStatus(await PinsApi.clear(shopId, person.id));
      OfflinePins.forget(shopId, person.id);
      return PinWords.cleared(person.name);
    } catch (e) {
      return PlainError.say(e, PIN_FAILURES.clear);
    } finally {
      usePinsStore.setState({ clearingId: null });
    }
  },

  async setShuffle(on: boolean): Promise<void> {
    const shopId = useShopStore.getState().shopId;
    if (!shopId || usePinsStore.getState().isSavingKeypad) return;
    usePinsStore.setState({ isSavingKeypad: true, keypadError: null });
    try {
      storeStatus(await PinsApi.keypad(shopId, on));
    } catch (e) {
      usePinsStore.setState({ keypadError: PlainError.say(e, PIN_FAILURES.keypad) });
    } finally {
      usePinsStore.setState({ isSavingKeypad: false });
    }
  },
};
