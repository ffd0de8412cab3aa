// Deleting, restoring and losing access against the backend double: the e-mailed code form (shared
// with the shop handover), a shop deleted and restored, an account deleted with its shops' fates and
// restored, and the page leaving a shop only once a fresh shop list agrees it is gone.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiClient } from "../../src/api/client";
import { ApiError } from "../../src/api/errors";
import { LastShop } from "../../src/identity/lastShop";
import { useShopStore } from "../../src/identity/shopStore";
import { Auth, useSignOutStore } from "../../src/app/sessionLifecycle";
import { deleteAccountAndSignOut } from "../../src/ownership/DeleteAccountScreen";
import { deleteShopAndMoveOn } from "../../src/ownership/DeleteShopScreen";
import { AccessActions, AccessLostActions } from "../../src/ownership/accessActions";
import { noteAccessRefusal } from "../../src/ownership/accessRefusals";
import { DeletionActions } from "../../src/ownership/deletionActions";
import { OwnershipCodeActions, useOwnershipStore } from "../../src/ownership/ownershipStore";
import { RestoreActions } from "../../src/ownership/restoreActions";
import { ShopList } from "../../src/ownership/shopList";
import { useAuthStore } from "../../src/state/auth";
import { resetAllStores } from "../../src/state/resets";
import { useShopSwitcherStore } from "../../src/shops/shopsStore";
import { useToastStore } from "../../src/ui/toast";
import { control, requestsTo, seedId, startBackend, type DevServer, resetSignedIn } from "../support/backend";
import { memoryStorage } from "../support/storage";

let dev: DevServer;
let SHOP: string;
let OWNER: string;
let token: string;
/** Requests whose path (without its query) ends so fail as unreachable. */
let unreachable: string | null;
/** Run once before the next shop-list request goes out. */
let beforeShopList: (() => Promise<void>) | null;

const state = () => useOwnershipStore.getState();
const OWNER_EMAIL = "owner@shop.test";
const lastCode = async () => (await control(dev, "GET", `/sign-in/last-code?email=${encodeURIComponent(OWNER_EMAIL)}`)).code as string;
const toasts = () => useToastStore.getState().toasts.map((t) => t.text);

async function sendAndTypeCode(): Promise<void> {
  await OwnershipCodeActions.sendCode();
  OwnershipCodeActions.setCode(await lastCode());
}

async function call(path: string, as = token): Promise<{ status: number; code: string | null }> {
  const res = await fetch(dev.url + path, { headers: { Authorization: `Bearer ${as}` } });
  const body = (await res.json().catch(() => null)) as { error?: { code?: string } } | null;
  return { status: res.status, code: body?.error?.code ?? null };
}

async function addOwnedShop(name: string): Promise<string> {
  const id = crypto.randomUUID();
  await control(dev, "POST", "/changes", { shop_id: id, table: "shops", row: { id, name, owner_id: OWNER } });
  return id;
}

beforeAll(async () => {
  dev = await startBackend();
  SHOP = await seedId("shop:main");
  OWNER = await seedId("user:owner");
});
afterAll(async () => {
  await dev?.close();
});
beforeEach(async () => {
  memoryStorage();
  token = await resetSignedIn(dev, "owner@shop.test");
  await control(dev, "POST", "/sign-in/settings", { per_minute: 1000, print: false });
  unreachable = null;
  beforeShopList = null;
  resetAllStores();
  useAuthStore.setState({ hasSession: true, session: { user: { id: OWNER } } as never });
  useShopStore.getState().setShop({ id: SHOP, name: "Corner Shop", owner_id: OWNER });
  ApiClient.configure({
    baseUrl: dev.url,
    getAccessToken: async () => token,
    onError: (error, path) => noteAccessRefusal(error, path),
    fetch: async (url, init) => {
      // As the web view's fetch fails without a connection.
      if (unreachable && String(url).split("?")[0]!.endsWith(unreachable)) throw new TypeError("Load failed");
      if (beforeShopList && String(url).split("?")[0]!.endsWith("/v1/me/shops")) {
        const hook = beforeShopList;
        beforeShopList = null;
        await hook();
      }
      return fetch(url, init);
    },
  });
});

