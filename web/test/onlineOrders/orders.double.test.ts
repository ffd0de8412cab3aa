// Online orders against the backend double: an order placed by a buyer reaches the store by frame,
// accepting it shows at once, a step the server refuses is rolled back, a missing item is refunded,
// and a review reply is checked before any request.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiClient } from "../../src/api/client";
import { useShopStore } from "../../src/identity/shopStore";
import { followOrderFrames } from "../../src/onlineOrders/orderFrames";
import { OrdersActions, useOrdersStore } from "../../src/onlineOrders/ordersStore";
import { OrderPushActions, readOrderPush, useOrderPushStore } from "../../src/onlineOrders/orderPush";
import { ReviewsActions, useReviewsStore } from "../../src/onlineOrders/reviewsStore";
import { resetAllStores } from "../../src/state/resets";
import { RealtimeClient, defaultSources, type RealtimeSocket } from "../../src/sync/wsClient";
import { control, seedId, startBackend, type DevServer } from "../support/backend";

const WS_MODULE = "ws";
const WAIT = { timeout: 10_000, interval: 20 };

let dev: DevServer;
let SHOP: string;
let Socket: new (address: string) => RealtimeSocket;
let client: RealtimeClient;
let token = "";
let stop = () => {};
const s = () => useOrdersStore.getState();
const place = async (body: Record<string, unknown> = {}) => (await control(dev, "POST", "/online-orders", { shop_id: SHOP, ...body })).order;
const patch = (id: string, status: string) =>
  fetch(`${dev.url}/v1/shops/${SHOP}/orders/${id}/status`, {
    method: "PATCH", headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" }, body: JSON.stringify({ status }),
  });

beforeAll(async () => {
  dev = await startBackend();
  SHOP = await seedId("shop:main");
  Socket = ((await import(/* @vite-ignore */ WS_MODULE)) as { WebSocket: typeof Socket }).WebSocket;
});
afterAll(async () => {
  await dev?.close();
});
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  token = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
  resetAllStores();
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
  useShopStore.setState({ shopId: SHOP });
  OrdersActions.setShop(SHOP);
  client = new RealtimeClient({ ...defaultSources, createSocket: (a) => new Socket(a) }, () => null);
});
afterEach(() => {
  stop();
  client.disconnect();
});

describe("online orders", () => {
  it("a buyer's order arrives by frame; accepting it moves it to Preparing at once and lowers the pending count", async () => {
    const ready = new Promise<void>((resolve) => {
      const off = client.onReady(() => (off(), resolve()));
    });
    stop = followOrderFrames(client);
    client.connect(SHOP);
    await ready;
    await OrdersActions.refresh(true);
    expect(s().rows).toEqual([]);

    const o = await place();
    await vi.waitFor(() => expect(s().rows?.map((r) => r.id)).toEqual([o.id]), WAIT);
    expect(s().counts.pending).toBe(1);

    const step = OrdersActions.advance(o.id);
    // Shown before the server answers.
    expect(s().rows![0]!.status).toBe("preparing");
    expect(s().rows![0]!.preparingAt).not.toBeNull();
    expect(s().counts.pending).toBe(0);
    expect(s().busyIds).toEqual([o.id]);
    expect(await step).toEqual({ ok: true, error: null });
    expect(s().busyIds).toEqual([]);
    const server = await (await fetch(`${dev.url}/v1/shops/${SHOP}/orders/${o.id}`, { headers: { Authorization: `Bearer ${token}` } })).json();
    expect(server.status).toBe("preparing");
  });

  it("a step the server refuses is rolled back, with the server's message", async () => {
    const o = await place();
    await OrdersActions.refresh(true);
    await OrdersActions.open(o.id);
    // Someone else accepted it meanwhile; this screen has not heard (no socket here).
    expect((await patch(o.id, "preparing")).status).toBe(200);
    expect(s().detail?.status).toBe("pending");

    const r = await OrdersActions.advance(o.id);
    expect(r.ok).toBe(false);
    expect(r.error).toBe("This order is preparing and can't move to preparing");
    expect(s().rows![0]!.status).toBe("pending");
    expect(s().rows![0]!.preparingAt).toBeNull();
    expect(s().counts.pending).toBe(1);
    // The detail is read again afterwards, so the panel shows the server's state.
    expect(s().detail?.status).toBe("preparing");
  });

  it("a step that fails without an answer rolls back with the step's own text", async () => {
    const o = await place({ status: "preparing" });
    await OrdersActions.refresh(true);
    token = "not-a-token";
    const r = await OrdersActions.advance(o.id);
    expect(r.ok).toBe(false);
    expect(s().rows![0]!.status).toBe("preparing");
    expect(s().rows![0]!.readyAt).toBeNull();
    ApiClient.configure({ baseUrl: "http://127.0.0.1:9", getAccessToken: async () => "x" });
    const offline = await OrdersActions.advance(o.id);
    expect(offline).toEqual({ ok: false, error: "Failed to mark order ready" });
  });

  it("marking an item missing without a replacement refunds it and the order shows the refund", async () => {
    const o = await place();
    await OrdersActions.refresh(true);
    await OrdersActions.open(o.id);
    const line = s().detail!.items[0]!;
    expect(await OrdersActions.markMissing(line.id, 1, null)).toEqual({ ok: true, error: null });
    const d = s().detail!;
    expect(d.items[0]!.cancelled_qty).toBe(1);
    expect(d.refunds.map((r) => [r.item_name, r.quantity])).toEqual([[line.item_name, 1]]);
    expect(d.money?.refunded).toBe(line.unit_price);
    expect(s().subs.map((x) => x.status)).toEqual(["refunded"]);
    const again = await OrdersActions.markMissing(line.id, 5, null);
    expect(again.ok).toBe(false);
  });
});

