// Removals at the till and the manager's approval against the backend double: the PIN setting, the
// approval pad online and checked on the till offline, the queue sent in batches.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { useShopStore } from "../../src/identity/shopStore";
import { resetAllStores } from "../../src/state/resets";
import { useAuthStore } from "../../src/state/auth";
import { OfflinePins } from "../../src/staff/offlinePin";
import { ShopRightsActions } from "../../src/staff/shopRights";
import type { KeyValue } from "../../src/staff/webStorage";
import { ApprovalActions, useApprovalStore } from "../../src/selling/approvalStore";
import { APPROVAL_TEXTS } from "../../src/selling/approvalRules";
import { ProductSelectorActions, useProductSelectorStore } from "../../src/selling/cartStore";
import { Helpers } from "../../src/selling/money";
import { DiscountApproval } from "../../src/selling/approvalDiscount";
import type { SaleDiscount } from "../../src/selling/cartDiscount";
import { CartVoids, VoidApproval } from "../../src/selling/voidApproval";
import { VoidLog } from "../../src/selling/voidLog";
import { VoidRules } from "../../src/selling/voidRules";
import type { SelectorItem } from "../../src/selling/cartTypes";
import { control, seedId, startBackend, type DevServer } from "../support/backend";

let dev: DevServer;
let SHOP: string;
let OWNER: string;
let MANAGER: string;
let CASHIER: string;
let ownerToken: string;
let token: string;
let offline: boolean;
let kv: KeyValue & { m: Map<string, string> };
let voidsOf: (d: DevServer, shopId: string) => Array<Record<string, unknown>>;

// Read by path at run time, as the double's other modules are, to keep its sources out of the type check.
const VOIDS_MODULE = "../../../devserver/src/rest/voids.ts";
const money = (n: number) => Helpers.currencyFormat(n, "NGN");

function mapStorage(): KeyValue & { m: Map<string, string> } {
  const m = new Map<string, string>();
  return { m, getItem: (k) => m.get(k) ?? null, setItem: (k, v) => void m.set(k, v), removeItem: (k) => void m.delete(k) };
}

function row(id: string, name: string, price: number, qty = 10): SelectorItem {
  return {
    id, name, price, cost: price * 0.8, priceMin: null, priceMax: null, sku: null, hasVariants: false, qty, taxRate: 0, taxMode: "global",
    img_path: null, img_blurhash: null, categoryId: null, stockAlert: 0, hasOtherPrices: false, pricingTiers: [], discountType: null,
    discountValue: null, discountEndsAt: null, dealBuyQty: null, dealFreeQty: null,
  };
}

async function until(cond: () => boolean, what: string, ms = 5000): Promise<void> {
  const end = Date.now() + ms;
  while (!cond()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 10));
  }
}

async function asOwner(method: string, path: string, body?: unknown): Promise<Response> {
  return fetch(`${dev.url}/v1/shops/${SHOP}${path}`, {
    method, headers: { Authorization: `Bearer ${ownerToken}`, "Content-Type": "application/json" }, body: body === undefined ? undefined : JSON.stringify(body),
  });
}

const cart = () => useProductSelectorStore.getState().carts.SALES;
const approval = () => useApprovalStore.getState();
const type = (digits: string) => [...digits].forEach((d) => ApprovalActions.press(d));

beforeAll(async () => {
  dev = await startBackend();
  SHOP = await seedId("shop:main");
  OWNER = await seedId("user:owner");
  MANAGER = await seedId("user:manager");
  CASHIER = await seedId("user:cashier");
  ({ voidsOf } = (await import(/* @vite-ignore */ VOIDS_MODULE)) as { voidsOf: typeof voidsOf });
});
afterAll(async () => {
  await dev?.close();
});
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  ownerToken = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
  token = (await control(dev, "POST", "/dev-sign-in", { user_id: CASHIER })).access_token;
  offline = false;
  resetAllStores();
  kv = mapStorage();
  VoidLog.configure(kv);
  VoidApproval.configure(kv);
  OfflinePins.configure({ storage: mapStorage(), iterations: 1000 });
  ApprovalActions.configure(() => useShopStore.getState().shopId);
  ApiClient.configure({
    baseUrl: dev.url,
    getAccessToken: async () => token,
    fetch: async (url, init) => {
      if (offline) throw new TypeError("Failed to fetch");
      return fetch(url, init);
    },
  });
  useShopStore.setState({ shopId: SHOP });
  ShopRightsActions.set(SHOP, { permissions: { sales: 3 }, setup: [], role: "cashier" });
  expect((await asOwner("PUT", `/pins/${MANAGER}`, { pin: "2468" })).ok).toBe(true);
  ProductSelectorActions.addToCart(row("rice", "Rice", 1200), "SALES");
});

