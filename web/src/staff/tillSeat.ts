// Who is at a paired till: the seller of the current turn, shown where the signed-in user would be
// (no e-mail, no picture). Page thread only; empty on a computer that is not a till.
import { create } from "zustand";
import { TillDevice } from "../identity/tillDevice";
import { registerStoreReset } from "../state/resets";

export interface Seat {
  userId: string;
  name: string;
  isOwner: boolean;
  email: null;
  picture: null;
}

export const useTillSeatStore = create<{ seat: Seat | null }>(() => ({ seat: null }));

registerStoreReset(() => useTillSeatStore.setState({ seat: null }));

export const TillSeat = {
  sit(userId: string, name: string, isOwner: boolean): void {
    if (!TillDevice.isTill()) return;
    useTillSeatStore.setState({ seat: { userId, name, isOwner, email: null, picture: null } });
  },
  leave(): void {
    if (useTillSeatStore.getState().seat) useTillSeatStore.setState({ seat: null });
  },
};
