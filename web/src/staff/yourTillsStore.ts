// The "Your tills" dialog's state: the shop's tills as this person sees them. Page thread only; one
// change (allow or remove) at a time.
import { create } from "zustand";
import { YourTillsApi } from "../api/endpoints";
import { PlainError } from "../api/errors";
import { useShopStore } from "../identity/shopStore";
import { registerStoreReset } from "../state/resets";
import { PinActions } from "./pinsStore";
import { YOUR_TILLS_COPY, readTills, type TillRow } from "./yourTills";

export interface YourTillsState {
  isOpen: boolean;
  tills: TillRow[] | null;
  isLoading: boolean;
  error: string | null;
  busyId: string | null;
}

const INITIAL: YourTillsState = { isOpen: false, tills: null, isLoading: false, error: null, busyId: null };
export const useYourTillsStore = create<YourTillsState>(() => ({ ...INITIAL }));
registerStoreReset(() => useYourTillsStore.setState({ ...INITIAL }));

const set = (s: Partial<YourTillsState>) => useYourTillsStore.setState(s);

async function change(tillId: string, call: (shopId: string) => Promise<unknown>): Promise<void> {
  const shopId = useShopStore.getState().shopId;
  if (!shopId || useYourTillsStore.getState().busyId !== null) return;
  set({ busyId: tillId, error: null });
  try {
    set({ tills: readTills(await call(shopId)) });
  } catch (e) {
    set({ error: PlainError.say(e, YOUR_TILLS_COPY.loadFailed) });
  } finally {
    set({ busyId: null });
  }
}

export const YourTillsActions = {
  open(): void {
    set({ ...INITIAL, isOpen: true });
    void YourTillsActions.load();
    void PinActions.load();
  },
  close(): void {
    set({ ...INITIAL });
  },
  async load(): Promise<void> {
    const shopId = useShopStore.getState().shopId;
    if (!shopId) return;
    set({ isLoading: true, error: null });
    try {
      set({ tills: readTills(await YourTillsApi.list(shopId)) });
    } catch (e) {
      set({ error: PlainError.say(e, YOUR_TILLS_COPY.loadFailed) });
    } finally {
      set({ isLoading: false });
    }
  },
  /** The shop's devices changed while the dialog is open. */
  devicesChanged(): void {
    if (useYourTillsStore.getState().isOpen) void YourTillsActions.load();
  },
  allow: (tillId: string, hours: number) => change(tillId, (shopId) => YourTillsApi.allow(shopId, tillId, hours)),
  remove: (tillId: string) => change(tillId, (shopId) => YourTillsApi.remove(shopId, tillId)),
};