describe("the e-mailed code", () => {
  it("sends one code a minute; asking again within it only shows the form", async () => {
    const t0 = Date.now();
    const since = dev.log.list().at(-1)?.seq ?? 0;
    await OwnershipCodeActions.sendCode(() => t0);
    expect(state()).toMatchObject({ codeStep: "sent", resendAfter: t0 + 60_000 });
    OwnershipCodeActions.resetForm();
    await OwnershipCodeActions.sendCode(() => t0 + 59_000);
    expect(state().codeStep).toBe("sent");
    expect(requestsTo(dev, "/v1/auth/reauth/request", since)).toBe(1);
    await OwnershipCodeActions.sendCode(() => t0 + 60_001);
    expect(requestsTo(dev, "/v1/auth/reauth/request", since)).toBe(2);
  });

  it("asks the server once within the resend wait, showing the code field each time", async () => {
    const t0 = Date.now();
    const since = dev.log.list().at(-1)?.seq ?? 0;
    const steps: Array<[number, number]> = [[0, 1], [59_999, 1], [60_000, 2]];
    for (const [after, requests] of steps) {
      useOwnershipStore.setState({ codeStep: "idle" });
      await OwnershipCodeActions.sendCode(() => t0 + after);
      expect([state().codeStep, requestsTo(dev, "/v1/auth/reauth/request", since)], `at ${after} ms`).toEqual(["sent", requests]);
    }
  });

  it("goes back to idle with the refusal when the first send fails", async () => {
    unreachable = "/v1/auth/reauth/request";
    await OwnershipCodeActions.sendCode();
    expect(state()).toMatchObject({ codeStep: "idle", resendAfter: null, error: "No internet. Check the connection and try again." });
  });

  it("keeps six digits and asks for a missing code without calling", () => {
    OwnershipCodeActions.setCode("12a-34 5678");
    expect(state().code).toBe("123456");
    expect(OwnershipCodeActions.takeCode()).toBe("123456");
    OwnershipCodeActions.setCode("123");
    expect(OwnershipCodeActions.takeCode()).toBeNull();
    expect(state().error).toBe("Enter the code we emailed you.");
  });
});

