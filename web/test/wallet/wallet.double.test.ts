// The wallet and payout accounts stores against the backend double: pages and filters of entries, a
// payout's statement kept for a minute, paying early, and an account added in three steps, made
// primary and removed; a failed call only flags its error and leaves what was shown.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { AuthApi } from "../../src/api/endpoints";
import { useShopStore } from "../../src/identity/shopStore";
import { resetAllStores } from "../../src/state/resets";
import { PayoutMethodsFlow, usePayoutMethodsStore } from "../../src/wallet/payoutMethodsStore";
import { WalletFlow, useWalletStore } from "../../src/wallet/walletStore";
import { control, requestsTo, seedId, startBackend, type DevServer, resetSignedIn } from "../support/backend";

let dev: DevServer;
let SHOP: string;
let token: string;
/** Requests whose path ends so fail with the double's 500. */
let failing: string | null;

const wallet = () => useWalletStore.getState();
const accounts = () => usePayoutMethodsStore.getState();
const base = () => `/v1/shops/${SHOP}/wallet`;

beforeAll(async () => {
  dev = await startBackend();
  SHOP = await seedId("shop:main");
});
afterAll(async () => {
  await dev?.close();
});
beforeEach(async () => {
  token = await resetSignedIn(dev, "owner@shop.test");
  failing = null;
  resetAllStores();
  useShopStore.setState({ shopId: SHOP });
  ApiClient.configure({
    baseUrl: dev.url,
    getAccessToken: async () => token,
    fetch: async (url, init) => {
      if (failing && String(url).split("?")[0]!.endsWith(failing)) {
        return new Response(JSON.stringify({ error: { code: "internal", message: "boom" } }), { status: 500 });
      }
      return fetch(url, init);
    },
  });
});

describe("the wallet screen's state", () => {
  it("loads the summary, 20 entries and the next payout, pages on, and filters from the first page", async () => {
    await WalletFlow.load(SHOP);
    expect(wallet().summary).toMatchObject({ shopId: SHOP, primaryPayoutMethod: null });
    expect(wallet().summary!.pendingBalance).toBeGreaterThan(0);
    expect(wallet().transactions).toHaveLength(20);
    expect(wallet().txHasMore).toBe(true);
    expect(wallet().payoutStatus!.blocks!.map((b) => b.code)).toContain("no_account");

    await WalletFlow.loadMore(SHOP);
    const ids = wallet().transactions.map((t) => t.id);
    expect(ids).toHaveLength(26);
    expect(new Set(ids).size).toBe(26);
    expect(wallet().txHasMore).toBe(false);

    await WalletFlow.setFilters(SHOP, { type: "FEE_RECOVERY" });
    expect(wallet().transactions.map((t) => t.type)).toEqual(["FEE_RECOVERY"]);
    await WalletFlow.setFilters(SHOP, { type: null, startDate: "2030-01-01" });
    expect([wallet().transactions, wallet().txHasMore, wallet().txError]).toEqual([[], false, false]);
  });

  it("a failed summary is flagged while the entries still load, and a refresh mends it", async () => {
    failing = base();
    await WalletFlow.load(SHOP);
    expect([wallet().summary, wallet().summaryError, wallet().transactions.length]).toEqual([null, true, 20]);
    failing = null;
    await WalletFlow.refresh(SHOP);
    expect([wallet().summaryError, wallet().isRefreshing]).toEqual([false, false]);
    expect(wallet().summary).not.toBeNull();
  });

  it("a failed next page keeps the entries shown", async () => {
    await WalletFlow.load(SHOP);
    failing = "/wallet/transactions";
    await WalletFlow.loadMore(SHOP);
    expect([wallet().transactions.length, wallet().txError, wallet().txLoadingMore, wallet().txHasMore]).toEqual([20, true, false, true]);
  });

  it("reads a payout's statement once a minute; an unknown payout is not found", async () => {
    let clock = 1_000_000;
    const path = `${base()}/payouts/payout_0012`;
    await WalletFlow.statement(SHOP, "payout_0012", () => clock);
    const st = wallet().statements.payout_0012!.statement!;
    expect([st.number, st.orders.length, st.net_kobo]).toEqual([12, 35, st.lines[0]!.amount_kobo + st.lines[1]!.amount_kobo]);
    clock += 59_000;
    await WalletFlow.statement(SHOP, "payout_0012", () => clock);
    expect(requestsTo(dev, path)).toBe(1);
    clock += 2_000;
    await WalletFlow.statement(SHOP, "payout_0012", () => clock);
    expect(requestsTo(dev, path)).toBe(2);

    await WalletFlow.statement(SHOP, "payout_nope");
    expect(wallet().statements.payout_nope).toMatchObject({ statement: null, failed: false });
    failing = "/payouts/payout_0011";
    await WalletFlow.statement(SHOP, "payout_0011");
    expect(wallet().statements.payout_0011).toMatchObject({ statement: null, failed: true });
  });

  it("asks to be paid early with a trimmed note, then withdraws the request", async () => {
    await WalletFlow.load(SHOP);
    expect(await WalletFlow.askEarly(SHOP, "  Rent is due  ")).toBeNull();
    const request = wallet().payoutStatus!.early_request!;
    expect(request.id).toBeTruthy();
    expect(await WalletFlow.askEarly(SHOP, "again")).toBe("You already asked to be paid early.");
    expect(await WalletFlow.withdrawEarly(SHOP, request.id)).toBeNull();
    expect(wallet().payoutStatus!.early_request).toBeNull();
  });
});

