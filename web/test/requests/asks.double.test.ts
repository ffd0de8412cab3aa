// Requests between staff against the backend double: one person's request reaches another's page by
// realtime frame, holds follow, and a sale's removal goes through the manager's approval.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiClient } from "../../src/api/client";
import { AsksActions, AskCardActions, AskSheetActions, ReceivedAskActions, SaleAskActions, useAsksStore } from "../../src/requests/asksStore";
import { AskHistoryActions, AskHistoryPulls, useAskHistoryStore } from "../../src/requests/askHistory";
import { followAskFrames } from "../../src/requests/askFrames";
import { joinTillHolds } from "../../src/requests/tillHolds";
import { ProductSelectorActions } from "../../src/selling/cartStore";
import type { SelectorItem } from "../../src/selling/cartTypes";
import { resetAllStores } from "../../src/state/resets";
import { RealtimeClient, defaultSources, type RealtimeSocket } from "../../src/sync/wsClient";
import { control, seedId, startBackend, type DevServer } from "../support/backend";

// Node 20 has no WebSocket; the `ws` package speaks the browser's interface.
const WS_MODULE = "ws";
const WAIT = { timeout: 10_000, interval: 20 };

let dev: DevServer;
let SHOP: string, OWNER: string, MANAGER: string, CASHIER: string, ITEM: string;
let Socket: new (address: string) => RealtimeSocket;
let client: RealtimeClient;
const tokens: Record<string, string> = {};
let token = "";
let stop = () => {};

const s = () => useAsksStore.getState();

async function as(user: string, method: string, path: string, body?: unknown): Promise<{ status: number; body: any }> {
  const res = await fetch(`${dev.url}/v1/shops/${SHOP}/asks${path}`, {
    method, headers: { Authorization: `Bearer ${tokens[user]}`, "Content-Type": "application/json" }, body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, body: await res.json() };
}

/**
 * The page of a person: the REST client and the realtime socket as them, the store showing their asks.
 * A till signs in as `user` and shows nobody's asks until someone sells (`asNobody`).
 */
async function pageOf(user: string, asNobody = false): Promise<void> {
  token = tokens[user]!;
  AsksActions.setContext(SHOP, asNobody ? null : user);
  const ready = new Promise<void>((resolve) => {
    const off = client.onReady(() => {
      off();
      resolve();
    });
  });
  stop = followAskFrames(client, () => false);
  client.connect(SHOP);
  await ready;
  if (!asNobody) await vi.waitFor(() => expect(s().loadedBoxes).toContain("asked"), WAIT);
}

const tillRow = (id: string, over: Partial<SelectorItem> = {}): SelectorItem => ({
  id, name: "Rice (small)", price: 3100, cost: 2480, priceMin: null, priceMax: null, sku: null, hasVariants: false, qty: 7, taxRate: 0,
  taxMode: "none", img_path: null, img_blurhash: null, categoryId: null, stockAlert: 3, hasOtherPrices: false, pricingTiers: [],
  discountType: null, discountValue: null, discountEndsAt: null, dealBuyQty: null, dealFreeQty: null, ...over,
});

beforeAll(async () => {
  dev = await startBackend();
  [SHOP, OWNER, MANAGER, CASHIER, ITEM] = (await Promise.all(["shop:main", "user:owner", "user:manager", "user:cashier", "item:1"].map(seedId))) as [string, string, string, string, string];
  Socket = ((await import(/* @vite-ignore */ WS_MODULE)) as { WebSocket: typeof Socket }).WebSocket;
});
afterAll(async () => {
  await dev?.close();
});
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  for (const u of [OWNER, MANAGER, CASHIER]) tokens[u] = (await control(dev, "POST", "/dev-sign-in", { user_id: u })).access_token;
  resetAllStores();
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
  client = new RealtimeClient({ ...defaultSources, createSocket: (a) => new Socket(a) }, () => null);
});
afterEach(() => {
  stop();
  client.disconnect();
});