async function needPin(on: boolean): Promise<void> {
  expect((await asOwner("PUT", "/pins/settings", { voidsNeedPin: on })).ok).toBe(true);
  await VoidApproval.refresh();
}

describe("removing items at the till", () => {
  it("with the PIN setting off the last unit goes at once and the removal reaches the double", async () => {
    await needPin(false);
    expect(await CartVoids.step(cart().selectedProductMap.rice!, -1, "SALES", money)).toBe(true);
    expect(cart().selectedProductIds).toEqual([]);
    await until(() => VoidLog.pending(SHOP).length === 0, "the queue to empty");
    expect(voidsOf(dev, SHOP)).toMatchObject([{ kind: "line_voided", name: "Rice", qty: 1, amount: 1200, approvalId: null, approverId: null }]);
  });

  it("with the setting on a cashier needs a manager: cancel keeps the line, the right PIN removes it", async () => {
    await needPin(true);
    const first = CartVoids.step(cart().selectedProductMap.rice!, -1, "SALES", money);
    await until(() => approval().request !== null && !approval().isLoading, "the pad");
    expect(approval().request).toEqual({ kind: "void", summary: "Remove Rice · ₦1,200", amount: 1200 });
    // A second removal while the pad is open is refused.
    expect(await CartVoids.clear(money)).toBe(false);
    ApprovalActions.cancel();
    expect(await first).toBe(false);
    expect(cart().selectedProductIds).toEqual(["rice"]);

    ProductSelectorActions.updateProductQty("rice", 2, "SALES");
    const second = CartVoids.remove(cart().selectedProductMap.rice!, money);
    await until(() => approval().people.length > 0, "the approvers");
    expect(approval().request?.summary).toBe("Remove 3 × Rice · ₦3,600");
    // The owner and the manager may remove items, the cashier may not; the owner has no PIN yet, so
    // the manager is the only choice.
    expect(approval().people.map((p) => [p.id, p.hasPin])).toEqual([[OWNER, false], [MANAGER, true]]);
    expect(approval().picker.person).toBe(MANAGER);
    type("1357");
    await until(() => approval().picker.error !== null, "the refusal");
    expect(approval().picker).toMatchObject({ entry: "", error: "That PIN didn't match.", isChecking: false });
    type("2468");
    expect(await second).toBe(true);
    expect(cart().selectedProductIds).toEqual([]);
    await until(() => voidsOf(dev, SHOP).length === 1, "the record");
    expect(voidsOf(dev, SHOP)[0]).toMatchObject({ qty: 3, amount: 3600, approvedOffline: false });
    expect(typeof voidsOf(dev, SHOP)[0]!.approvalId).toBe("string");
  });

  it("the shop's owner signed in at their own computer (no selling turn) removes without a PIN", async () => {
    await needPin(true);
    ShopRightsActions.set(SHOP, null);
    useAuthStore.setState({ session: { user: { id: OWNER } } } as never);
    useShopStore.setState({ shopId: SHOP, shop: { id: SHOP, owner_id: OWNER } });
    expect(await CartVoids.remove(cart().selectedProductMap.rice!, money)).toBe(true);
    expect(approval().request).toBeNull();
    expect(cart().selectedProductIds).toEqual([]);
  });

  it("a seller with the delete right on sales removes without a PIN", async () => {
    await needPin(true);
    ShopRightsActions.set(SHOP, { permissions: { sales: 15 }, setup: [], role: "manager" });
    expect(await CartVoids.clear(money)).toBe(true);
    expect(approval().request).toBeNull();
  });

  it("offline: a manager known on this till approves with the PIN checked here, recorded as offline", async () => {
    await needPin(true);
    await OfflinePins.remember(SHOP, {
      token: "t", turnId: "x", userId: MANAGER, name: "Bola Adeyemi", isOwner: false, role: "manager", expiresAt: "",
      permissions: [{ resource: "sales", actions_mask: 15, view_own_records: false, read_window_hours: null }],
    }, "2468");
    offline = true;
    const asked = CartVoids.remove(cart().selectedProductMap.rice!, money);
    await until(() => approval().offline && approval().picker.person === MANAGER, "the known manager");
    type("1111");
    await until(() => approval().picker.error !== null, "the wrong PIN");
    expect(approval().picker.error).toBe(APPROVAL_TEXTS.wrongPin);
    type("2468");
    expect(await asked).toBe(true);
    expect(VoidLog.pending(SHOP)).toMatchObject([{ approverId: MANAGER }]);
    offline = false;
    await VoidLog.flush(SHOP);
    expect(voidsOf(dev, SHOP)).toMatchObject([{ approverId: MANAGER, approvalId: null, approvedOffline: true }]);
  });

  it("offline with nobody known, or for a discount, the pad says approval needs the internet", async () => {
    await needPin(true);
    offline = true;
    const voidAsk = ApprovalActions.ask({ kind: "void", summary: "Remove Rice · ₦1,200", amount: 1200 });
    await until(() => approval().loadError !== null, "the void's message");
    expect(approval().loadError).toBe(APPROVAL_TEXTS.offlineVoid);
    const discountAsk = ApprovalActions.ask({ kind: "discount", summary: "₦100 off", amount: 100 });
    expect(await voidAsk).toBeNull(); // the new request ended the old one
    await until(() => approval().loadError !== null, "the discount's message");
    expect(approval().loadError).toBe("No internet. Check the connection and try again.");
    ApprovalActions.cancel();
    expect(await discountAsk).toBeNull();
  });

  it("removals made offline go out in batches of 100 when the connection returns", async () => {
    offline = true;
    const line = cart().selectedProductMap.rice!;
    for (let i = 0; i < 250; i++) await VoidLog.add(SHOP, VoidRules.line(line));
    expect(VoidLog.pending(SHOP)).toHaveLength(250);
    offline = false;
    const mark = dev.log.list().at(-1)?.seq ?? 0;
    await VoidLog.flush(SHOP);
    expect(VoidLog.pending(SHOP)).toEqual([]);
    expect(voidsOf(dev, SHOP)).toHaveLength(250);
    expect(dev.log.list(mark).filter((e) => e.path === `/v1/shops/${SHOP}/pins/voids`)).toHaveLength(3);
    expect(kv.m.has(`brenvik.voids.queue.${SHOP}`)).toBe(false);
  });

  it("the setting: only the owner changes it; a failed save puts the old value back", async () => {
    await VoidApproval.refresh();
    await expect(VoidApproval.setNeedPin(true)).rejects.toThrow("Only the owner can change this.");
    token = ownerToken;
    await VoidApproval.refresh();
    expect(approval().voidsCanChange).toBe(true);
    await VoidApproval.setNeedPin(true);
    expect(kv.m.get(`brenvik.voids.needPin.${SHOP}`)).toBe("1");
    offline = true;
    await expect(VoidApproval.setNeedPin(false)).rejects.toThrow("No internet. Check the connection and try again.");
    expect(approval()).toMatchObject({ voidsNeedPin: true, voidsSaving: false });
    // The last known value is used at once when the server cannot be reached.
    resetAllStores();
    useShopStore.setState({ shopId: SHOP });
    await VoidApproval.refresh();
    expect(approval().voidsNeedPin).toBe(true);
  });
});

