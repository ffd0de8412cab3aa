// The one owner of the signed-in session and of the sync engine that follows it: the page's start, a
// shop switch, the loss of a shop or of the account, and sign-out, each written out below in the
// order it happens. The modules it drives (identity/, sync/, shops/, ownership/) never import this
// file, only screens do: where one of those modules has to set off one of these steps (the
// switcher's "Switch shop", the ownership host's "account deleted", the engine's refusal, the
// header's "Send now"), it is handed the step at the foot of this file, once, when the root component
// loads it. Page thread only.
//
// The engine needs no call for most of this: the sync lifecycle (`sync/desktopSync.ts`) watches the
// signed-in session and the selected shop and reconciles on every change, flushing the shop it
// leaves for up to 5 s first. A person signing in (`identity/codeSignIn.ts`, `providerSignIn.ts`)
// only sets the session; the dashboard then opens their first shop (`identity/useFirstShop.ts`).
import { create } from "zustand";
import { PlainError } from "../api/errors";
import { restoreSessionAtStart, signOut } from "../identity/session";
import { LastShop } from "../identity/lastShop";
import { ShopAccess } from "../identity/shopAccess";
import { useShopStore } from "../identity/shopStore";
import { noteTillSyncError } from "../identity/tillApi";
import { TillBoot } from "../identity/tillBoot";
import { stopDeviceActivityForSignOut } from "../identity/useDeviceActivity";
import { log } from "../log";
import { isDesktop } from "../native/bridge";
import { AccessActions, AccessLostActions } from "../ownership/accessActions";
import { localCurrency, setAppSwitchPorts, type SwitchPorts } from "../shops/selectShop";
import { postShopCookie } from "../shops/shopsApi";
import { useAuthStore } from "../state/auth";
import { resetShopStores } from "../state/resets";
import { DesktopSync } from "../sync/desktopSync";
import { UnsentActions } from "../sync/unsentActions";
import { showToast } from "../ui/toast";

type Navigate = (path: string) => void;

// ---- The page's start --------------------------------------------------------------------------

let started = false;

/** Reads the stored session (then counts sign-in state as loaded) and times the boot. Once per page. */
function startPage(): void {
  if (started) return;
  started = true;
  TillBoot.load()
    .then((till) => {
      // The lifecycle's first look may have come before the till's record was read.
      if (till) void DesktopSync.reconcileNow();
      return restoreSessionAtStart();
    })
    .catch((e) => log.error("Restoring the session failed", e))
    .finally(() => useAuthStore.getState().setAuthLoaded(true));
  const t0 = performance.now();
  const record = (loaded: boolean) => {
    if (!loaded) return false;
    performance.mark("brenvik-boot-done");
    (window as unknown as { __BRENVIK_BOOT_MS__?: number }).__BRENVIK_BOOT_MS__ = performance.now() - t0;
    return true;
  };
  if (record(useAuthStore.getState().syncLoaded)) return;
  const off = useAuthStore.subscribe((s) => {
    if (record(s.syncLoaded)) off();
  });
}

/**
 * The root's start (every page but the customer display): the stored session, then the sync
 * lifecycle, whose first reconcile boots the local database (a failed boot is retried by the next
 * one), and the count of unsent changes. Gives the function that undoes the wiring.
 */
export function startSessionLifecycle(): () => void {
  startPage();
  const stopSync = DesktopSync.start();
  const stopUnsent = UnsentActions.start();
  return () => {
    stopUnsent();
    stopSync();
  };
}

/** The start screen's "Try again": the next reconcile runs the failed boot again. */
export function retryBoot(): Promise<void> {
  return DesktopSync.reconcileNow();
}

// ---- Switching shop ------------------------------------------------------------------------------

/**
 * The steps of a switch (the switcher's rows, a new or restored shop), in the order `switchToShop`
 * takes them once it has read the shop's currency: empty the old shop's holders, remember the new
 * shop, make it current, tell the page's server in a browser, then turn the engine to it.
 */
const SHOP_SWITCH: SwitchPorts = {
  desktop: isDesktop,
  userId: LastShop.sessionUserId,
  currencyOf: (shopId) => localCurrency(shopId).catch(() => null),
  // Every holder of the old shop's data; the account's own holders (the shop list) stay.
  resetShopState: resetShopStores,
  remember: (userId, shopId) => LastShop.set(userId, shopId),
  open: (shop, currency) => {
    const s = useShopStore.getState();
    s.setShop(shop);
    s.setCurrency(currency);
  },
  postCookie: postShopCookie,
  // The old shop's changes get up to 5 s to go, then the engine activates the new one.
  refresh: () => DesktopSync.reconcileNow(),
};