describe("payout accounts", () => {
  // The page opens only behind a confirmed e-mailed code, and the backend asks for it too.
  beforeEach(async () => {
    await AuthApi.reauthRequest();
    await AuthApi.reauthVerify({ code: (await control(dev, "GET", "/sign-in/last-code?email=owner%40shop.test")).code });
  });

  async function addAccount(bank: string, typed: string): Promise<boolean> {
    await PayoutMethodsFlow.openAdd();
    PayoutMethodsFlow.setBankSearch(bank);
    const chosen = accounts().bankList.find((b) => b.name.toLowerCase().includes(bank.toLowerCase()))!;
    PayoutMethodsFlow.chooseBank(chosen);
    PayoutMethodsFlow.setAccountNumber(typed);
    await PayoutMethodsFlow.lookUp(SHOP);
    return PayoutMethodsFlow.submit(SHOP);
  }

  it("adds accounts in three steps, newest first, the first one primary; then primary and removal move as asked", async () => {
    await PayoutMethodsFlow.loadMethods(SHOP);
    expect([accounts().methods, accounts().methodsLoaded]).toEqual([[], true]);

    await PayoutMethodsFlow.openAdd();
    PayoutMethodsFlow.chooseBank(accounts().bankList.find((b) => b.code === "058")!);
    PayoutMethodsFlow.setAccountNumber("0123 456 789 12");
    expect(accounts().addDraft.accountNumber).toBe("0123456789");
    await PayoutMethodsFlow.lookUp(SHOP);
    expect([accounts().addStep, accounts().addDraft.resolvedName, accounts().addDraft.nameMatchStatus]).toEqual(["confirm", "ADA OKAFOR", "matched"]);
    expect(await PayoutMethodsFlow.submit(SHOP)).toBe(true);
    expect(accounts().isAddOpen).toBe(false);

    expect(await addAccount("zenith", "5512345678")).toBe(true);
    const [second, first] = accounts().methods;
    expect([second!.bankName, second!.nameMatchStatus, second!.isPrimary]).toEqual(["Zenith Bank", "mismatch", false]);
    expect([first!.accountNumber, first!.isPrimary]).toEqual(["0123456789", true]);

    await PayoutMethodsFlow.makePrimary(SHOP, second!.id);
    expect(accounts().methods.map((m) => m.isPrimary)).toEqual([true, false]);
    await WalletFlow.load(SHOP);
    expect(wallet().summary!.primaryPayoutMethod).toMatchObject({ bankName: "Zenith Bank", accountLast4: "5678", nameMatchStatus: "mismatch" });
    expect(wallet().payoutStatus!.blocks!.map((b) => b.code)).toContain("account_review");

    await PayoutMethodsFlow.remove(SHOP, second!.id, () => new Date("2026-12-14T10:00:00Z"));
    expect(accounts().methods[0]).toMatchObject({ status: "archived", isPrimary: false, archivedAt: "2026-12-14T10:00:00.000Z" });
    await PayoutMethodsFlow.loadMethods(SHOP);
    expect(accounts().methods.map((m) => m.accountNumber)).toEqual(["0123456789"]);
  });

  it("a look-up the bank refuses shows its message and stays on the number; a failed add changes nothing", async () => {
    await PayoutMethodsFlow.openAdd();
    PayoutMethodsFlow.chooseBank(accounts().bankList[0]!);
    PayoutMethodsFlow.setAccountNumber("9912345678");
    await PayoutMethodsFlow.lookUp(SHOP);
    expect([accounts().addStep, accounts().resolveError, accounts().isResolving]).toEqual([
      "account", "We couldn't find this account. Check the number and the bank.", false,
    ]);

    PayoutMethodsFlow.setAccountNumber("0123456789");
    expect(accounts().resolveError).toBeNull();
    await PayoutMethodsFlow.lookUp(SHOP);
    failing = "/wallet/payout-methods";
    expect(await PayoutMethodsFlow.submit(SHOP)).toBe(false);
    expect([accounts().submitError, accounts().methods, accounts().addStep, accounts().isAddOpen]).toEqual(["boom", [], "confirm", true]);
  });

  it("lists payout transfers a page at a time; a failure says so", async () => {
    await PayoutMethodsFlow.loadPayouts(SHOP);
    expect(accounts().payouts.map((p) => [p.id, p.status])).toEqual([["payout_0012", "paid"], ["payout_0011", "reversed"]]);
    expect(accounts().payoutsHasMore).toBe(false);
    failing = "/wallet/payouts";
    await PayoutMethodsFlow.loadPayouts(SHOP);
    expect([accounts().payoutsError, accounts().payouts.length]).toEqual(["Failed to load payout history.", 2]);
    failing = "/wallet/payout-methods";
    await PayoutMethodsFlow.loadMethods(SHOP);
    expect(accounts().methodsError).toBe("Failed to load payment accounts. Please refresh.");
  });
});