describe("a cashier's discount", () => {
  it("needs a manager's PIN, is applied with the approver, and is linked to the sale it ends up on", async () => {
    let applied: SaleDiscount | null = null;
    DiscountApproval.configure({ typed: () => ({ type: "percent", value: 10 }), apply: (d) => void (applied = d), current: () => applied });
    const asked = DiscountApproval.ask(12000, money);
    await until(() => approval().picker.person === MANAGER, "the manager");
    expect(approval().request).toEqual({ kind: "discount", summary: "10% off · ₦1,200", amount: 1200 });
    type("2468");
    expect(await asked).toBe(true);
    expect(applied).toMatchObject({ type: "percent", value: 10, source: "typed", approvedBy: "Bola" });
    const id = approval().approvedDiscount?.id;
    expect(id).toBeTruthy();

    await DiscountApproval.onSale("sale-1");
    expect(approval().approvedDiscount).toBeNull();
    // Linked: the double refuses to give the same approval to another sale.
    const again = await fetch(`${dev.url}/v1/shops/${SHOP}/pins/approvals/${id}/sale`, {
      method: "POST", headers: { Authorization: `Bearer ${ownerToken}`, "Content-Type": "application/json" }, body: JSON.stringify({ saleId: "other" }),
    });
    expect(again.status).toBe(409);
  });

  it("a discount changed after the approval is not linked; an invalid one is not asked", async () => {
    DiscountApproval.configure({ typed: () => ({ type: "percent", value: 120 }), apply: () => {}, current: () => ({ type: "fixed", value: 150 }) });
    expect(await DiscountApproval.ask(1000, money)).toBe(false);
    expect(approval().request).toBeNull();
    useApprovalStore.setState({ approvedDiscount: { type: "fixed", value: 100, id: "nope", by: "Bola" } });
    const mark = dev.log.list().at(-1)?.seq ?? 0;
    await DiscountApproval.onSale("sale-1");
    expect(dev.log.list(mark).filter((e) => e.path.includes("/approvals/"))).toHaveLength(0);
  });
});