// ---- Losing a shop or the account --------------------------------------------------------------

/**
 * An error in the engine's status. A refusal of the shop (a deleted shop, a removed person) is
 * recorded and handed to the ownership rules; the REST client's refusals reach them through
 * `ownership/accessRefusals.ts`, the realtime frames through the ownership host. The host then has
 * `AccessLostActions.checkShop` confirm the loss with a fresh shop list (a removed device is believed
 * at once) and leave: the shop is forgotten as the person's last, every holder emptied but the
 * session and the shop list, and the lost notice shown; with no shop selected, the engine sends what
 * it can for 5 s and stops. A paired till also hears its own removal here: at rest the engine is
 * often its only caller. A deleted account ends in `Auth.signoutNow` below.
 */
function onEngineError(shopId: string, code: string): void {
  if (ShopAccess.reportSyncError(shopId, code)) AccessActions.fromSyncError(shopId, code);
  noteTillSyncError(code);
}

// ---- Signing out ---------------------------------------------------------------------------------

export const useSignOutStore = create<{ isSigningOut: boolean }>(() => ({ isSigningOut: false }));

// The sign-out under way: one screen's own sign-out (a deleted account's) and the account-lost host
// answering the same deletion must not sign out twice, nor tell the person twice.
let running: Promise<boolean> | null = null;

/** Without a navigate of the caller's, the page guard moves the signed-out person on to sign-in. */
const toStart: Navigate = () => {};

async function runSignout(navigate: Navigate, told: boolean): Promise<boolean> {
  useSignOutStore.setState({ isSigningOut: true });
  try {
    await stopDeviceActivityForSignOut().catch((e) => log.warn("ending the device session failed", e));
    await signOut();
    // A toast shows one at a time: after a sign-out whose cause the person was just told (a deleted
    // account), "Signed out successfully" would take that notice down before it could be read.
    if (!told) showToast("Signed out successfully");
    navigate("/");
    return true;
  } catch (e) {
    showToast(PlainError.say(e, "Couldn't sign out. Try again."), "error");
    return false;
  } finally {
    useSignOutStore.setState({ isSigningOut: false });
  }
}

export const Auth = {
  /**
   * Signs out now, without the unsent-changes check: the device session ends (kept in the offline
   * log when the backend is out of reach), the server is told (best effort), every stored copy of the
   * session is removed and every registered holder emptied. With no session left, the engine's next
   * reconcile deactivates it without a flush (the check had its chance). Then the start page. `told`:
   * the caller has already told the person why they are signed out.
   */
  signoutNow(navigate: Navigate = toStart, { told = false }: { told?: boolean } = {}): Promise<boolean> {
    // A second ask while one runs joins it: one sign-out, one "Signed out successfully". The work
    // starts once `running` is set, so an ask made from inside it joins too.
    running ??= Promise.resolve()
      .then(() => runSignout(navigate, told))
      .finally(() => {
        running = null;
      });
    return running;
  },

  /**
   * The account menu's "Sign out": nothing while one runs; the unsent-changes check first (it sends
   * what it can and may keep the person here), then the sign-out itself.
   */
  async signout(navigate?: Navigate): Promise<boolean> {
    if (useSignOutStore.getState().isSigningOut) return false;
    if (!(await UnsentActions.confirmSignOut())) return false;
    return Auth.signoutNow(navigate);
  },
};

/** Sign-out as the header offers it. */
export const signOutWithCheck = (navigate?: Navigate): Promise<boolean> => Auth.signout(navigate);

// ---- Handed to the modules that set these steps off ---------------------------------------------

DesktopSync.setStatusErrorHandler(onEngineError);
// The header's "Send now" and the sign-out check send through the engine's reconcile chain.
UnsentActions.configure({ flush: (shopIds, onShop) => DesktopSync.flush(shopIds, onShop) });
setAppSwitchPorts(SHOP_SWITCH);
// A deleted account signs out at once, without the unsent-changes check.
AccessLostActions.configure({ signOutNow: (navigate) => Auth.signoutNow(navigate, { told: true }), signingOut: () => running !== null });