describe("deleting and restoring a shop", () => {
  it("deletes with the typed name and the code, refuses the shop's paths and restores it", async () => {
    await DeletionActions.loadShopCheck(SHOP);
    expect(state().shopCheck).toEqual({ name: "Corner Shop", can_delete: true, blockers: [] });
    DeletionActions.setConfirmName("corner shop");
    expect(DeletionActions.canAskForCode()).toBe(false);
    DeletionActions.setConfirmName("  Corner   Shop ");
    expect(DeletionActions.canAskForCode()).toBe(true);

    const since = dev.log.list().at(-1)?.seq ?? 0;
    expect(await DeletionActions.deleteShop(SHOP)).toBeNull();
    expect(requestsTo(dev, `/v1/shops/${SHOP}`, since)).toBe(0);
    expect(state().error).toBe("Enter the code we emailed you.");

    await OwnershipCodeActions.sendCode();
    OwnershipCodeActions.setCode(((Number(await lastCode()) + 1) % 1_000_000).toString().padStart(6, "0"));
    expect(await DeletionActions.deleteShop(SHOP)).toBeNull();
    expect(state()).toMatchObject({ error: "That code is wrong or has expired. Send a new one.", code: "", isSubmitting: false });

    OwnershipCodeActions.setCode(await lastCode());
    const answer = await DeletionActions.deleteShop(SHOP);
    expect(answer?.purge_after).toEqual(expect.any(String));

    expect(await call(`/v1/shops/${SHOP}/inventory/brands/simple`)).toEqual({ status: 403, code: "shop_pending_deletion" });
    const manager = (await control(dev, "POST", "/dev-sign-in", { email: "manager@shop.test" })).access_token;
    expect(await call(`/v1/shops/${SHOP}/inventory/brands/simple`, manager)).toEqual({ status: 403, code: "shop_unavailable" });
    expect((await ShopList.fresh())!.map((s) => s.id)).not.toContain(SHOP);

    await RestoreActions.loadDeletedShops();
    expect(state().deletedShops.map((s) => s.shop_id)).toEqual([SHOP]);
    expect(await RestoreActions.restoreShop(SHOP)).toBe(true);
    expect(state().deletedShops).toEqual([]);
    expect((await ShopList.fresh())!.map((s) => s.id)).toContain(SHOP);
    expect(await RestoreActions.restoreShop(SHOP)).toBe(false);
    expect(state().error).toBe("There's nothing to restore.");
  });

  it("shows the blockers a refused deletion names and keeps the shop", async () => {
    await DeletionActions.loadShopCheck(SHOP);
    await control(dev, "POST", "/deletion/blockers", { shop_id: SHOP, blockers: [{ code: "payout_pending", message: "A payout is on its way" }] });
    DeletionActions.setConfirmName("Corner Shop");
    await sendAndTypeCode();
    expect(await DeletionActions.deleteShop(SHOP)).toBeNull();
    expect(state().shopCheck).toMatchObject({ can_delete: false, blockers: [{ code: "payout_pending", message: "A payout is on its way" }] });
    expect(state().error).toBe("Something still needs sorting out first. See the list above.");
    expect((await ShopList.fresh())!.map((s) => s.id)).toContain(SHOP);
  });

  it("moves on from the shop it deleted itself, the shop's loss reported meanwhile bringing no notice", async () => {
    await LastShop.set(OWNER, SHOP);
    await DeletionActions.loadShopCheck(SHOP);
    DeletionActions.setConfirmName("Corner Shop");
    await sendAndTypeCode();
    // The backend's frame lands as the page asks which shop to go on to, and its check answers first.
    beforeShopList = async () => {
      AccessActions.revoked({ scope: "shop", shop_id: SHOP, reason: "shop_pending_deletion" });
      await AccessLostActions.checkShop();
    };
    const went: string[] = [];
    await deleteShopAndMoveOn(SHOP, OWNER, (path) => went.push(path));
    expect(beforeShopList).toBeNull();
    expect(toasts()).toContain("Shop deleted. You can restore it for 30 days.");
    expect(state()).toMatchObject({ lostShop: null, lostNotice: null, isSubmitting: false });
    expect(useShopStore.getState().shopId).toBeNull();
    expect(useShopSwitcherStore.getState().isShopSwitcherOpen).toBe(true);
    expect(went).toEqual(["/dashboard"]);
  });

  it("refuses to restore once the window has closed", async () => {
    DeletionActions.setConfirmName("Corner Shop");
    await DeletionActions.loadShopCheck(SHOP);
    await sendAndTypeCode();
    await DeletionActions.deleteShop(SHOP);
    await control(dev, "POST", "/deletion/close-window", { shop_id: SHOP });
    expect(await RestoreActions.restoreShop(SHOP)).toBe(false);
    expect(state().error).toBe("The 30 days to restore have passed.");
  });
});