describe("review replies", () => {
  it("501 characters are refused before any request; a saved reply leaves 'Not answered' and moves the summary", async () => {
    await ReviewsActions.load("unreplied");
    const before = useReviewsStore.getState();
    const first = before.reviews[0]!;
    ReviewsActions.edit(first.id);
    ReviewsActions.setDraft("x".repeat(501));
    const mark = dev.log.list().length;
    expect(await ReviewsActions.save()).toBe(false);
    expect(useReviewsStore.getState().saveError).toBe("A reply is at most 500 characters.");
    expect(dev.log.list(mark).filter((e) => e.path.includes("/reply"))).toEqual([]);

    ReviewsActions.setDraft("y".repeat(500));
    expect(await ReviewsActions.save()).toBe(true);
    const after = useReviewsStore.getState();
    expect(after.reviews.map((r) => r.id)).not.toContain(first.id);
    expect(after.summary!.unreplied).toBe(before.summary!.unreplied - 1);
  });
});

describe("the new-order push setting", () => {
  const onServer = async (as: string) =>
    (await (await fetch(`${dev.url}/v1/shops/${SHOP}/settings/order-push`, { headers: { Authorization: `Bearer ${as}` } })).json()).new_order_push;

  it("reads on when the shop never set it; turning it off is kept by the server", async () => {
    await OrderPushActions.load(SHOP);
    expect(useOrderPushStore.getState().on).toBe(true);
    const change = OrderPushActions.change(SHOP, false);
    expect(useOrderPushStore.getState()).toMatchObject({ on: false, saving: true });
    expect(await change).toBeNull();
    expect([useOrderPushStore.getState().on, await onServer(token)]).toEqual([false, false]);
    await OrderPushActions.load(SHOP);
    expect(useOrderPushStore.getState().on).toBe(false);
  });

  it("a member who may only read orders is refused: the switch goes back and the server's reason is given", async () => {
    const cashier = (await control(dev, "POST", "/dev-sign-in", { email: "cashier@shop.test" })).access_token;
    ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => cashier });
    await OrderPushActions.load(SHOP);
    const error = await OrderPushActions.change(SHOP, false);
    expect(error).toEqual(expect.any(String));
    expect(error).not.toBe("");
    expect([useOrderPushStore.getState().on, useOrderPushStore.getState().saving, await onServer(token)]).toEqual([true, false, true]);
  });

  it.each<[unknown, boolean]>([
    [{ new_order_push: false }, false],
    [{ new_order_push: true }, true],
    [{}, true],
    [null, true],
    [{ new_order_push: "false" }, true],
  ])("the answer %j reads %s", (answer, on) => expect(readOrderPush(answer)).toBe(on));
});
