// A screen with unsaved changes holds the dashboard's section changes until the person says whether to
// leave them. Page thread only; the screen that holds it also asks the question and answers it.
import { create } from "zustand";
import { registerStoreReset } from "../state/resets";

interface LeaveGuardState {
  /** Set while a screen has changes that leaving would lose. */
  held: boolean;
  /** The section change waiting for the answer. */
  pending: (() => void) | null;
}

export const useLeaveGuardStore = create<LeaveGuardState>(() => ({ held: false, pending: null }));

registerStoreReset(() => useLeaveGuardStore.setState({ held: false, pending: null }));

export const LeaveGuard = {
  hold(): void {
    useLeaveGuardStore.setState({ held: true });
  },
  release(): void {
    useLeaveGuardStore.setState({ held: false, pending: null });
  },
  /** Goes at once, or keeps `go` for the answer while a screen holds the guard. */
  attempt(go: () => void): void {
    if (!useLeaveGuardStore.getState().held) return go();
    useLeaveGuardStore.setState({ pending: go });
  },
  /** The person chose to leave: the changes are dropped and the waiting change goes. */
  leave(): void {
    const go = useLeaveGuardStore.getState().pending;
    LeaveGuard.release();
    go?.();
  },
  stay(): void {
    useLeaveGuardStore.setState({ pending: null });
  },
};