describe("deleting and restoring the account", () => {
  it("hands over a shop with a live handover, deletes the rest and comes back on restore", async () => {
    const kiosk = await addOwnedShop("Kiosk");
    await control(dev, "POST", "/deletion/blockers", { shop_id: kiosk, blockers: [{ code: "transfer_live", message: "A handover is running" }] });
    await control(dev, "POST", "/deletion/blockers", { shop_id: SHOP, blockers: [{ code: "payout_pending", message: "A payout is on its way" }] });
    await DeletionActions.loadAccountCheck();
    expect(state().shopFates).toEqual({ [SHOP]: "delete", [kiosk]: "transfer" });
    DeletionActions.setShopFate(SHOP, "transfer");
    expect(state().shopFates[SHOP]).toBe("delete");
    expect(DeletionActions.accountReady()).toBe(false);

    await control(dev, "POST", "/deletion/blockers", { shop_id: SHOP, blockers: [] });
    await sendAndTypeCode();
    // The check on screen is stale: the refusal loads it again.
    await control(dev, "POST", "/deletion/blockers", { user_id: OWNER, blockers: [{ code: "unpaid", message: "An invoice is unpaid" }] });
    expect(await DeletionActions.deleteAccount()).toBe(false);
    expect(state().accountCheck?.blockers).toEqual([{ code: "unpaid", message: "An invoice is unpaid" }]);

    await control(dev, "POST", "/deletion/blockers", { user_id: OWNER, blockers: [] });
    await DeletionActions.loadAccountCheck();
    expect(DeletionActions.accountReady()).toBe(true);
    OwnershipCodeActions.setCode(await lastCode());
    expect(await DeletionActions.deleteAccount()).toBe(true);

    // Signed in again within the grace period: every call is refused and the overlay learns the purge time.
    await expect(ApiClient.request(`/v1/shops/${kiosk}/deletion-check`)).rejects.toSatisfy((e) => ApiError.codeOf(e) === "account_pending_deletion");
    await vi.waitFor(() => expect(state().accountPurgeAfter).toEqual(expect.any(String)));

    await RestoreActions.loadDeletedShops();
    expect(await RestoreActions.restoreShop(SHOP)).toBe(false);
    expect(await RestoreActions.restoreAccount()).toBe(true);
    expect(state().accountPurgeAfter).toBeNull();
    expect((await ShopList.fresh())!.map((s) => s.id)).toEqual(expect.arrayContaining([SHOP, kiosk]));
  });
});

describe("signing out after deleting the account", () => {
  // The deletion's own realtime frame reaches the account-lost host at some point around the screen's
  // sign-out; whenever it comes, the person is signed out once and told once.
  it.each([
    ["while the screen signs out", "during"],
    ["after the screen signed out", "after"],
  ] as const)("the frame arriving %s", async (_, when) => {
    await control(dev, "POST", "/deletion/blockers", { shop_id: SHOP, blockers: [] });
    await DeletionActions.loadAccountCheck();
    await sendAndTypeCode();
    useToastStore.setState({ toasts: [] });
    const navigate = vi.fn();
    const frame = async () => {
      AccessActions.revoked({ scope: "user", shop_id: "", reason: "account_deleted" });
      await AccessLostActions.signOut(navigate);
    };

    let during: Promise<void> | null = null;
    let fired = false;
    const stop = useSignOutStore.subscribe((s) => {
      if (when !== "during" || !s.isSigningOut || fired) return;
      fired = true;
      during = frame();
    });
    await deleteAccountAndSignOut(navigate);
    stop();
    await during;
    if (when === "after") await frame();
    expect(fired).toBe(when === "during");

    // The notice alone: "Signed out successfully" would take it down at once, since one toast shows at a time.
    expect(toasts()).toEqual(["Account deleted. Sign in within 30 days to restore it."]);
    expect(navigate.mock.calls).toEqual([["/"]]);
    expect(useAuthStore.getState().session).toBeNull();
    expect(state().accountLost).toBe(false);
  });

  it("a second sign-out asked while one runs joins it", async () => {
    useToastStore.setState({ toasts: [] });
    const [a, b] = await Promise.all([Auth.signoutNow(), Auth.signoutNow()]);
    expect([a, b]).toEqual([true, true]);
    expect(toasts()).toEqual(["Signed out successfully"]);
  });
});

