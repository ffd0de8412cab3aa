// Sign-out: the unsent-changes check first, then the server told (best effort), every stored copy of
// the session removed and every holder emptied. One sign-out at a time.
import { create } from "zustand";
import { PlainError } from "../api/errors";
import { log } from "../log";
import { UnsentActions } from "../sync/unsentActions";
import { showToast } from "../ui/toast";
import { stopDeviceActivityForSignOut } from "./useDeviceActivity";
import { signOut } from "./session";

export const useSignOutStore = create<{ isSigningOut: boolean }>(() => ({ isSigningOut: false }));

type Navigate = (path: string) => void;

/** Without a navigate of the caller's, the page guard moves the signed-out person on to sign-in. */
const toStart: Navigate = () => {};

export const Auth = {
  /** Signs out now, without the unsent-changes check. */
  async signoutNow(navigate: Navigate = toStart): Promise<boolean> {
    useSignOutStore.setState({ isSigningOut: true });
    try {
      // Ends the device session (kept in the offline log when the backend is out of reach).
      await stopDeviceActivityForSignOut().catch((e) => log.warn("ending the device session failed", e));
      await signOut();
      showToast("Signed out successfully");
      navigate("/");
      return true;
    } catch (e) {
      showToast(PlainError.say(e, "Couldn't sign out. Try again."), "error");
      return false;
    } finally {
      useSignOutStore.setState({ isSigningOut: false });
    }
  },

  /** The account menu's "Sign out": nothing while one runs; unsent changes must be settled first. */
  async signout(navigate?: Navigate): Promise<boolean> {
    if (useSignOutStore.getState().isSigningOut) return false;
    if (!(await UnsentActions.confirmSignOut())) return false;
    return Auth.signoutNow(navigate);
  },
};

/** Sign-out as the header offers it. */
export const signOutWithCheck = (navigate?: Navigate): Promise<boolean> => Auth.signout(navigate);