describe("requests between staff", () => {
  it("a cashier's hold arrives at the manager by frame; opening and resuming it reach the cashier's box", async () => {
    await pageOf(MANAGER);
    expect(s().waitingOnMe).toBe(0);

    const sent = await as(CASHIER, "POST", "", { kind: "item_hold", to: MANAGER, itemId: ITEM, note: " Wrong label " });
    expect(sent.status).toBe(201);
    const id = sent.body.ask.id as string;
    await vi.waitFor(() => expect(s().boxIds.for_you).toEqual([id]), WAIT);
    expect(s().waitingOnMe).toBe(1);
    await vi.waitFor(() => expect(s().holds.map((h) => [h.itemId, h.reason])).toEqual([[ITEM, "Wrong label"]]), WAIT);

    await AskCardActions.open(id);
    expect((await as(CASHIER, "GET", "?box=asked")).body.asks[0].openedAt).not.toBeNull();
    expect(await AskCardActions.done()).toBe(true);
    expect(s().boxIds).toMatchObject({ for_you: [], done: [id] });
    expect(s().waitingOnMe).toBe(0);
    await vi.waitFor(() => expect(s().holds).toEqual([]), WAIT);
    const cashierDone = (await as(CASHIER, "GET", "?box=done")).body.asks;
    expect(cashierDone.map((a: any) => [a.id, a.status, a.doneBy.id])).toEqual([[id, "done", MANAGER]]);
  });

  it("a till with nobody selling refuses a held product, and its variants, until the hold is resumed", async () => {
    joinTillHolds();
    await pageOf(OWNER, true);
    const id = (await as(CASHIER, "POST", "", { kind: "item_hold", to: MANAGER, itemId: ITEM, note: "Wrong label" })).body.ask.id as string;
    await vi.waitFor(() => expect(s().holds).toHaveLength(1), WAIT);
    const held = { ok: false, message: "On hold · Chidi: Wrong label. This item is on hold and can't be sold." };
    expect(ProductSelectorActions.addToCart(tillRow(ITEM), "SALES")).toEqual(held);
    expect(ProductSelectorActions.addToCart(tillRow("variant-1", { productId: ITEM }), "SALES")).toEqual(held);
    // Only selling is stopped: a purchase still takes it.
    expect(ProductSelectorActions.addToCart(tillRow(ITEM), "PURCHASES").ok).toBe(true);

    expect((await as(MANAGER, "POST", `/${id}/done`, {})).status).toBe(200);
    await vi.waitFor(() => expect(s().holds).toEqual([]), WAIT);
    expect(ProductSelectorActions.addToCart(tillRow(ITEM), "SALES")).toEqual({ ok: true, message: null });
  });

  it("the sheet offers only people who may handle the kind and sends with its client id once", async () => {
    token = tokens[CASHIER]!;
    AsksActions.setContext(SHOP, CASHIER);
    AskSheetActions.open({ id: ITEM, name: "Rice (small)", price: 3100, stock: 7, hasVariants: false, mayHold: false });
    await AskSheetActions.chooseKind("price_check");
    // The cashier's role cannot edit products: the manager comes first, the owner last.
    expect(s().sheet!.people.map((p) => p.id)).toEqual([MANAGER, OWNER]);
    expect(s().sheet!.to).toBe(MANAGER);
    expect(await AskSheetActions.send()).toBe(true);
    expect(s().sheet!.sentTo).toBe("Sent to Bola");
    expect(await AskSheetActions.send()).toBe(true);
    expect((await as(MANAGER, "GET", "?box=for_you")).body).toMatchObject({ waitingOnMe: 1, asks: [{ kind: "price_check", payload: { price: 3100 } }] });
    expect(s().boxIds.asked).toHaveLength(1);
  });

  it("a please-buy list goes to purchasing; a line of quantity 0 is sent by neither the page nor the server", async () => {
    token = tokens[CASHIER]!;
    AsksActions.setContext(SHOP, CASHIER);
    await ReceivedAskActions.open("buy");
    expect(s().received!.to).toBe(MANAGER);
    ReceivedAskActions.add({ itemId: ITEM, optionId: null, name: "Rice (small)" });
    ReceivedAskActions.edit(ITEM + "/", { qty: "0" });
    expect(await ReceivedAskActions.send()).toBeNull();
    const zero = await as(CASHIER, "POST", "", { kind: "purchase_request", to: MANAGER, payload: { items: [{ itemId: ITEM, optionId: null, qty: 0 }] } });
    expect(zero.status).toBe(400);
    ReceivedAskActions.edit(ITEM + "/", { qty: "1,200" });
    const sent = await ReceivedAskActions.send();
    expect(sent).toMatchObject({ kind: "purchase_request", payload: { items: [{ itemId: ITEM, qty: 1200 }] } });
    expect(s().received).toBeNull();
  });

  it("past requests: the owner may see everyone's, a filter narrows them, and Show more adds only new entries", async () => {
    for (let i = 0; i < 22; i++) {
      const id = (await as(CASHIER, "POST", "", { kind: "other", to: MANAGER, note: `Note ${i}` })).body.ask.id;
      await as(MANAGER, "POST", i % 2 ? `/${id}/done` : `/${id}/decline`, { reason: "No" });
    }
    token = tokens[OWNER]!;
    AskHistoryActions.setContext(SHOP, OWNER);
    await AskHistoryPulls.load();
    const h = () => useAskHistoryStore.getState();
    expect(h()).toMatchObject({ canSeeShop: true, asks: [] });
    await AskHistoryActions.scope("shop");
    expect(h().asks).toHaveLength(20);
    await AskHistoryActions.more();
    expect(h().asks).toHaveLength(22);
    expect(new Set(h().asks.map((a) => a.id)).size).toBe(22);
    expect(h().next).toBeNull();
    await AskHistoryActions.filter({ outcome: "declined", period: "today" });
    expect(h().asks.map((a) => a.status)).toEqual(Array(11).fill("declined"));
    await AskHistoryActions.clear();
    expect(h().filters).toMatchObject({ scope: "shop", outcome: null, period: "all" });

    token = tokens[CASHIER]!;
    AskHistoryActions.setContext(SHOP, CASHIER);
    await AskHistoryPulls.load();
    expect(h()).toMatchObject({ canSeeShop: false, filters: { scope: "mine" } });
    expect(h().asks).toHaveLength(20);
  });

  it("refuses what a role may not do, and another shop's caller", async () => {
    const toCashier = await as(MANAGER, "POST", "", { kind: "price_check", to: CASHIER, itemId: ITEM });
    expect(toCashier.status).toBe(403);
    const id = (await as(CASHIER, "POST", "", { kind: "other", to: MANAGER, note: "Keys?" })).body.ask.id;
    expect((await as(CASHIER, "POST", `/${id}/done`, {})).status).toBe(403);
    expect((await as(CASHIER, "POST", `/${id}/keep`, {})).status).toBe(200);
    expect((await as(MANAGER, "POST", `/${id}/decline`, { reason: "  " })).status).toBe(400);
    expect((await as(CASHIER, "GET", "/history?scope=shop")).status).toBe(403);
    const elsewhere = await fetch(`${dev.url}/v1/shops/00000000-0000-4000-8000-00000000dead/asks?box=for_you`, { headers: { Authorization: `Bearer ${tokens[CASHIER]}` } });
    expect(elsewhere.status).toBe(403);
  });

  it("a sale's removal approved with another refund method removes the sale and refunds what was paid that way", async () => {
    const sale = "5a1e0000-0000-4000-8000-000000000001";
    await control(dev, "POST", "/changes", {
      shop_id: SHOP,
      changes: [
        { table: "sales", row: { id: sale, shop_id: SHOP, total_price: 4000, grand_total: 4000, deposit: 4000, sold_by: CASHIER } },
        { table: "transactions", row: { id: "5a1e0000-0000-4000-8000-000000000002", shop_id: SHOP, type: "sale", sales_id: sale, amount: 4000, payment_method_id: await seedId("pm:cash") } },
      ],
    });
    token = tokens[CASHIER]!;
    AsksActions.setContext(SHOP, CASHIER);
    await SaleAskActions.prepare({ kind: "sale_delete", saleId: sale, request: { reason: "Wrong customer" }, total: 4000, newTotal: 0 });
    expect(s().saleAsk!.people[0]?.id).toBe(MANAGER);
    const ask = await SaleAskActions.send("Wrong customer");
    expect(ask!.payload).toMatchObject({ back: 4000, refundMethodName: "Cash drawer" });

    // The cashier may not approve their own request.
    expect((await as(CASHIER, "POST", `/${ask!.id}/approve`, {})).status).toBe(403);

    resetAllStores();
    await pageOf(MANAGER);
    await AskCardActions.open(ask!.id);
    const card = await seedId("pm:card");
    AskCardActions.chooseRefund({ methodId: card, typeId: await seedId("pmtype:card"), label: "Card terminal" });
    expect(await AskCardActions.approve()).toBe(true);
    expect(s().asksMap[ask!.id]).toMatchObject({ status: "done", payload: { refundMethodName: "Card terminal" } });
    // Removed as a direct deletion removes it: withdrawn, and the refund recorded with its money going out.
    expect((await control(dev, "GET", `/rows?table=sales`)).rows.find((r: any) => r.id === sale).deleted_at).toBeTruthy();
    expect((await control(dev, "GET", `/rows?table=sales_refunds`)).rows.filter((r: any) => r.sales_id === sale)).toMatchObject([{ refund_amount: 4000, processed_by: MANAGER }]);
    const refunds = (await control(dev, "GET", `/rows?table=transactions`)).rows.filter((r: any) => r.sales_id === sale && r.type !== "sale");
    expect(refunds).toMatchObject([{ type: "sale_refund", amount: 4000, payment_method_id: card }]);
  });

  it("a sale's request composed in the sale's own dialog: Send pressed again is the same request, and it shows as sent", async () => {
    const sale = "5a1e0000-0000-4000-8000-000000000003";
    await control(dev, "POST", "/changes", {
      shop_id: SHOP,
      changes: [{ table: "sales", row: { id: sale, shop_id: SHOP, total_price: 900, grand_total: 900, sold_by: CASHIER } }],
    });
    token = tokens[CASHIER]!;
    AsksActions.setContext(SHOP, CASHIER);
    const composed = { clientId: crypto.randomUUID(), kind: "sale_change" as const, to: MANAGER, saleId: sale, note: " One line back ", request: { reason: "One line back" }, newTotal: 500 };
    const first = await SaleAskActions.sendComposed(SHOP, composed);
    const again = await SaleAskActions.sendComposed(SHOP, composed);
    expect(again.id).toBe(first.id);
    expect(first).toMatchObject({ note: "One line back", saleId: sale });
    expect(s().asksMap[first.id]).toBeDefined();
    const asked = (await as(CASHIER, "GET", "?box=asked")).body.asks as Array<{ saleId: string }>;
    expect(asked.filter((a) => a.saleId === sale)).toHaveLength(1);
  });
});