describe("losing access", () => {
  async function deleteShopElsewhere(): Promise<void> {
    await control(dev, "POST", "/deletion/blockers", { shop_id: SHOP, blockers: [] });
    await ApiClient.request("/v1/auth/reauth/request", { method: "POST" });
    await fetch(`${dev.url}/v1/shops/${SHOP}`, {
      method: "DELETE",
      headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json", "X-Reauth-Code": await lastCode() },
      body: JSON.stringify({ confirm_name: "Corner Shop" }),
    });
  }

  it("ignores a refusal about another shop", () => {
    AccessActions.fromApiError("shop_unavailable", `/v1/shops/${crypto.randomUUID()}/products`);
    AccessActions.fromSyncError(crypto.randomUUID(), "http_403:shop_unavailable");
    expect(state().lostShop).toBeNull();
  });

  it("leaves a deleted shop once the shop list confirms it, keeping the session", async () => {
    await LastShop.set(OWNER, SHOP);
    await deleteShopElsewhere();
    await ApiClient.request(`/v1/shops/${SHOP}/inventory/brands/simple`).catch(() => undefined);
    expect(state().lostShop).toEqual({ shopId: SHOP, reason: "shop_pending_deletion" });
    await AccessLostActions.checkShop();
    expect(state().lostShop).toBeNull();
    expect(state().lostNotice).toEqual({ shopName: "Corner Shop", reason: "shop_pending_deletion" });
    expect(useShopStore.getState().shopId).toBeNull();
    expect(useAuthStore.getState().session?.user.id).toBe(OWNER);
    expect(await LastShop.get(OWNER)).toBeNull();
  });

  it("stays in the shop while the shop list is out of reach or still lists it", async () => {
    AccessActions.fromSyncError(SHOP, "http_403:shop_unavailable");
    expect(state().lostShop).toEqual({ shopId: SHOP, reason: "shop_unavailable" });
    await AccessLostActions.checkShop();
    expect(useShopStore.getState().shopId).toBe(SHOP);
    expect(state().lostShop).toBeNull();

    unreachable = "/v1/me/shops";
    await deleteShopElsewhere();
    AccessActions.revoked({ scope: "shop", shop_id: SHOP, reason: "shop_deleted" });
    await AccessLostActions.checkShop();
    expect(useShopStore.getState().shopId).toBe(SHOP);
    expect(state().lostNotice).toBeNull();
  });

  it("believes a removed device at once", async () => {
    AccessActions.fromApiError("device_removed", `/v1/shops/${SHOP}/devices/me`);
    await AccessLostActions.checkShop();
    expect(state().lostNotice).toEqual({ shopName: "Corner Shop", reason: "device_removed" });
  });

  it("reads the shop again after a change of owner and starts over from the dashboard", async () => {
    const navigate = vi.fn();
    AccessActions.accessChanged({ shop_id: crypto.randomUUID(), reason: "ownership_transferred" });
    await AccessLostActions.reloadShop(navigate);
    expect(navigate).not.toHaveBeenCalled();

    AccessActions.accessChanged({ shop_id: SHOP, reason: "ownership_transferred" });
    await AccessLostActions.reloadShop(navigate);
    expect(toasts()).toContain("You now own this shop.");
    expect(navigate).toHaveBeenCalledWith("/dashboard");
    expect(state().changedShop).toBeNull();
    expect(await LastShop.get(OWNER)).toBe(SHOP);
  });

  it("signs out with a notice when the account is revoked", async () => {
    const signout = vi.spyOn(Auth, "signoutNow").mockResolvedValue(true);
    AccessActions.revoked({ scope: "user", shop_id: "", reason: "account_deleted" });
    expect(state().accountLost).toBe(true);
    await AccessLostActions.signOut();
    // Told once: the sign-out adds no toast of its own over the notice.
    expect(signout.mock.calls).toEqual([[undefined, { told: true }]]);
    expect(state().accountLost).toBe(false);
    expect(toasts()).toContain("Your account was deleted.");
    signout.mockRestore();
  });
});
